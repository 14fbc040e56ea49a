#pragma once
// The uninstall registration (its values named in core/uninstall/registration.h), under
// HKEY_LOCAL_MACHINE, or HKEY_CURRENT_USER for a user's setup.
#include <windows.h>

#include "core/archive/archive.h"

// Where this setup's installations are registered: HKEY_LOCAL_MACHINE, or for a setup
// with the user's scope HKEY_CURRENT_USER (in the product's registry view).
HKEY RegistrationRoot();

// The registration key of `name` below RegistrationRoot, cut to `key`'s PathSize bytes:
// the setup that registers and the one that later removes build it alike.
void UninstallKeyOf(const char* name, char* key);

// Registers `name` with the uninstaller at UninstallerPath under `key`, made by
// UninstallKeyOf: "DisplayName" and the quoted "UninstallString" always; with the
// language's Registration settings also the quiet command, the version, publisher, web
// address, icon, install location, estimated size and "NoModify"/"NoRepair". A key that
// cannot be created is passed over.
void RegisterUninstaller(const char* key, const char* name, const ArchiveBlock& settings);
