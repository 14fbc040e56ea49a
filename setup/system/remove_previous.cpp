#include "system/remove_previous.h"

#include "archive/language.h"
#include "archive/loader.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "core/archive/records.h"
#include "core/text/ascii_case.h"
#include "core/uninstall/log_format.h"
#include "core/uninstall/registration.h"
#include "core/uninstall/removal_rules.h"
#include "system/uninstall_registration.h"
#include "win32/file.h"
#include "win32/memory.h"
#include "win32/native_view.h"

namespace {

enum : DWORD {
  ValueSize = 360,
  CommandSize = 520,
  DeleteWindowMs = 3000,
  LookEveryMs = 50,
  // An uninstaller's file larger than this is not read for its log's Parents.
  LargestUninstaller = 64u << 20,
};

// Keeps the program's queue looked at during the waits; nothing is dispatched.
void LookAtMessages() {
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

// True when the program at `path` is an uninstaller a setup of this kind wrote for the
// registration `key`: its file ends with the uninstall log's key chunk naming that key,
// and the log's end marker.
bool IsUninstallerOf(const char* path, const char* key) {
  OwnedFile file(OpenForReading(path));
  uint8_t tail[2 * UlogHeaderSize + 6 + PathSize];
  uint32_t n = UlogKeyTailLength(key);
  DWORD got = 0;
  return file.IsOpen() && n <= sizeof tail && file.Seek(-int64_t(n), FILE_END) != NoFilePosition &&
         ReadFile(file.get(), tail, n, &got, nullptr) && got == n &&
         UlogTailNamesKey(tail, n, key, uint32_t(reinterpret_cast<uintptr_t>(RegistrationRoot())));
}

// The levels above the install folder the log of the uninstaller at `path` says its
// setup created (Parents), when the log's install folder is this run's; 0 for another
// folder, and for a file that cannot be read or carries no whole log.
uint32_t CarriedParentLevels(const char* path) {
  OwnedFile file(OpenForReading(path));
  if (!file.IsOpen()) return 0;
  DWORD size = GetFileSize(file.get(), nullptr), got = 0;
  OwnedBlock<uint8_t> data;
  if (size == INVALID_FILE_SIZE || size > LargestUninstaller || !data.Reset(size, false) ||
      !ReadFile(file.get(), data, size, &got, nullptr) || got != size)
    return 0;
  UlogLog log;
  uint32_t image = UlogImageEnd(data, size);
  char earlier[PathSize];
  if (UlogLocate(data, size, image > UlogHeaderSize ? image - UlogHeaderSize : 0, &log) != UlogOk ||
      !UlogInstallFolder(log, path, earlier, PathSize))
    return 0;
  StripBackslash(earlier);  // in the install folder's shape
  return SameText(earlier, Wide.installFolder) ? log.parentLevels : 0;
}

// Runs the uninstaller with /X and waits for its end, looking at the queue now and then
// rather than without pause. Its file, and its folder when that is left empty, go when it
// says it removed the installation (0, or 4: some items were left); one that failed
// keeps its program, so that its installation can still be removed. True when it did.
// Kept out of line: inlined into its one caller it costs the image about 75 bytes.
__attribute__((noinline)) bool RunAndDelete(const char* path) {
  OwnedBlock<char> command(CommandSize);
  if (!command) return false;
  // Quoted, so that a path with spaces names this program and no shorter one.
  wsprintfA(command, "\"%s\" %s", path, "/X");
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(path, command, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  while (WaitForSingleObject(process.hProcess, LookEveryMs) == WAIT_TIMEOUT) LookAtMessages();
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  if (code != 0 && code != 4) return false;
  // The uninstaller's file may stay locked for a moment after its process ended.
  DWORD start = GetTickCount();
  while (!DeleteFileA(path) && GetTickCount() - start < DeleteWindowMs) {
    LookAtMessages();
    Sleep(LookEveryMs);
  }
  char folder[PathSize];
  lstrcpynA(folder, path, PathSize);
  char* name = folder;
  for (char* p = folder; *p; ++p)
    if (*p == '\\') name = p;
  *name = 0;
  RemoveDirectoryA(folder);
  return true;
}

}  // namespace

// Value `which` of the registration of `name` into `out` (`size` bytes, NUL-terminated);
// false when the key or the value is missing.
static bool ReadRegistration(const char* name, RegistrationValue which, char* out, DWORD size) {
  char key[PathSize];
  UninstallKeyOf(name, key);
  HKEY handle;
  if (OpenKey(RegistrationRoot(), key, MAXIMUM_ALLOWED, &handle) != ERROR_SUCCESS) return false;
  ZeroMemory(out, size);
  --size;
  LONG status = RegQueryValueExA(handle, RegistrationValueNames[which], nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(out), &size);
  RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}

void RemoveRegisteredInstallation(const char* name) {
  if (!*name) return;
  char value[ValueSize], program[PathSize], key[PathSize];
  UninstallKeyOf(name, key);
  // Quoted (as this setup writes it) or the whole value (as earlier ones did).
  if (ReadRegistration(name, RegUninstallString, value, ValueSize) &&
      UlogUninstallerOfCommand(value, program, PathSize) && IsUninstallerOf(program, key)) {
    // The earlier installation in this very folder leaves it, and the levels above it
    // its setup created, to this one: its count of them goes on in this run's log.
    uint32_t levels = CarriedParentLevels(program);
    if (levels > 254) levels = 254;
    if (RunAndDelete(program) && levels && levels >= Wide.createdLevels)
      Wide.createdLevels = uint8_t(levels + 1);
  }
}

void UninstallOtherLanguages() {
  for (int i = 0; i < Archive.languageCount; ++i) {
    if (i == CurrentLanguage) continue;
    FileListView files = LanguageFiles(&Archive, i);
    if (!files.count || !(files.first->entryFlags & IsUninstaller)) continue;
    const char* name = Archive.languages[i].record.uninstallName;
    if (name) RemoveRegisteredInstallation(name);
  }
}

// Text i of a language's Replaces list; "" past its end.
static const char* Replaced(const ArchiveLanguage& language, uint32_t i) {
  const uint8_t* list = static_cast<const uint8_t*>(language.replaces.data);
  return ListText(list, list + language.replaces.size, i);
}

void RemoveReplacedInstallations() {
  if (CurrentLanguage < 0 || CurrentLanguage >= Archive.languageCount) return;
  const ArchiveLanguage& language = Archive.languages[CurrentLanguage];
  for (uint32_t i = 0; *Replaced(language, i); ++i)
    RemoveRegisteredInstallation(Replaced(language, i));
}

void UseEarlierInstallFolder(const ArchiveLanguage& language, char* folder) {
  char location[ValueSize];
  for (uint32_t i = 0; *Replaced(language, i); ++i) {
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (ReadRegistration(Replaced(language, i), RegInstallLocation, location, PathSize))
      attributes = GetFileAttributesA(location);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      lstrcpynA(folder, location, PathSize);
      return;
    }
  }
}
