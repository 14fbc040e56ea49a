#include "core/uninstall/removal_rules.h"

#include "core/text/ascii_case.h"

namespace {

uint32_t Length(const char* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Length of a folder without its trailing "\"s.
uint32_t FolderLength(const char* folder) {
  uint32_t k = Length(folder);
  while (k && folder[k - 1] == '\\') --k;
  return k;
}

// Length of the folder part of path (up to its last "\"), or 0.
uint32_t ParentLength(const char* path, uint32_t n) {
  while (n && path[n - 1] != '\\') --n;
  return n ? n - 1 : 0;
}

bool SameFolder(const char* a, const char* b) {
  if (!a || !b) return false;
  uint32_t k = FolderLength(a);
  return k && k == FolderLength(b) && SameLetters(a, b, k);
}

// path lies directly in folder.
bool DirectlyIn(const char* path, const char* folder) {
  if (!folder) return false;
  uint32_t k = FolderLength(folder), n = Length(path);
  return k && ParentLength(path, n) == k && SameLetters(path, folder, k);
}

bool EndsWithLink(UlogText name) {
  static const char link[] = ".lnk";
  if (name.length <= 4) return false;
  return SameLetters(name.text + name.length - 4, link, 4);
}

// The install folder holds files of its own only when it is neither one of the system's
// folders nor above one of them (a drive's root, the Windows folder).
bool InstallFolderIsOwn(const UlogPlaces& p) {
  const char* const folders[] = {p.windowsFolder, p.systemFolder, p.fontsFolder};
  for (const char* system : folders) {
    if (!system) continue;
    if (SameFolder(p.installFolder, system) || UlogInside(system, p.installFolder)) return false;
  }
  return true;
}

// Length of the root of an absolute folder: 2 for "X:\...", the length of "\\server\share"
// for a network path; 0 for anything else.
uint32_t RootLength(const char* f, uint32_t n) {
  if (n >= 3 && ((f[0] | 0x20) >= 'a' && (f[0] | 0x20) <= 'z') && f[1] == ':' && f[2] == '\\')
    return 2;
  if (n < 2 || f[0] != '\\' || f[1] != '\\') return 0;
  uint32_t i = 2;
  while (i < n && f[i] != '\\') ++i;  // the server
  uint32_t j = i + 1;
  while (j < n && f[j] != '\\') ++j;  // the share
  // "\\?\" and "\\.\" name no server: they spell local paths another way.
  if (i == 3 && (f[2] == '?' || f[2] == '.')) return 0;
  return i > 2 && j > i + 1 ? j : 0;
}

// True when every step of f[root, n) (each begun by a "\") names one file or folder
// plainly: not empty, not ending with "." or a space (the system drops those, so ".",
// "..", "..." and "name." stand for other names), and holding no control character (a
// tab) and none of / : * ? " < > |. With shortNames false a "~" is refused too: a short
// name may spell one of the system's folders otherwise.
bool PlainSteps(const char* f, uint32_t root, uint32_t n, bool shortNames) {
  for (uint32_t i = root; i < n;) {
    uint32_t from = ++i;  // past the "\"
    for (; i < n && f[i] != '\\'; ++i) {
      const unsigned char c = static_cast<unsigned char>(f[i]);
      if (c < 0x20 || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
          c == '>' || c == '|' || (c == '~' && !shortNames))
        return false;
    }
    if (i == from || f[i - 1] == '.' || f[i - 1] == ' ') return false;
  }
  return true;
}

// True when the path has a root of its own ("X:" or a share's) and plain steps after it.
bool PlainPath(const char* path, uint32_t n) {
  uint32_t root = RootLength(path, n);
  return root && PlainSteps(path, root, n, true);
}

bool InsideSystemFolders(const UlogPlaces& p, const char* path) {
  return (p.windowsFolder && UlogInside(path, p.windowsFolder)) ||
         (p.systemFolder && UlogInside(path, p.systemFolder)) ||
         (p.fontsFolder && UlogInside(path, p.fontsFolder));
}

}  // namespace

bool UlogInside(const char* path, const char* folder) {
  if (!path || !folder) return false;
  uint32_t k = FolderLength(folder), n = Length(path);
  return k && n > k + 1 && path[k] == '\\' && SameLetters(path, folder, k);
}

UlogAction UlogItemAction(const UlogPlaces& p, const UlogItem& item, char* path, uint32_t cap) {
  if (item.flags & ~(LogShared | LogFont | LogSelfRegistered)) return UlogRefused;
  uint32_t n = UlogJoinPath(path, cap, p.installFolder, item.folder, item.name);
  if (!n || !PlainPath(path, n)) return UlogRefused;
  bool relative = item.folder.length && item.folder.text[0] == '.';
  bool inInstallFolder =
      relative || SameFolder(path, p.installFolder) || UlogInside(path, p.installFolder);
  if (inInstallFolder && InstallFolderIsOwn(p)) {
    // Shared counts and fonts belong to the system's folders, never to an install folder.
    if (item.flags & (LogShared | LogFont)) return UlogRefused;
    if ((item.flags & LogSelfRegistered) && !item.name.length) return UlogRefused;
    return UlogRemovePath;
  }
  if (!item.name.length) return UlogRefused;  // no folder outside the install folder is ours
  // A desktop shortcut: the setup logs it among the items.
  if (!item.flags && EndsWithLink(item.name) &&
      (DirectlyIn(path, p.desktopFolders[0]) || DirectlyIn(path, p.desktopFolders[1])))
    return UlogRemovePath;
  if (!(item.flags & LogShared)) return UlogRefused;  // uncounted: its users are unknown
  if ((item.flags & LogFont) && !DirectlyIn(path, p.fontsFolder)) return UlogRefused;
  return InsideSystemFolders(p, path) ? UlogReleaseShared : UlogRefused;
}

UlogAction UlogShortcutAction(const UlogPlaces& p, const UlogShortcut& sc, char* path,
                              uint32_t cap) {
  if (!sc.folder.length || sc.folder.text[0] == '.' || !EndsWithLink(sc.name)) return UlogRefused;
  uint32_t n = UlogJoinPath(path, cap, p.installFolder, sc.folder, sc.name);
  if (!n || !PlainPath(path, n)) return UlogRefused;
  for (const char* root : p.shortcutRoots)
    if (root && UlogInside(path, root)) return UlogRemovePath;
  for (const char* desktop : p.desktopFolders)
    if (DirectlyIn(path, desktop)) return UlogRemovePath;
  return UlogRefused;
}

// The number of ".." steps of a relative Places text ("" and "." are none), or -1 when
// it is not made of them alone.
static int LevelsUp(UlogText f) {
  if (!f.length || (f.length == 1 && f.text[0] == '.')) return 0;
  int levels = 0;
  for (uint32_t i = 0; i < f.length; i += 3, ++levels)
    if (f.length - i < 2 || f.text[i] != '.' || f.text[i + 1] != '.' ||
        (i + 2 < f.length && f.text[i + 2] != '\\'))
      return -1;
  return levels;
}

uint32_t UlogParentLevels(const UlogPlaces& p, uint32_t created) {
  if (!p.installFolder) return 0;
  const char* f = p.installFolder;
  uint32_t n = FolderLength(f), root = RootLength(f, n);
  char level[520];
  if (!root || n >= sizeof level) return 0;
  const char* kept[3 + UlogShortcutRootCount + 2 + UlogKeptFolderCount] = {
      p.windowsFolder, p.systemFolder, p.fontsFolder};
  uint32_t k = 3;
  for (const char* r : p.shortcutRoots) kept[k++] = r;
  for (const char* d : p.desktopFolders) kept[k++] = d;
  for (const char* o : p.keptFolders) kept[k++] = o;
  uint32_t levels = 0;
  for (uint32_t at = n; levels < created; ++levels) {
    at = ParentLength(f, at);
    if (at <= root || !PlainSteps(f, root, at, false)) break;
    for (uint32_t i = 0; i < at; ++i) level[i] = f[i];
    level[at] = 0;
    for (const char* system : kept)
      if (SameFolder(level, system) || UlogInside(system, level)) return levels;
  }
  return levels;
}

bool UlogInstallFolder(const UlogLog& log, const char* self, char* out, uint32_t cap) {
  uint32_t n = Length(self);
  const char* from = self;
  uint32_t k = ParentLength(self, n);
  if (log.hasPlaces) {
    UlogText f = log.installFolder;
    int up = LevelsUp(f);
    if (up > 0) {
      for (int i = 0; i < up && k; ++i) k = ParentLength(self, k);
    } else if (up < 0) {
      // An absolute folder counts only above the program, so that the log's word never
      // moves "." elsewhere.
      while (f.length && f.text[f.length - 1] == '\\') --f.length;
      if (f.length && f.length < n && self[f.length] == '\\' &&
          SameLetters(self, f.text, f.length)) {
        from = f.text;
        k = f.length;
      }
    }
  }
  if (!k || k >= cap) return false;
  for (uint32_t i = 0; i < k; ++i) out[i] = from[i];
  out[k] = 0;
  return true;
}

namespace {

// Number of steps of a key path; 0 when it has an empty step or is empty.
uint32_t KeySteps(UlogText key) {
  if (!key.length) return 0;
  uint32_t steps = 1;
  for (uint32_t i = 0; i < key.length; ++i) {
    if (key.text[i] != '\\') continue;
    if (i == 0 || i + 1 == key.length || key.text[i + 1] == '\\') return 0;
    ++steps;
  }
  return steps;
}

// Step `index` (from 0) of a key path that KeySteps accepted.
UlogText KeyStep(UlogText key, uint32_t index) {
  uint32_t at = 0;
  for (; index; ++at)
    if (key.text[at] == '\\') --index;
  uint32_t end = at;
  while (end < key.length && key.text[end] != '\\') ++end;
  return UlogText{key.text + at, end - at};
}

// True when the step is `word`, the case of A-Z aside.
bool IsWord(UlogText step, const char* word) {
  return step.length == Length(word) && SameLetters(step.text, word, step.length);
}

// True when the step may be `word` as the system compares names: the case of A-Z aside,
// and a byte of another code page's letters (0x80 and up) taken for any letter, since
// the system folds some of them onto A-Z ("i" without its dot onto "I").
bool MayBeWord(UlogText step, const char* word) {
  if (step.length != Length(word)) return false;
  for (uint32_t i = 0; i < step.length; ++i)
    if (static_cast<unsigned char>(step.text[i]) < 0x80 &&
        AsciiUpper(step.text[i]) != AsciiUpper(word[i]))
      return false;
  return true;
}

// True when the step may be one of the words of `list` (each ends with its NUL, the list
// with an empty word).
bool MayBeOneOf(UlogText step, const char* list) {
  for (; *list; list += Length(list) + 1)
    if (MayBeWord(step, list)) return true;
  return false;
}

// The keys right below "Software\" that are the system's own.
const char SystemVendors[] = "Microsoft\0Policies\0Wow6432Node\0";

// The classes of the system's own, below "Software\Classes": the containers of its
// objects (COM classes, interfaces and libraries go through the libraries' own
// unregistration, never the log), the shell's own kinds of things, and the file types
// that run programs, or that the system itself brings, with their extensions.
const char SystemClasses[] =
    "*\0AllFilesystemObjects\0AppID\0Applications\0CLSID\0Component Categories\0Directory\0"
    "DirectShow\0Drive\0Folder\0Installer\0Interface\0Local Settings\0MIME\0Network\0"
    "PROTOCOLS\0SystemFileAssociations\0TypeLib\0Unknown\0Wow6432Node\0"
    ".bat\0batfile\0.cmd\0cmdfile\0.com\0comfile\0.exe\0exefile\0.lnk\0lnkfile\0.pif\0piffile\0"
    ".scr\0scrfile\0.dll\0dllfile\0.sys\0sysfile\0.cpl\0cplfile\0.msi\0Msi.Package\0.reg\0"
    "regfile\0.inf\0inffile\0.ini\0inifile\0.txt\0txtfile\0.url\0InternetShortcut\0.htm\0"
    ".html\0htmlfile\0.hta\0htafile\0.js\0JSFile\0.vbs\0VBSFile\0.wsf\0WSFFile\0.chm\0"
    "chm.file\0.hlp\0hlpfile\0";

// The INI files the system reads itself (the NT family maps their sections into the
// registry by the file's name, wherever it lies): never changed on a log's word.
const char SystemIniFiles[] =
    "win.ini\0system.ini\0wininit.ini\0control.ini\0progman.ini\0winfile.ini\0protocol.ini\0";

enum : uint32_t {
  RootClasses = 0x80000000u,
  RootUsers = 0x80000003u,
};

// A registry record below "Software\" of a hive, outside the system's own keys, and with
// no level of its path that the removal may take (its created levels) above the first
// one a product owns ("Software\Vendor", or "Software\Classes\Class").
bool RegistryEntryAllowed(const UlogEntry& e) {
  const uint32_t steps = KeySteps(e.where);
  if (e.section.length || !steps || e.created > steps) return false;
  // The path below the hive's root, "Software" its first level: HKEY_CLASSES_ROOT stands
  // for "Software\Classes" of a hive, and under HKEY_USERS the first step names the hive.
  UlogText vendor{"Classes", 7}, below{nullptr, 0};  // "Software\<vendor>\<below>"
  uint32_t levels = steps + 2;
  if (e.root == RootClasses) {
    below = KeyStep(e.where, 0);
  } else {
    const uint32_t hive = e.root == RootUsers;
    if (!hive && e.root != UlogRootCurrentUser && e.root != UlogRootLocalMachine) return false;
    levels = steps - hive;
    if (steps < hive + 2 || !IsWord(KeyStep(e.where, hive), "Software")) return false;
    vendor = KeyStep(e.where, hive + 1);
    if (levels > 2) below = KeyStep(e.where, hive + 2);
  }
  if (MayBeOneOf(vendor, SystemVendors)) return false;
  uint32_t owned = 2;  // the first level a product owns, counted from 1
  if (MayBeWord(vendor, "Classes")) {
    if (!below.length || MayBeOneOf(below, SystemClasses)) return false;
    owned = 3;
  }
  if (e.created && levels - e.created + 1 < owned) return false;
  return e.rule != RemoveWhole || (e.created && levels >= 3);
}

// An INI record in a file of the install folder or directly in the Windows folder.
UlogEntryVerdict IniEntryVerdict(const UlogPlaces& p, const UlogEntry& e, char* path,
                                 uint32_t cap) {
  if (e.root || !e.where.length || !e.section.length || !e.name.length) return UlogEntryRefused;
  bool bare = true;
  for (uint32_t i = 0; i < e.where.length; ++i)
    bare = bare && e.where.text[i] != '\\' && e.where.text[i] != '/' && e.where.text[i] != ':';
  uint32_t n = 0;
  if (bare) {  // a file of the Windows folder, as the profile calls read a bare name
    if (!p.windowsFolder) return UlogEntryRefused;
    const uint32_t k = FolderLength(p.windowsFolder);
    if (k + 1 + e.where.length >= cap) return UlogEntryRefused;
    for (; n < k; ++n) path[n] = p.windowsFolder[n];
    path[n++] = '\\';
  } else if (e.where.length >= cap) {
    return UlogEntryRefused;
  }
  for (uint32_t i = 0; i < e.where.length; ++i) path[n++] = e.where.text[i];
  path[n] = 0;
  // A local path only: no share, no "\\?\" or "\\.\" spelling.
  if (RootLength(path, n) != 2 || !PlainSteps(path, 2, n, true)) return UlogEntryRefused;
  const uint32_t folder = ParentLength(path, n);
  const UlogText name{path + folder + 1, n - folder - 1};
  if (MayBeOneOf(name, SystemIniFiles)) return UlogEntryRefused;
  if (InstallFolderIsOwn(p) && UlogInside(path, p.installFolder)) return UlogEntryInOwnIni;
  if (DirectlyIn(path, p.windowsFolder)) return UlogEntryInWindowsIni;
  return UlogEntryRefused;
}

}  // namespace

UlogEntryVerdict UlogEntryAction(const UlogPlaces& p, const UlogEntry& e, char* iniPath,
                                 uint32_t cap) {
  if (cap) iniPath[0] = 0;
  if (e.rule < RemoveValue || e.rule > RemoveWhole) return UlogEntryRefused;
  if (e.kind == UlogEntryRegistry)
    return RegistryEntryAllowed(e) ? UlogEntryInRegistry : UlogEntryRefused;
  if (e.kind == UlogEntryIni && cap) {
    UlogEntryVerdict v = IniEntryVerdict(p, e, iniPath, cap);
    if (!v) iniPath[0] = 0;
    return v;
  }
  return UlogEntryRefused;
}

bool UlogUninstallerOfCommand(const char* value, char* out, uint32_t cap) {
  if (!cap) return false;
  out[0] = 0;
  const char* from = value;
  uint32_t n = Length(value);
  if (value[0] == '"') {
    from = value + 1;
    n = 0;
    while (from[n] && from[n] != '"') ++n;
    if (!from[n]) return false;  // no closing quote
    for (const char* rest = from + n + 1; *rest; ++rest)
      if (*rest != ' ') return false;
  }
  if (!n || n >= cap) return false;
  for (uint32_t i = 0; i < n; ++i) out[i] = from[i];
  out[n] = 0;
  return true;
}

bool UlogBelongsTo(const UlogLog& log, const char* keyPath, uint32_t rootKey) {
  uint32_t n = Length(keyPath);
  return log.hasKey && log.rootKey == rootKey && log.keyPath.length == n &&
         SameLetters(log.keyPath.text, keyPath, n);
}
