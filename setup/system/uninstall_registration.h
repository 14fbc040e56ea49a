#pragma once
// The uninstall registration under HKEY_LOCAL_MACHINE.
#include <windows.h>

// The registration key of `name` under HKEY_LOCAL_MACHINE, cut to `key`'s PathSize
// bytes: the setup that registers and the one that later removes build it alike.
void UninstallKeyOf(const char* name, char* key);

// Registers `name` with the uninstaller at UninstallerPath; then appends the
// UninstallKey chunk for the key to `log` (also when the key could not be created).
void RegisterUninstaller(HANDLE log, const char* name);
