#include "uninstall/remove.h"

#include <shlobj.h>

#include "win32/file.h"
#include "win32/memory.h"
#include "win32/wininit.h"

namespace {

const char SharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char FontsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";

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

// True when path lies strictly inside folder (folder without trailing "\").
bool Inside(const char* path, const char* folder) {
  int k = lstrlenA(folder);
  if (k == 0 || lstrlenA(path) <= k + 1 || path[k] != '\\') return false;
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, k, folder, k) == CSTR_EQUAL;
}

// Removes now-empty folders from path's folder upwards, staying strictly inside root.
void RemoveEmptyParents(Removal& r, const char* path, const char* root) {
  char folder[MAX_PATH];
  lstrcpynA(folder, path, MAX_PATH);
  for (int cut = FolderLength(folder); cut > 0; cut = FolderLength(folder)) {
    folder[cut] = 0;
    if (!Inside(folder, root) || !RemoveDirectoryA(folder)) return;
    ++r.removed;
  }
}

// The use count of a shared file goes down by one; true when no one else uses it (the
// count reached 0 and its value is gone). A file whose count is missing is kept: the
// count could not be kept at install time, and other programs may rely on the file.
bool ReleaseSharedFile(const char* path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  DWORD count = 0, type = 0, size = sizeof count;
  bool last = false;
  if (RegQueryValueExA(key, path, nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) == ERROR_SUCCESS &&
      size == sizeof count) {
    if (count > 1) {
      --count;
      RegSetValueExA(key, path, 0, type, reinterpret_cast<BYTE*>(&count), sizeof count);
    } else {
      RegDeleteValueA(key, path);
      last = true;
    }
  }
  RegCloseKey(key);
  return last;
}

// Takes a font out of the system before its file goes: the font resource and the
// registry value that names the file.
void ReleaseFont(const char* path) {
  if (RemoveFontResourceA(path))
    SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, nullptr);
  HKEY key;
  if (RegOpenKeyA(HKEY_LOCAL_MACHINE, FontsKey, &key) != ERROR_SUCCESS) return;
  const char* file = path + FolderLength(path) + (path[FolderLength(path)] == '\\');
  for (DWORD i = 0;;) {
    char name[300], data[MAX_PATH];
    DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
        ERROR_SUCCESS)
      break;
    data[dataSize < sizeof data ? dataSize : sizeof data - 1] = 0;
    if (type == REG_SZ && (lstrcmpiA(data, file) == 0 || lstrcmpiA(data, path) == 0))
      RegDeleteValueA(key, name);  // the values after it move up by one
    else
      ++i;
  }
  RegCloseKey(key);
}

void Unregister(const char* path) {
  HMODULE lib = LoadLibraryA(path);
  if (!lib) return;
  typedef HRESULT(STDAPICALLTYPE * Entry)();
  Entry entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(lib, "DllUnregisterServer")));
  if (entry) entry();
  FreeLibrary(lib);
}

// Deletes one file now, or at the next restart when it is in use.
void RemoveFile(Removal& r, const char* path) {
  DWORD a = GetFileAttributesA(path);
  if (a == INVALID_FILE_ATTRIBUTES) return;  // already gone: nothing to count
  if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path, a & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (DeleteFileA(path)) {
    ++r.removed;
  } else if (!r.beforeReinstall && DeleteAtRestart(r, path)) {
    ++r.scheduled;
  } else {
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path, a);
    ++r.left;
  }
}

void RemoveItem(Removal& r, const UlogItem& item, const char* path) {
  if (IsFolder(path)) return;  // folders go in the second pass, once emptied
  if ((item.flags & LogShared) && !ReleaseSharedFile(path)) return;  // still used by others
  if (!Exists(path)) return;
  if (item.flags & LogSelfRegistered) Unregister(path);
  if (item.flags & LogFont) ReleaseFont(path);
  RemoveFile(r, path);
  RemoveEmptyParents(r, path, r.installFolder);
}

// Walks the items last first (files before the folders that hold them), calling fn.
template <class Fn>
void EachItemLastFirst(Removal& r, Fn fn) {
  // Records are of varying length: collect their starts first.
  uint32_t n = r.log->itemCount;
  if (!n) return;
  OwnedBlock<const uint8_t*> at(n);
  if (!at) {
    r.left += n;  // nothing could be walked: never reported as removed
    return;
  }
  UlogCursor c;
  UlogItem item;
  UlogFirstItem(r.file, *r.log, &c);
  uint32_t k = 0;
  while (k < n && (at[k] = c.at, UlogNextItem(&c, &item))) ++k;
  for (uint32_t i = k; i > 0; --i) {
    UlogCursor one{at[i - 1], r.file + r.log->itemsEnd, 1};
    char path[MAX_PATH];
    if (!UlogNextItem(&one, &item)) continue;
    if (!UlogJoinPath(path, sizeof path, r.installFolder, item.folder, item.name)) {
      ++r.left;  // a record that names no safe path is never acted on
      continue;
    }
    fn(item, path);
  }
}

const int MenuRoots[] = {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS};

// A special folder's path, through the calls the oldest shells have too.
bool SpecialFolder(int id, char* out) {
  LPITEMIDLIST list;
  if (SHGetSpecialFolderLocation(nullptr, id, &list) != S_OK) return false;
  bool ok = SHGetPathFromIDListA(list, out) != 0;
  CoTaskMemFree(list);
  return ok;
}

bool IsShortcutGroup(const char* folder) {
  for (int id : MenuRoots) {
    char root[MAX_PATH];
    if (SpecialFolder(id, root) && Inside(folder, root)) return true;
  }
  return false;
}

void RemoveShortcuts(Removal& r) {
  UlogCursor c;
  UlogShortcut sc;
  for (UlogFirstShortcut(r.file, *r.log, &c); UlogNextShortcut(&c, &sc);) {
    char path[MAX_PATH];
    if (!sc.name.length || !UlogJoinPath(path, sizeof path, r.installFolder, sc.folder, sc.name)) {
      ++r.left;
      continue;
    }
    RemoveFile(r, path);
    // A program group inside the Programs menu goes with its last shortcut; the menu
    // folders themselves (Start Menu, Programs, Startup) always stay.
    char group[MAX_PATH];
    lstrcpynA(group, path, MAX_PATH);
    group[FolderLength(group)] = 0;
    if (IsShortcutGroup(group) && RemoveDirectoryA(group)) {
      ++r.removed;
      char programs[MAX_PATH];
      for (int id : MenuRoots)
        if (SpecialFolder(id, programs)) RemoveEmptyParents(r, group, programs);
    }
  }
}

// True when a names the file b, or names no file at all (a stale registration).
bool SameFile(const char* a, const char* b) {
  if (lstrcmpiA(a, b) == 0) return true;
  OwnedFile ha(CreateFileA(a, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr));
  if (!ha.IsOpen()) return !Exists(a);
  OwnedFile hb(CreateFileA(b, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr));
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return hb.IsOpen() && GetFileInformationByHandle(ha.get(), &ia) && GetFileInformationByHandle(hb.get(), &ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

// The registration key goes only when it still names this uninstaller (or names none):
// a later installation under the same name keeps its own registration.
void RemoveRegistration(Removal& r) {
  const UlogLog& log = *r.log;
  if (!log.hasKey) return;
  HKEY root = log.rootKey == UlogRootLocalMachine  ? HKEY_LOCAL_MACHINE
              : log.rootKey == UlogRootCurrentUser ? HKEY_CURRENT_USER
                                                   : nullptr;
  char path[MAX_PATH];
  if (!root || !UlogIsRegistrationKey(log.keyPath) || log.keyPath.length >= sizeof path) {
    ++r.left;
    return;
  }
  lstrcpynA(path, log.keyPath.text, int(log.keyPath.length) + 1);
  HKEY key;
  if (RegOpenKeyA(root, path, &key) != ERROR_SUCCESS) return;  // already gone
  char value[MAX_PATH + 100];
  DWORD size = sizeof value - 1, type;
  LONG q = RegQueryValueExA(key, "UninstallString", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  value[size < sizeof value ? size : sizeof value - 1] = 0;
  bool ours = q != ERROR_SUCCESS || type != REG_SZ || SameFile(value, r.self);
  if (ours) {
    RegDeleteValueA(key, "DisplayName");
    RegDeleteValueA(key, "UninstallString");
  }
  RegCloseKey(key);
  if (!ours) return;
  // Values or sub-keys that others added keep the key.
  if (RegDeleteKeyA(root, path) == ERROR_SUCCESS) ++r.removed;
}

}  // namespace

bool DeleteAtRestart(const Removal& r, const char* path) {
  if (r.ntFamily) return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
  char shortPath[MAX_PATH], ini[MAX_PATH + 16];
  return GetShortPathNameA(path, shortPath, MAX_PATH) && WininitPath(ini) &&
         AddWininitDeletion(ini, shortPath);
}

void RemoveInstallation(Removal& r) {
  RemoveShortcuts(r);
  EachItemLastFirst(r, [&](const UlogItem& item, const char* path) { RemoveItem(r, item, path); });
  // Folder records, now that the files in them are gone; emptied only. A folder entry
  // makes the folders of its path up to its last "\", so those go too when empty.
  EachItemLastFirst(r, [&](const UlogItem&, const char* path) {
    if (IsFolder(path) && RemoveDirectoryA(path)) ++r.removed;
    RemoveEmptyParents(r, path, r.installFolder);
  });
  RemoveRegistration(r);
}
