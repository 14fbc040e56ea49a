#pragma once
// The uninstall registration under HKEY_LOCAL_MACHINE.
#include <windows.h>

// Registers `name` with the uninstaller at UninstallerPath; then appends the
// UninstallKey chunk for the key to `log` (also when the key could not be created).
void RegisterUninstaller(HANDLE log, const char* name);
