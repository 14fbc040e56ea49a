#pragma once
// The uninstall registration under HKEY_LOCAL_MACHINE.

// The registration key of `name` under HKEY_LOCAL_MACHINE, cut to `key`'s PathSize
// bytes: the setup that registers and the one that later removes build it alike.
void UninstallKeyOf(const char* name, char* key);

// Registers `name` with the uninstaller at UninstallerPath under `key`, made by
// UninstallKeyOf; a key that cannot be created is passed over.
void RegisterUninstaller(const char* key, const char* name);
