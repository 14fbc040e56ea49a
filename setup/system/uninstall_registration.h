#pragma once
// The uninstall registration under HKEY_LOCAL_MACHINE (its values named in
// core/uninstall/registration.h).
#include "core/archive/archive.h"

// The registration key of `name` under HKEY_LOCAL_MACHINE, cut to `key`'s PathSize
// bytes: the setup that registers and the one that later removes build it alike.
void UninstallKeyOf(const char* name, char* key);

// Registers `name` with the uninstaller at UninstallerPath under `key`, made by
// UninstallKeyOf: "DisplayName" and the quoted "UninstallString" always; with the
// language's Registration settings also the quiet command, the version, publisher, web
// address, icon, install location, estimated size and "NoModify"/"NoRepair". A key that
// cannot be created is passed over.
void RegisterUninstaller(const char* key, const char* name, const ArchiveBlock& settings);
