#include "system/uninstall_registration.h"

#include "core/uninstall/log_format.h"
#include "startup/run_state.h"
#include "system/uninstall_log.h"

void UninstallKeyOf(const char* name, char* key) {
  lstrcpynA(key, UlogUninstallKeyPrefix, PathSize);
  lstrcpynA(key + UlogUninstallKeyPrefixLength, name, PathSize - UlogUninstallKeyPrefixLength);
}

void RegisterUninstaller(HANDLE log, const char* name) {
  char key[PathSize];
  UninstallKeyOf(name, key);
  HKEY handle;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, key, &handle) == ERROR_SUCCESS) {
    RegSetValueExA(handle, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                   DWORD(lstrlenA(name)));
    RegSetValueExA(handle, "UninstallString", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(Wide.uninstallerPath),
                   DWORD(lstrlenA(Wide.uninstallerPath)));
    RegCloseKey(handle);
  }
  uint8_t chunk[UlogHeaderSize + 6 + PathSize];
  uint32_t size = UlogPutKeyChunk(chunk, sizeof chunk, UlogRootLocalMachine, key, uint32_t(lstrlenA(key)));
  WriteLogBytes(log, chunk, size);
}
