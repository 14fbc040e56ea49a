#include "system/uninstall_registration.h"

#include <windows.h>

#include "base/run_state.h"
#include "core/uninstall/log_format.h"
#include "core/uninstall/registration.h"
#include "system/destinations.h"
#include "win32/native_view.h"

HKEY RegistrationRoot() {
  return Archive.platform & PlatformUserScope ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// The second copy starts on the prefix's terminating NUL and gets the room left after it, so a
// long name is cut and the key stays terminated within PathSize bytes.
void UninstallKeyOf(const char* name, char* key) {
  lstrcpynA(key, UlogUninstallKeyPrefix, PathSize);
  lstrcpynA(key + UlogUninstallKeyPrefixLength, name, PathSize - UlogUninstallKeyPrefixLength);
}

namespace {

// A text value, its length as the data size (no NUL counted); an empty text is left out.
void SetText(HKEY key, RegistrationValue value, const char* text) {
  if (*text)
    RegSetValueExA(key, RegistrationValueNames[value], 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(text), DWORD(lstrlenA(text)));
}

// Out of line: inlined into its callers it makes the setup program's image larger.
__attribute__((noinline)) void SetNumber(HKEY key, RegistrationValue value, DWORD number) {
  RegSetValueExA(key, RegistrationValueNames[value], 0, REG_DWORD,
                 reinterpret_cast<const BYTE*>(&number), sizeof number);
}

}  // namespace

void RegisterUninstaller(const char* key, const char* name, const ArchiveBlock& settings) {
  HKEY handle;
  if (CreateKey(RegistrationRoot(), key, &handle) != ERROR_SUCCESS) return;
  SetText(handle, RegDisplayName, name);
  // Quoted: unquoted, a path with spaces lets another program start in its place.
  char command[PathSize + 16];
  wsprintfA(command, "\"%s\"", Wide.uninstallerPath);
  SetText(handle, RegUninstallString, command);
  const uint8_t* p = static_cast<const uint8_t*>(settings.data);
  if (p && settings.size >= RegistrationFixedSize) {
    const uint8_t* end = p + settings.size;
    const uint8_t* texts = p + RegistrationFixedSize;
    lstrcatA(command, " /QUIET");
    SetText(handle, RegQuietUninstallString, command);
    SetText(handle, RegDisplayVersion, ListText(texts, end, RegistrationVersion));
    SetText(handle, RegPublisher, ListText(texts, end, RegistrationPublisher));
    SetText(handle, RegUrlInfoAbout, ListText(texts, end, RegistrationAddress));
    // The icon's path with its macros expanded; without one, the uninstaller's own.
    char icon[PathSize];
    ExpandMacros(icon, ListText(texts, end, RegistrationIcon), PathSize);
    SetText(handle, RegDisplayIcon, *icon ? icon : Wide.uninstallerPath);
    SetText(handle, RegInstallLocation, Wide.installFolder);
    SetNumber(handle, RegEstimatedSize, ReadU32(p));
    if (p[4] & RegistrationNoModify) SetNumber(handle, RegNoModify, 1);
    if (p[4] & RegistrationNoRepair) SetNumber(handle, RegNoRepair, 1);
  }
  RegCloseKey(handle);
}
