#include "uninstall/remove.h"

#include <shlobj.h>

#include "core/archive/value_names.h"
#include "core/codec/checksum.h"
#include "core/text/ascii_case.h"
#include "core/uninstall/registration.h"
#include "win32/dll_search.h"
#include "win32/file.h"
#include "win32/memory.h"
#include "win32/native_view.h"
#include "win32/run_log.h"
#include "win32/system_folders.h"
#include "win32/wininit.h"

namespace {

// Each outcome is counted and, with /LOG=, logged: what it concerns (a path, a key, an
// INI file) and, for a value or an entry, its name.
void Removed(Removal& r, const char* what, const char* name = nullptr) {
  ++r.removed;
  Log(name ? "removed: %.300s: %.200s" : "removed: %.300s", what, name);
}
void Left(Removal& r, const char* what) {
  ++r.left;
  Log("left: %.300s", what);
}

// The short name of a registry root, one of the four the rules let through
// (0x80000000 to 0x80000003, the table's index in the low bits), as the log names keys.
const char* RootName(uint32_t root) { return RootKeyNames[root & 3].key; }
void RemovedKey(Removal& r, uint32_t root, const char* key, const char* name = nullptr) {
  char what[320];
  wsprintfA(what, "%s\\%.300s", RootName(root), key);
  Removed(r, what, name);
}

const char SharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char* const FontsKeys[] = {"Software\\Microsoft\\Windows\\CurrentVersion\\Fonts",
                                 "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"};

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
bool IsFolder(const char* path) {
  DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Length of the folder part of path (up to its last "\"), or 0.
int FolderLength(const char* path) {
  int cut = 0;
  for (int i = 0; path[i]; ++i)
    if (path[i] == '\\') cut = i;
  return cut;
}

// ---- Links -----------------------------------------------------------------------------
// A folder or file below the install folder may have been replaced by a link (a junction,
// a symbolic link) since the setup wrote it: nothing is done through one, and a link
// itself goes only as a link, never taking what it leads to.

// True when a folder between the install folder and path (path itself aside) is a link.
// Paths outside the install folder are judged by the rules alone.
bool ThroughLink(const Removal& r, const char* path) {
  if (!UlogInside(path, r.installFolder)) return false;
  char step[MAX_PATH];
  lstrcpynA(step, path, MAX_PATH);
  for (int i = lstrlenA(r.installFolder) + 1; step[i]; ++i) {
    if (step[i] != '\\') continue;
    step[i] = 0;
    bool link = IsLink(step);
    step[i] = '\\';
    if (link) return true;
  }
  return false;
}

// A text of the log as a NUL-terminated path; false when it does not fit.
bool Copy(UlogText t, char* out, uint32_t cap) {
  if (t.length >= cap) return false;
  CopyMemory(out, t.text, t.length);
  out[t.length] = 0;
  return true;
}

// Removes now-empty folders from path's folder upwards, staying strictly inside root.
void RemoveEmptyParents(Removal& r, const char* path, const char* root) {
  char folder[MAX_PATH];
  lstrcpynA(folder, path, MAX_PATH);
  for (int cut = FolderLength(folder); cut > 0; cut = FolderLength(folder)) {
    folder[cut] = 0;
    if (!UlogInside(folder, root) || IsLink(folder) || !RemoveDirectoryA(folder)) return;
    Removed(r, folder);
  }
}

// The use count of a shared file goes down by one; true when no one else uses it (its
// count was 1, and is left to ForgetSharedFile). A file whose count is missing is kept:
// the count could not be kept at install time, and other programs may rely on the file.
bool ReleaseSharedFile(const char* path) {
  HKEY key;
  if (OpenKey(HKEY_LOCAL_MACHINE, SharedDllsKey, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return false;
  DWORD count = 0, type = 0, size = sizeof count;
  bool last = false;
  if (RegQueryValueExA(key, path, nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) ==
          ERROR_SUCCESS &&
      size == sizeof count) {
    last = count <= 1;
    if (!last) {
      --count;
      RegSetValueExA(key, path, 0, type, reinterpret_cast<BYTE*>(&count), sizeof count);
    }
  }
  RegCloseKey(key);
  return last;
}

// The count of a file no one uses any more goes once the file is gone (or will go at the
// restart). One that stays in place before a reinstall keeps a count of 0: the setup that
// follows counts on from there, rather than taking the file for one some earlier,
// uncounting installation put there.
void ForgetSharedFile(const Removal& r, const char* path) {
  HKEY key;
  if (OpenKey(HKEY_LOCAL_MACHINE, SharedDllsKey, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  DWORD zero = 0;
  if (r.beforeReinstall && Exists(path))
    RegSetValueExA(key, path, 0, REG_DWORD, reinterpret_cast<BYTE*>(&zero), 4);
  else
    RegDeleteValueA(key, path);
  RegCloseKey(key);
}

// Takes a font out of the system before its file goes: the font resource and the
// registry values that name the file (the setup never wrote over a value that was
// there), under the Windows key and the Windows NT key (the setup writes both on the NT
// family, which loads fonts from the second).
void ReleaseFont(const char* path) {
  if (RemoveFontResourceA(path))
    SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, nullptr);
  const char* file = path + FolderLength(path) + (path[FolderLength(path)] == '\\');
  for (const char* fontsKey : FontsKeys) {
    HKEY key;
    if (OpenKey(HKEY_LOCAL_MACHINE, fontsKey, MAXIMUM_ALLOWED, &key) != ERROR_SUCCESS) continue;
    for (DWORD i = 0;;) {
      char name[300], data[MAX_PATH];
      DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type;
      if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data),
                        &dataSize) != ERROR_SUCCESS)
        break;
      data[dataSize < sizeof data ? dataSize : sizeof data - 1] = 0;
      if (type == REG_SZ && (lstrcmpiA(data, file) == 0 || lstrcmpiA(data, path) == 0))
        RegDeleteValueA(key, name);  // the values after it move up by one
      else
        ++i;
    }
    RegCloseKey(key);
  }
}

void Unregister(const char* path) {
  // A product for 64-bit Windows: its libraries are the native regsvr32's to unregister.
  if (Redirection.disable) return RegisterNatively(path, "/s /u");
  HMODULE lib = LoadInstalledLibrary(path);
  if (!lib) return;
  typedef HRESULT(STDAPICALLTYPE * Entry)();
  Entry entry =
      reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(lib, "DllUnregisterServer")));
  if (entry) entry();
  FreeLibrary(lib);
}

// Deletes one file now, or at the next restart when it is in use.
void RemoveFile(Removal& r, const char* path) {
  DWORD a = GetFileAttributesA(path);
  if (a == INVALID_FILE_ATTRIBUTES) return;  // already gone: nothing to count
  if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path, a & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (DeleteFileA(path)) {
    Removed(r, path);
  } else if (!r.beforeReinstall && DeleteAtRestart(r, path)) {
    ++r.scheduled;
    Log("scheduled: %.300s", path);
    QueueFoldersAtRestart(r, path);
  } else {
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path, a);
    Left(r, path);
  }
}

void RemoveItem(Removal& r, const UlogItem& item, UlogAction action, const char* path) {
  // The native System folder's files of a product for 64-bit Windows (nothing in here
  // loads a DLL: the native regsvr32 unregisters their libraries).
  NativeFiles native(InSystemFolder(path));
  if (ThroughLink(r, path)) {
    Left(r, path);
    return;
  }
  if (IsFolder(path)) return;  // folders go in the second pass, once emptied
  if (IsLink(path)) {          // a file replaced by a link: neither loaded nor taken out as a font
    if (RemoveLink(path))
      Removed(r, path);
    else
      Left(r, path);
    return;
  }
  if (action == UlogReleaseShared && !ReleaseSharedFile(path)) {
    Log("kept shared: %.300s", path);  // still used by others
    return;
  }
  if (Exists(path)) {
    if (item.flags & LogSelfRegistered) Unregister(path);
    if (item.flags & LogFont) ReleaseFont(path);
    RemoveFile(r, path);
  }
  if (action == UlogReleaseShared) ForgetSharedFile(r, path);
  RemoveEmptyParents(r, path, r.installFolder);
}

// Walks a list of records last first (a later record may sit in a folder, key or file an
// earlier one made), calling fn with each; `first` is the list's first cursor.
template <class Record, class Next, class Fn>
void EachLastFirst(Removal& r, const UlogCursor& first, Next next, Fn fn) {
  // Records are of varying length: collect their starts first.
  uint32_t n = first.left;
  if (!n) return;
  OwnedBlock<const uint8_t*> at(n);
  if (!at) {
    r.left += n;  // nothing could be walked: never reported as removed
    Log("left: %u records (no memory)", n);
    return;
  }
  UlogCursor c = first;
  Record record;
  uint32_t k = 0;
  while (k < n && (at[k] = c.at, next(&c, &record))) ++k;
  for (uint32_t i = k; i > 0; --i) {
    UlogCursor one{at[i - 1], first.end, 1};
    if (next(&one, &record)) fn(record);
  }
}

// The installed items last first (files before the folders that hold them), calling fn
// with each record the rules let through and its path.
template <class Fn>
void EachItemLastFirst(Removal& r, bool countRefused, Fn fn) {
  UlogCursor first;
  UlogFirstItem(r.file, *r.log, &first);
  EachLastFirst<UlogItem>(r, first, UlogNextItem, [&](const UlogItem& item) {
    char path[MAX_PATH];
    UlogAction action = UlogItemAction(r.places, item, path, sizeof path);
    if (action != UlogRefused)
      fn(item, action, path);
    else if (countRefused)
      Left(r, "(an item the rules refuse)");  // never acted on
  });
}

void RemoveShortcuts(Removal& r) {
  UlogCursor c;
  UlogShortcut sc;
  for (UlogFirstShortcut(r.file, *r.log, &c); UlogNextShortcut(&c, &sc);) {
    char path[MAX_PATH];
    if (UlogShortcutAction(r.places, sc, path, sizeof path) != UlogRemovePath) {
      Left(r, "(a shortcut the rules refuse)");
      continue;
    }
    RemoveFile(r, path);
    // A program group goes with its last shortcut; the menu folders themselves (Start
    // Menu, Programs, Startup) always stay.
    char group[MAX_PATH];
    lstrcpynA(group, path, MAX_PATH);
    group[FolderLength(group)] = 0;
    bool menuFolder = false;
    for (const char* root : r.places.shortcutRoots)
      menuFolder = menuFolder || (root && SameText(root, group));
    for (int i = 2; i < 4 && !menuFolder; ++i) {  // the Programs folders (user, all users)
      const char* programs = r.places.shortcutRoots[i];
      if (!programs || !UlogInside(group, programs)) continue;
      if (RemoveDirectoryA(group)) {
        Removed(r, group);
        RemoveEmptyParents(r, group, programs);
      }
    }
  }
}

// ---- Registry values and INI entries ---------------------------------------------------

HKEY RootOf(uint32_t root) { return reinterpret_cast<HKEY>(static_cast<uintptr_t>(root)); }

// True when the key holds neither values nor keys.
bool KeyIsEmpty(HKEY root, const char* path) {
  HKEY key;
  if (OpenKey(root, path, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD keys = 1, values = 1;
  LONG q = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values,
                            nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return q == ERROR_SUCCESS && !keys && !values;
}

// Deletes the key and everything below it (the NT family's RegDeleteKeyA takes only a
// key without sub-keys); a tree deeper than any setup writes is left.
bool DeleteKeyTree(HKEY root, const char* path, int depth = 0) {
  HKEY key;
  if (depth > 32 || OpenKey(root, path, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  char sub[MAX_PATH + 2];
  int n = lstrlenA(path);
  for (;;) {
    char name[MAX_PATH];
    if (RegEnumKeyA(key, 0, name, sizeof name) != ERROR_SUCCESS) break;
    if (n + 1 + lstrlenA(name) >= int(sizeof sub)) break;
    wsprintfA(sub, "%s\\%s", path, name);
    if (!DeleteKeyTree(root, sub, depth + 1)) break;
  }
  RegCloseKey(key);
  return DeleteKey(root, path) == ERROR_SUCCESS;
}

// Removes the key and, above it, up to `levels` - 1 more levels of its path, each only
// while it is left empty.
void RemoveEmptyKeys(Removal& r, uint32_t rootKey, char* path, uint32_t levels) {
  HKEY root = RootOf(rootKey);
  for (; levels; --levels) {
    if (!KeyIsEmpty(root, path) || DeleteKey(root, path) != ERROR_SUCCESS) return;
    RemovedKey(r, rootKey, path);
    int cut = FolderLength(path);
    if (!cut) return;
    path[cut] = 0;
  }
}

// True when `data` (size bytes) is what the setup wrote: its length and checksum, a
// trailing NUL the system may add aside.
bool SameData(const UlogEntry& e, const char* data, DWORD size) {
  if (size == e.length + 1 && !data[e.length]) size = e.length;
  return size == e.length && ChecksumUpdate(0, data, size) == e.checksum;
}

void RemoveRegistryEntry(Removal& r, const UlogEntry& e) {
  HKEY root = RootOf(e.root);
  char path[MAX_PATH], name[MAX_PATH];
  if (!Copy(e.where, path, sizeof path) || !Copy(e.name, name, sizeof name)) {
    Left(r, "(an entry too long)");
    return;
  }
  if (e.rule == RemoveWhole) {
    if (DeleteKeyTree(root, path)) RemovedKey(r, e.root, path);
    int cut = FolderLength(path);
    path[cut] = 0;
    if (cut) RemoveEmptyKeys(r, e.root, path, e.created - 1u);
    return;
  }
  HKEY key;
  if (OpenKey(root, path, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;  // gone already
  DWORD size = 0;
  bool ours = false;
  if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS &&
      size <= e.length + 1) {
    OwnedBlock<char> data(size + 1);
    ours = data &&
           RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.get()),
                            &size) == ERROR_SUCCESS &&
           SameData(e, data, size);
  }
  // A value that holds other data now was written by someone else since: it stays.
  if (ours && RegDeleteValueA(key, name) == ERROR_SUCCESS) RemovedKey(r, e.root, path, name);
  RegCloseKey(key);
  if (e.rule == RemoveValueAndEmpty) RemoveEmptyKeys(r, e.root, path, e.created);
}

// True when the INI section holds no key.
bool SectionIsEmpty(const char* section, const char* file) {
  char keys[4];
  return GetPrivateProfileStringA(section, nullptr, "", keys, sizeof keys, file) == 0;
}

// Deletes an INI file that holds nothing but white space (a file with anything else in
// it stays, whoever wrote it).
void RemoveBlankFile(Removal& r, const char* path) {
  char text[1024];
  DWORD got = 0;
  {
    OwnedFile f(OpenForReading(path));
    if (!f.IsOpen() || GetFileSize(f.get(), nullptr) > sizeof text ||
        !ReadFile(f.get(), text, sizeof text, &got, nullptr))
      return;
  }
  for (DWORD i = 0; i < got; ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') return;
  if (DeleteFileA(path)) Removed(r, path);
}

// `file` is the INI file's full path, and `where` the rules' word on it.
void RemoveIniEntry(Removal& r, const UlogEntry& e, UlogEntryVerdict where, const char* file) {
  char section[MAX_PATH], key[MAX_PATH];
  if (!Copy(e.section, section, sizeof section) || !Copy(e.name, key, sizeof key)) {
    Left(r, "(an entry too long)");
    return;
  }
  if (where == UlogEntryInOwnIni && (ThroughLink(r, file) || IsLink(file))) {
    Left(r, file);
    return;
  }
  bool took = false;  // this removal took something out of the file
  if (e.rule == RemoveWhole) {
    took = !SectionIsEmpty(section, file) &&
           WritePrivateProfileStringA(section, nullptr, nullptr, file);
    if (took) Removed(r, file, section);
  } else {
    OwnedBlock<char> value(e.length + 2);
    if (!value) {
      Left(r, file);
      return;
    }
    DWORD n = GetPrivateProfileStringA(section, key, "", value, e.length + 2, file);
    took = SameData(e, value, n) && WritePrivateProfileStringA(section, key, nullptr, file);
    if (took) Removed(r, file, key);
    if (e.rule == RemoveValueAndEmpty && SectionIsEmpty(section, file))
      WritePrivateProfileStringA(section, nullptr, nullptr, file);
  }
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);  // out of the system's cache
  // The file the setup made goes once blank: in the install folder whatever emptied it,
  // in the Windows folder only when this removal did.
  if (e.created && e.rule != RemoveValue && (where == UlogEntryInOwnIni || took))
    RemoveBlankFile(r, file);
}

// The registry values and INI entries the setup wrote, last first.
void RemoveEntries(Removal& r) {
  UlogCursor first;
  UlogFirstEntry(r.file, *r.log, &first);
  EachLastFirst<UlogEntry>(r, first, UlogNextEntry, [&](const UlogEntry& e) {
    char file[MAX_PATH];
    UlogEntryVerdict where = UlogEntryAction(r.places, e, file, sizeof file);
    if (!where)
      Left(r, "(an entry the rules refuse)");
    else if (where == UlogEntryInRegistry)
      RemoveRegistryEntry(r, e);
    else
      RemoveIniEntry(r, e, where, file);
  });
}

// ---- The registration ------------------------------------------------------------------

// True when the registered program is this one: the same path (the case of A-Z aside),
// or the same file spelt another way (short names).
bool IsThisProgram(const char* program, const char* self) {
  if (SameText(program, self)) return true;
  char a[MAX_PATH], b[MAX_PATH];
  DWORD n = GetShortPathNameA(program, a, MAX_PATH), m = GetShortPathNameA(self, b, MAX_PATH);
  return n && n < MAX_PATH && m && m < MAX_PATH && SameText(a, b);
}

// The registration key goes only when its "UninstallString" names this uninstaller, and
// nothing more (quoted, or whole as earlier setups wrote it): a later installation under
// the same name, another program's registration, a value with arguments or naming no file
// are not this installation's. Its values go, then the key when nothing else is left.
void RemoveRegistration(Removal& r) {
  const UlogLog& log = *r.log;
  if (!log.hasKey) return;
  HKEY root = log.rootKey == UlogRootLocalMachine  ? HKEY_LOCAL_MACHINE
              : log.rootKey == UlogRootCurrentUser ? HKEY_CURRENT_USER
                                                   : nullptr;
  char path[MAX_PATH];
  if (!root || !UlogIsRegistrationKey(log.keyPath) || !Copy(log.keyPath, path, sizeof path)) {
    Left(r, "(a registration outside the list of installed programs)");
    return;
  }
  HKEY key;
  if (OpenKey(root, path, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;  // already gone
  char value[MAX_PATH + 100], program[MAX_PATH + 100];
  DWORD size = sizeof value - 1, type;
  LONG q = RegQueryValueExA(key, RegistrationValueNames[RegUninstallString], nullptr, &type,
                            reinterpret_cast<BYTE*>(value), &size);
  value[size < sizeof value ? size : sizeof value - 1] = 0;
  bool ours = q == ERROR_SUCCESS && type == REG_SZ &&
              UlogUninstallerOfCommand(value, program, sizeof program) &&
              IsThisProgram(program, r.self);
  if (ours)
    for (const char* name : RegistrationValueNames) RegDeleteValueA(key, name);
  RegCloseKey(key);
  if (ours && KeyIsEmpty(root, path) && DeleteKey(root, path) == ERROR_SUCCESS)
    RemovedKey(r, log.rootKey, path);
}

}  // namespace

void FindPlaces(Removal& r) {
  UlogPlaces& p = r.places;
  p = UlogPlaces{};
  p.installFolder = r.installFolder;
  int used = 0;
  // Each folder without its trailing "\"; null when the system does not know it.
  auto take = [&](bool ok) -> const char* {
    char* f = r.folders[used++];
    if (!ok || !*f) return nullptr;
    int n = lstrlenA(f);
    while (n > 1 && f[n - 1] == '\\') f[--n] = 0;
    return f;
  };
  auto special = [&](int id) {
    char* f = r.folders[used];
    *f = 0;
    return take(SpecialFolder(id, f));
  };
  p.windowsFolder = take(GetWindowsDirectoryA(r.folders[used], MAX_PATH) - 1u < MAX_PATH - 1u);
  p.systemFolder = take(GetSystemDirectoryA(r.folders[used], MAX_PATH) - 1u < MAX_PATH - 1u);
  p.fontsFolder = special(CSIDL_FONTS);
  static const int roots[UlogShortcutRootCount] = {CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU,
                                                   CSIDL_PROGRAMS,  CSIDL_COMMON_PROGRAMS,
                                                   CSIDL_STARTUP,   CSIDL_COMMON_STARTUP};
  for (int i = 0; i < int(UlogShortcutRootCount); ++i) p.shortcutRoots[i] = special(roots[i]);
  p.desktopFolders[0] = special(CSIDL_DESKTOP);
  p.desktopFolders[1] = special(CSIDL_COMMON_DESKTOPDIRECTORY);
  // Program Files and Common Files, as the system names them (also on systems whose shell
  // does not know them); the 64-bit ones too, where the system keeps both.
  static const char* const programFolders[] = {"ProgramFilesDir", "CommonFilesDir",
                                               "ProgramW6432Dir", "CommonW6432Dir"};
  int k = 0;
  for (const char* name : programFolders)
    p.keptFolders[k++] = take(CurrentVersionText(name, r.folders[used], MAX_PATH));
  static const int kept[] = {CSIDL_PROFILE,        CSIDL_APPDATA,  CSIDL_LOCAL_APPDATA,
                             CSIDL_COMMON_APPDATA, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS};
  for (int id : kept) p.keptFolders[k++] = special(id);
}

bool IsLink(const char* path) {
  DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool RemoveLink(const char* path) {
  BY_HANDLE_FILE_INFORMATION info;
  {
    OwnedFile link(CreateFileA(
        path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link.IsOpen() || !GetFileInformationByHandle(link.get(), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return false;
  }
  return info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? RemoveDirectoryA(path) != 0
                                                          : DeleteFileA(path) != 0;
}

bool RemoveFolderNow(const char* path) {
  return IsLink(path) ? RemoveLink(path) : RemoveDirectoryA(path) != 0;
}

void QueueFoldersAtRestart(const Removal& r, const char* path) {
  if (!r.ntFamily) return;
  char folder[MAX_PATH];
  lstrcpynA(folder, path, MAX_PATH);
  for (int cut = FolderLength(folder); cut > 0; cut = FolderLength(folder)) {
    folder[cut] = 0;
    if (!UlogInside(folder, r.installFolder)) {
      if (SameText(folder, r.installFolder)) DeleteAtRestart(r, folder);
      return;
    }
    DeleteAtRestart(r, folder);
  }
}

bool DeleteAtRestart(const Removal& r, const char* path) {
  if (r.ntFamily) return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
  char shortPath[MAX_PATH], ini[MAX_PATH + 16];
  return GetShortPathNameA(path, shortPath, MAX_PATH) && WininitPath(ini) &&
         AddWininitDeletion(ini, shortPath);
}

void RemoveInstallation(Removal& r) {
  // Entries first: an INI file the setup made in the install folder would keep it.
  RemoveEntries(r);
  RemoveShortcuts(r);
  EachItemLastFirst(r, true, [&](const UlogItem& item, UlogAction action, const char* path) {
    RemoveItem(r, item, action, path);
  });
  // Folder records, now that the files in them are gone; emptied only. A folder entry
  // makes the folders of its path up to its last "\", so those go too when empty.
  EachItemLastFirst(r, false, [&](const UlogItem&, UlogAction action, const char* path) {
    if (action != UlogRemovePath || ThroughLink(r, path)) return;  // counted in the first pass
    if (IsFolder(path)) {
      if (RemoveFolderNow(path))
        Removed(r, path);
      else if (IsLink(path))
        Left(r, path);  // a link the system would not remove as a link
    }
    RemoveEmptyParents(r, path, r.installFolder);
  });
  RemoveRegistration(r);
}
