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
  if (!n) return UlogRefused;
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
  if (!UlogJoinPath(path, cap, p.installFolder, sc.folder, sc.name)) return UlogRefused;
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

namespace {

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

// True when every step of f after its root names one folder plainly.
bool PlainSteps(const char* f, uint32_t root, uint32_t n) {
  for (uint32_t i = root; i < n;) {
    uint32_t from = ++i;  // past the "\"
    while (i < n && f[i] != '\\') {
      if (f[i] == '/' || f[i] == ':' || f[i] == '~') return false;
      ++i;
    }
    if (i == from || f[i - 1] == '.' || f[i - 1] == ' ') return false;  // also "." and ".."
  }
  return true;
}

}  // namespace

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
    if (at <= root || !PlainSteps(f, root, at)) break;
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

// The keys of the system's own that no removal of a whole key may take with it: a key
// that is one of these, or above one, is refused.
struct ProtectedKey {
  uint32_t root;  // 0: both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
  const char* path;
};
const ProtectedKey ProtectedKeys[] = {
    {0, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {0, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {0, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"},
    {0, "Software\\Classes\\CLSID"},
    {0, "Software\\Policies\\Microsoft"},
    {0, "System\\CurrentControlSet\\Services"},
    {0, "Control Panel\\Desktop"},
    {0, "Environment"},
    {0x80000000u, "CLSID"},
    {0x80000000u, "Interface"},
    {0x80000000u, "TypeLib"},
    {0x80000000u, "AppID"},
    {0x80000000u, "*"},
    {0x80000000u, "Directory"},
    {0x80000000u, "Folder"},
    {0x80000000u, "Drive"},
    {0x80000000u, "exefile"},
    {0x80000000u, ".exe"},
    {0x80000000u, "lnkfile"},
    {0x80000000u, ".lnk"},
};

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

// True when key is `path` or lies above it.
bool AtOrAbove(UlogText key, const char* path) {
  uint32_t n = Length(path);
  return key.length <= n && SameLetters(key.text, path, key.length) &&
         (key.length == n || path[key.length] == '\\');
}

bool NoParentStep(UlogText t) {
  for (uint32_t i = 0; i + 1 < t.length; ++i)
    if (t.text[i] == '.' && t.text[i + 1] == '.' && (i == 0 || t.text[i - 1] == '\\') &&
        (i + 2 == t.length || t.text[i + 2] == '\\'))
      return false;
  return !(t.length == 2 && t.text[0] == '.' && t.text[1] == '.');
}

}  // namespace

bool UlogEntryAllowed(const UlogEntry& e) {
  if (e.rule < RemoveValue || e.rule > RemoveWhole) return false;
  if (e.kind == UlogEntryIni)
    return e.where.length && e.section.length && e.name.length && !e.root && NoParentStep(e.where);
  if (e.kind != UlogEntryRegistry || e.section.length) return false;
  if (e.root < 0x80000000u || e.root > 0x80000003u) return false;
  uint32_t steps = KeySteps(e.where);
  if (!steps || e.created > steps) return false;
  if (e.rule != RemoveWhole) return true;
  const bool classes = e.root == 0x80000000u;
  if (!e.created || steps < (classes ? 1u : e.root == 0x80000003u ? 3u : 2u)) return false;
  for (const ProtectedKey& k : ProtectedKeys) {
    bool applies = k.root ? k.root == e.root
                          : (e.root == UlogRootCurrentUser || e.root == UlogRootLocalMachine);
    if (applies && AtOrAbove(e.where, k.path)) return false;
  }
  return true;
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

bool UlogBelongsTo(const UlogLog& log, const char* keyPath) {
  uint32_t n = Length(keyPath);
  return log.hasKey && log.rootKey == UlogRootLocalMachine && log.keyPath.length == n &&
         SameLetters(log.keyPath.text, keyPath, n);
}

uint32_t UlogKeyTailLength(const char* keyPath) {
  return UlogHeaderSize + 6 + Length(keyPath) + UlogHeaderSize;
}

bool UlogTailNamesKey(const uint8_t* tail, uint32_t length, const char* keyPath) {
  const uint32_t n = Length(keyPath);
  auto u16 = [&](uint32_t at) { return uint32_t(tail[at] | tail[at + 1] << 8); };
  auto u32 = [&](uint32_t at) { return u16(at) | u16(at + 2) << 16; };
  const uint32_t end = UlogHeaderSize + 6 + n;
  return length == end + UlogHeaderSize && u32(0) == UlogIdKey && u32(4) == n + 6 &&
         u32(8) == UlogRootLocalMachine && u16(12) == n &&
         SameLetters(reinterpret_cast<const char*>(tail) + 14, keyPath, n) &&
         u32(end) == UlogIdEnd && !u32(end + 4);
}
