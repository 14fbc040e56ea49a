#include "system/remove_previous.h"

#include "archive/language.h"
#include "archive/loader.h"
#include "base/paths.h"
#include "base/run_log.h"
#include "base/run_state.h"
#include "core/archive/records.h"
#include "core/text/ascii_case.h"
#include "core/uninstall/command_line.h"
#include "core/uninstall/log_format.h"
#include "core/uninstall/registration.h"
#include "core/uninstall/removal_rules.h"
#include "system/destinations.h"
#include "system/uninstall_registration.h"
#include "win32/file.h"
#include "win32/memory.h"
#include "win32/native_view.h"

namespace {

enum : DWORD {
  ValueSize = 360,
  CommandSize = 2 * PathSize + 32,
  DeleteWindowMs = 3000,
  LookEveryMs = 50,
  // An uninstaller's file larger than this is not taken for one.
  LargestUninstaller = 64u << 20,
};

// Keeps the program's queue looked at during the waits; nothing is dispatched.
void LookAtMessages() {
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

// The self-relative security descriptor of the folder the copy of an earlier uninstaller
// is started from: full access for the administrators (the system's own account among
// them), inherited by what it holds, and nothing inherited from the folder above, so
// that no other user can put a file beside the copy (a library it would load) or change
// it. The 9x family has no rights on files and takes no notice of it.
const uint8_t PrivateFolderRights[] = {
    1,  0, 0x04, 0x90, 0,    0,    0,    0, 0,  0, 0, 0, 0,    0, 0, 0,
    20, 0, 0,    0,                                                      // header: DACL at 20
    2,  0, 32,   0,    1,    0,    0,    0,                              // ACL: 32 bytes, 1 ACE
    0,  3, 24,   0,    0xFF, 0x01, 0x1F, 0,                              // allow, inherited: all
    1,  2, 0,    0,    0,    0,    0,    5, 32, 0, 0, 0, 0x20, 2, 0, 0,  // S-1-5-32-544
};

// The earlier installation's uninstaller as it was checked: its file held open from the
// check to the end of its run, so that no one can write, rename or delete it meanwhile,
// and its bytes as read (they are what the copy is written from).
struct Checked {
  OwnedFile file;
  OwnedBlock<uint8_t> data;
  DWORD size;
  UlogLog log;
  uint32_t imageEnd;
};

// True when the program at `path` is an uninstaller a setup of this kind wrote for the
// registration `key`: its whole file (at most LargestUninstaller bytes) carries a sound
// uninstall log whose key chunk names that key. Out of line: inlined, with the log reader
// inlined in it, it costs the image 784 bytes.
__attribute__((noinline)) bool Check(const char* path, const char* key, Checked* c) {
  c->file.Reset(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD got = 0;
  c->size = c->file.IsOpen() ? GetFileSize(c->file.get(), nullptr) : INVALID_FILE_SIZE;
  if (c->size == INVALID_FILE_SIZE || c->size > LargestUninstaller ||
      !c->data.Reset(c->size, false) || !ReadFile(c->file.get(), c->data, c->size, &got, nullptr) ||
      got != c->size)
    return false;
  c->imageEnd = UlogImageEnd(c->data, c->size);
  return UlogLocate(c->data, c->size,
                    c->imageEnd > UlogHeaderSize ? c->imageEnd - UlogHeaderSize : 0,
                    &c->log) == UlogOk &&
         UlogBelongsTo(c->log, key, uint32_t(reinterpret_cast<uintptr_t>(RegistrationRoot())));
}

// True when the checked program says it can be started from a copy of it, told where it
// stands (/COPYOF=): its program image carries the marker of this kit's uninstaller.
bool TakesCopyOf(const Checked& c) {
  const uint32_t n = sizeof UninstallCopyMarker - 1;
  for (uint32_t at = 0; at + n <= c.imageEnd; ++at)
    if (!memcmp(c.data + at, UninstallCopyMarker, n)) return true;
  return false;
}

// The levels above the install folder the checked log says its setup created (Parents),
// when the log's install folder is this run's; 0 for another folder.
// Out of line: inlined into its caller it makes the setup program's image larger.
__attribute__((noinline)) uint32_t CarriedParentLevels(const Checked& c, const char* path) {
  char earlier[PathSize];
  if (!UlogInstallFolder(c.log, path, earlier, PathSize)) return 0;
  StripBackslash(earlier);  // in the install folder's shape
  return SameText(earlier, Wide.installFolder) ? c.log.parentLevels : 0;
}

// Deletes an uninstaller's file, and its folder when that is left empty.
void DeleteProgram(const char* path) {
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
}

// Writes the checked bytes as a new program, `copy`, in a new folder of this run's own in
// the Windows folder's Temp, which only the system and the administrators may write (the
// 9x family has no rights, and takes no notice of them). False when it cannot be made.
bool WritePrivateCopy(const Checked& c, char* copy) {
  UINT length = GetWindowsDirectoryA(copy, PathSize - 40);
  if (!length || length >= PathSize - 40) return false;
  // A constant: a writable copy would cost the image a section of its own.
  static const SECURITY_ATTRIBUTES rights = {sizeof rights,
                                             const_cast<uint8_t*>(PrivateFolderRights), FALSE};
  // Only a folder this run has just created is its own: one of the name that is there
  // already may be anyone's.
  // At most 256 names from the clock's count on (a count whose low byte ended the walk
  // at once made about one run in 256 start no uninstaller).
  DWORD n = GetTickCount();
  for (int tried = 0;; ++tried, ++n) {
    if (tried == 256) return false;
    wsprintfA(copy + length, "\\Temp\\~swu%lx", n);
    if (CreateDirectoryA(copy, const_cast<SECURITY_ATTRIBUTES*>(&rights))) break;
  }
  lstrcatA(copy, "\\uninstall.exe");
  OwnedFile out(
      CreateFileA(copy, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  bool whole =
      out.IsOpen() && WriteFile(out.get(), c.data, c.size, &written, nullptr) && written == c.size;
  out.Close();
  if (!whole) DeleteProgram(copy);
  return whole;
}

// Runs the checked uninstaller with /X and waits for its end, looking at the queue now
// and then rather than without pause: one that takes it from a private copy, told where
// it stands (never where it is instead: a copy that cannot be made starts nothing), any
// other where it is. Its exit code; -1 when it could not be started.
// Out of line: inlined into its caller it makes the setup program's image larger.
__attribute__((noinline)) long RunChecked(const Checked& c, const char* path) {
  char copy[PathSize], command[CommandSize];
  bool copied = TakesCopyOf(c);
  if (copied && !WritePrivateCopy(c, copy)) return -1;
  const char* program = copied ? copy : path;
  // Quoted, so that a path with spaces names this program and no shorter one.
  wsprintfA(command, copied ? "\"%s\" /X \"/COPYOF=%s\"" : "\"%s\" /X", program, path);
  Log("start: %s", command);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  DWORD code = DWORD(-1);
  if (CreateProcessA(program, command, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                     nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    while (WaitForSingleObject(process.hProcess, LookEveryMs) == WAIT_TIMEOUT) LookAtMessages();
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
  }
  if (copied) DeleteProgram(copy);
  return long(code);
}

// An earlier installation that stays (its uninstaller missing, refused or failed) where
// this run's uninstaller goes: once this run has registered that uninstaller, the
// earlier registration, which then names it too, goes (TakenOverKey). When its
// uninstaller ran and removed nothing, its log is kept to the end of the run
// (TakenOver): the files it counted in the shared-file counts keep that one count.
char TakenOverKey[PathSize];
const uint8_t* TakenOver;
UlogLog TakenOverLog;

// True when this run's uninstaller goes to `path`.
bool OursGoesTo(const char* path) {
  char ours[TargetPathSize];
  const FileEntry* first = CurrentFiles.first;
  return CurrentFiles.count && (first->entryFlags & IsUninstaller) &&
         (ResolveDestination(first, ours), SameText(ours, path));
}

}  // namespace

__attribute__((noinline)) bool CountedByTakenOver(const char* path) {
  if (!TakenOver) return false;
  UlogCursor cursor;
  UlogItem item;
  // A counted file lies outside the install folder: its record names its folder whole.
  for (UlogFirstItem(TakenOver, TakenOverLog, &cursor); UlogNextItem(&cursor, &item);) {
    uint32_t n = item.folder.length;
    if ((item.flags & LogShared) && SameLetters(path, item.folder.text, n) && path[n] == '\\' &&
        SameLetters(path + n + 1, item.name.text, item.name.length) &&
        !path[n + 1 + item.name.length])
      return true;
  }
  return false;
}

void ForgetTakenOverRegistration() {
  if (!*TakenOverKey) return;
  DeleteKey(RegistrationRoot(), TakenOverKey);  // where it was read: a user's, the 64-bit view
  Log("registration taken over: %s", TakenOverKey);
  *TakenOverKey = 0;
}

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
  if (!ReadRegistration(name, RegUninstallString, value, ValueSize) ||
      !UlogUninstallerOfCommand(value, program, PathSize))
    return;
  Log("earlier installation %s: %s", name, program);
  // Only for a setup of this format, and only for one of the installations it replaces.
  bool here = OfThisFormat() && !SameText(name, CurrentBlock->uninstallName) && !*TakenOverKey &&
              OursGoesTo(program);
  if (here) lstrcpynA(TakenOverKey, key, PathSize);
  Checked checked;
  if (!Check(program, key, &checked)) {
    Log("not started: %s", checked.file.IsOpen() ? "no uninstaller" : "no file");
    return;
  }
  // The earlier installation in this very folder leaves it, and the levels above it its
  // setup created, to this one: its count of them goes on in this run's log.
  uint32_t levels = CarriedParentLevels(checked, program);
  if (levels > 254) levels = 254;
  long code = RunChecked(checked, program);
  // Its file, and its folder when that is left empty, go when it says it removed the
  // installation (0, or 4: some items were left); one that failed keeps its program, so
  // that its installation can still be removed.
  bool removed = code == 0 || code == 4;
  Log("exit code %ld: %s", code, removed ? "removed" : "kept");
  if (!removed) {
    // Ours ends with 1, 2, 3 or 5 when it removed nothing; after anything else (a crash)
    // it may have lowered counts already, which then stay as they are.
    if (here && code > 0 && code <= 5 && code != 4) {
      TakenOverLog = checked.log;
      TakenOver = checked.data.Release();
    }
    return;
  }
  *TakenOverKey = 0;  // removed: its registration went with it
  checked.file.Close();
  DeleteProgram(program);
  if (levels && levels >= Wide.createdLevels) Wide.createdLevels = uint8_t(levels + 1);
}

// Text i of a language's Replaces list; "" past its end.
static const char* Replaced(const ArchiveLanguage& language, uint32_t i) {
  const uint8_t* list = static_cast<const uint8_t*>(language.replaces.data);
  return ListText(list, list + language.replaces.size, i);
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
