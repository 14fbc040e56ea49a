#include "system/uninstall_registration.h"

#include <windows.h>

#include "core/uninstall/log_format.h"
#include "install/paths.h"
#include "startup/run_state.h"

void UninstallKeyOf(const char* name, char* key) {
  lstrcpynA(key, UlogUninstallKeyPrefix, PathSize);
  lstrcpynA(key + UlogUninstallKeyPrefixLength, name, PathSize - UlogUninstallKeyPrefixLength);
}

void RegisterUninstaller(const char* key, const char* name) {
  HKEY handle;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, key, &handle) != ERROR_SUCCESS) return;
  RegSetValueExA(handle, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                 DWORD(lstrlenA(name)));
  RegSetValueExA(handle, "UninstallString", 0, REG_SZ,
                 reinterpret_cast<const BYTE*>(Wide.uninstallerPath),
                 DWORD(lstrlenA(Wide.uninstallerPath)));
  RegCloseKey(handle);
}
