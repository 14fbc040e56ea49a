// Destinations of file entries, macros and the default install folder.
#include "system/destinations.h"

#include <shlobj.h>

#include "archive/language.h"
#include "base/run_state.h"
#include "core/archive/entry_names.h"
#include "core/archive/macros.h"
#include "core/archive/records.h"
#include "system/version_library.h"
#include "win32/memory.h"
#include "win32/native_view.h"

// The text after the last "\" (the whole text without one).
static const char* NamePart(const char* path) {
  const char* name = path;
  for (; *path; ++path)
    if (*path == '\\') name = path + 1;
  return name;
}

// A System-folder file: placed where VerFindFileA recommends a shared file, and reported
// in use when the system says so; -1 without work memory.
static int ResolveSystemFile(const char* targetName, char* target) {
  OwnedBlock<char> area(3 * PathSize);
  if (!area) return -1;
  char* recommended = area;
  char* current = area + PathSize;
  char* windows = area + 2 * PathSize;
  const char* name = NamePart(targetName);
  GetWindowsDirectoryA(windows, PathSize);
  UINT currentLength = PathSize, recommendedLength = PathSize;
  const VersionLibrary* api = Version();
  NativeFiles native(true);  // once the library is loaded
  DWORD r = !api ? 0
                 : api->FindFile(VFFF_ISSHAREDFILE, const_cast<char*>(name), windows, target,
                                 current, &currentLength, recommended, &recommendedLength);
  int inUse = (r & VFF_FILEINUSE) ? 1 : 0;
  if (*recommended)
    lstrcpynA(target, recommended, PathSize);
  else
    GetSystemDirectoryA(target, PathSize);
  JoinPath(target, target, name, TargetPathSize);
  if (CanRead(target)) return inUse;
  if (!*current) return 0;
  JoinPath(current, current, name, PathSize);
  return SameText(current, target) ? inUse : 0;
}

int ResolveDestination(const FileEntry* entry, char* target) {
  const char* targetName = GetEntryString(entry, StringTargetName);
  lstrcpynA(target, Wide.installFolder, TargetPathSize);
  if (entry->entryKind == KindSourceFile) {
    lstrcpynA(target, Wide.programPath, TargetPathSize);
    char* name = const_cast<char*>(NamePart(target));
    *name = 0;
    JoinPath(target, target, targetName, TargetPathSize);
    return 0;
  }
  switch (entry->baseFolder) {
    case BaseWindows:
      GetWindowsDirectoryA(target, PathSize);
      break;
    case BaseSystem: {
      int inUse = ResolveSystemFile(targetName, target);
      if (inUse >= 0) return inUse;
      break;  // no work memory: placed as an install-folder file
    }
    case BaseFonts: {
      char fonts[MAX_PATH];
      if (SpecialFolder(CSIDL_FONTS, fonts)) lstrcpynA(target, fonts, PathSize);
      break;
    }
    default:
      break;
  }
  JoinPath(target, target, targetName, TargetPathSize);
  return 0;
}

// ---- Macros ----------------------------------------------------------------------------

enum : uint32_t { ExpandArea = 65500 };

namespace {
// Collects the expansion in the work area; counts on past its end without writing.
struct Expansion {
  char* area;
  uint32_t length;
  void Put(const char* text, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i, ++length)
      if (length < ExpandArea - 1) area[length] = text[i];
  }
};
}  // namespace

// The folder products are installed in, or their shared files (`common`): the system's
// Program Files or Common Files (of the product's view), or for a user's setup the user's
// own programs folder or its Common folder; false when the system does not say.
static bool ProgramFolder(bool common, char* out) {
  if (!(Archive.platform & PlatformUserScope))
    return CurrentVersionText(common ? "CommonFilesDir" : "ProgramFilesDir", out, PathSize,
                              RegistryView);
  if (!SpecialFolder(CSIDL_LOCAL_APPDATA, out)) return false;
  AppendText(out, common ? "\\Programs\\Common" : "\\Programs", PathSize);
  return true;
}

// The replacement of one macro `name` (the text between the two "#", `n` characters) into
// `out` (260 bytes); false when the macro text itself stays.
static bool MacroValue(const char* name, uint32_t n, char* out) {
  *out = 0;
  int macro = FindMacro(name, n);
  if (macro == MacroCommonFiles && !(Archive.platform & PlatformCommonFilesMacro))
    macro = MacroUnknown;
  if (macro == MacroProgramFiles || macro == MacroCommonFiles)
    return ProgramFolder(macro == MacroCommonFiles, out);
  if (macro == MacroDate) {
    SYSTEMTIME t;
    GetSystemTime(&t);
    wsprintfA(out, "%lu", static_cast<unsigned long>(t.wYear * 10000u + t.wMonth * 100u + t.wDay));
  } else if (macro == MacroInstallDir || macro == MacroSourceDir) {
    lstrcpynA(out, macro == MacroInstallDir ? Wide.installFolder : Wide.programPath, PathSize);
    char* file = const_cast<char*>(NamePart(out));
    if (macro == MacroSourceDir && file != out) file[-1] = 0;
  } else if (macro != MacroUnknown) {
    (macro == MacroWindows ? GetWindowsDirectoryA : GetSystemDirectoryA)(out, PathSize);
  }
  return true;
}

uint32_t ExpandMacros(char* output, const char* text, uint32_t capacity) {
  OwnedBlock<char> area(ExpandArea);
  if (!area) {
    if (output && capacity) lstrcpynA(output, text, int(capacity));
    return uint32_t(lstrlenA(text));
  }
  Expansion e{area, 0};
  char value[PathSize];
  const char* p = text;
  for (const char *open, *close; NextMacro(p, &open, &close); p = close + 1) {
    e.Put(p, uint32_t(open - p));
    if (MacroValue(open + 1, uint32_t(close - open - 1), value)) {
      if (*value) StripBackslash(value);
      e.Put(value, uint32_t(lstrlenA(value)));
    } else {
      e.Put(open, uint32_t(close + 1 - open));
    }
  }
  e.Put(p, uint32_t(lstrlenA(p)));  // the rest, a lone "#" included
  uint32_t length = e.length;
  if (output && capacity) {
    uint32_t n = length < ExpandArea - 1 ? length : ExpandArea - 1;
    if (n > capacity - 1) n = capacity - 1;
    CopyMemory(output, area, n);
    output[n] = 0;
  }
  return length;
}

// The current file list sorted by target name while a FileReferenceIndex lives; null:
// the list is walked.
static FileEntry** SortedFiles;

FileReferenceIndex::FileReferenceIndex(uint32_t lookups) {
  if (!lookups) return;
  SortedFiles = EntryTable(CurrentFiles);
  if (SortedFiles) SortByTargetName(SortedFiles, CurrentFiles.count);
}

FileReferenceIndex::~FileReferenceIndex() { FreeBlock(SortedFiles); }

void ResolveFileReference(const char* reference, char* target) {
  FileListView list = CurrentFiles;
  FileEntry* found = nullptr;
  if (SortedFiles) {
    found = FindByTargetName(SortedFiles, list.count, reference);
  } else {
    FileEntry* entry = list.first;
    for (uint32_t i = 0; i < list.count && !found; ++i, entry = NextEntry(entry))
      if (SameText(GetEntryString(entry, StringTargetName), reference)) found = entry;
  }
  if (found)
    ResolveDestination(found, target);
  else
    ExpandMacros(target, reference, PathSize);
}

// ---- Default folder --------------------------------------------------------------------

HKEY RootKeyOf(uint32_t index) {
  static HKEY const roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                               HKEY_USERS};
  int slot = RootKeySlot(index);
  return slot < 0 ? nullptr : roots[slot];
}

// Out of line: inlined into its caller it makes the setup program's image larger.
__attribute__((noinline)) void ResolveDefaultFolder(const Language* language, char* folder) {
  char* scratch = Wide.scratchPath;
  if (language->defaultFolder) lstrcpynA(folder, language->defaultFolder, PathSize);
  bool stored = false;
  if (language->folderKeyPath) {
    ZeroMemory(scratch, PathSize);
    HKEY key;
    HKEY root = RootKeyOf(language->folderRootKey);
    if (root && !OpenKey(root, language->folderKeyPath, KEY_READ, &key)) {
      DWORD size = PathSize - 1;
      if (RegQueryValueExA(key, language->folderValueName, nullptr, nullptr,
                           reinterpret_cast<BYTE*>(scratch), &size))
        scratch[0] = 0;
      scratch[PathSize - 1] = 0;
      RegCloseKey(key);
    }
    if (*scratch) lstrcpynA(folder, scratch, PathSize), stored = true;
  } else if (language->folderIniFile && language->folderIniSection && language->folderIniKey) {
    char value[PathSize];
    GetPrivateProfileStringA(language->folderIniSection, language->folderIniKey, "", value,
                             PathSize, language->folderIniFile);
    if (*value) lstrcpynA(folder, value, PathSize), stored = true;
  }
  if (!stored) {
    ExpandMacros(folder, folder, PathSize);
    return;
  }
  // A stored folder whose tail is gone: cut it back, character by character, to the
  // longest beginning that can be entered.
  int n = lstrlenA(folder);
  while (n && !SetCurrentDirectoryA(folder)) folder[--n] = 0;
  if (n) CanonicaliseFolder(folder);
}

void CanonicaliseFolder(char* path) {
  char result[PathSize];
  WIN32_FIND_DATAA found;
  int at = 0;
  if (path[0] && path[1] == ':') result[0] = path[0], result[1] = ':', at = 2;
  result[at] = 0;
  const char* p = path + at;
  while (*p == '\\') ++p;
  for (;;) {
    const char* end = p;
    while (*end && *end != '\\') ++end;
    int n = int(end - p);
    int length = lstrlenA(result);
    if (length + 1 + n >= PathSize) return;
    result[length] = '\\';
    CopyMemory(result + length + 1, p, n);
    result[length + 1 + n] = 0;
    bool last = !*end;
    if (last) StripBackslash(result);
    HANDLE h = FindFirstFileA(result, &found);
    if (h == INVALID_HANDLE_VALUE) return;
    FindClose(h);
    if (n) {
      result[length + 1] = 0;
      if (length + 1 + lstrlenA(found.cFileName) >= PathSize) return;
      lstrcatA(result, found.cFileName);
    }
    if (last) break;
    p = end + 1;
  }
  lstrcpyA(path, result);
}
