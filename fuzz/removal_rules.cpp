// Fuzz target: the uninstaller's rules, each verdict checked against an oracle written
// apart from them (strings split into steps, compared in lower case), on a made-up
// machine. The records come from a log found in the bytes (as the uninstaller reads
// them) and from the bytes read directly as one record of each kind (fields split at NUL
// bytes, so that any text reaches the rules). The bytes are also read as an install
// folder (no level the rules let go above it is a root or holds a system folder), as a
// registered uninstaller's command, and as a file's tail naming a registration.
#include "core/uninstall/removal_rules.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/uninstall/log_format.h"

namespace {

// ---- The oracle ----------------------------------------------------------------------

using Steps = std::vector<std::string>;

// Only A-Z change, whatever the locale; bytes of 0x80 and up stay as they are, so two paths
// differing in such a byte never compare equal here.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Starts with one empty step, so the result is never empty: "" gives one empty step and "a\" gives
// "a" and "". Empty steps are kept so that callers can refuse doubled, leading or trailing
// separators.
Steps Split(const std::string& s) {
  Steps steps(1);
  for (char c : s) {
    if (c == '\\')
      steps.emplace_back();
    else
      steps.back() += c;
  }
  return steps;
}

// Null reads as "", and trailing separators go, so "C:\" becomes "C:". The comparisons below can
// then add exactly one separator of their own.
std::string Folder(const char* f) {
  std::string s = f ? f : "";
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

// Strictly below the folder, at any depth. The separator is part of the comparison, so
// "C:\Apps\Toolbox" is not inside "C:\Apps\Tool", and at least one character must follow it. A
// null or empty folder holds nothing.
bool Inside(const std::string& path, const char* folder) {
  std::string f = Lower(Folder(folder));
  return !f.empty() && path.size() > f.size() + 1 &&
         Lower(path).compare(0, f.size() + 1, f + "\\") == 0;
}

// Trailing separators and the case of A-Z do not count. A null or empty `b` matches nothing, not
// even an empty `a`.
bool Same(const std::string& a, const char* b) {
  std::string f = Folder(b);
  return !f.empty() && Lower(Folder(a.c_str())) == Lower(f);
}

// "C:\x" gives "C:", the same form Folder makes of "C:\", so DirectlyIn also works for a drive's
// root. Text without a separator has no parent.
std::string Parent(const std::string& path) {
  size_t cut = path.rfind('\\');
  return cut == std::string::npos ? "" : path.substr(0, cut);
}

// Exactly one level below, where Inside takes any depth. An unset folder must be ruled out first,
// or a bare name, whose parent is "", would match it.
bool DirectlyIn(const std::string& path, const char* folder) {
  std::string f = Folder(folder);
  return !f.empty() && Lower(Parent(path)) == Lower(f);
}

// A step that may be `word` to the system: same length, A-Z in any case, and any byte of
// 0x80 and up standing for any letter.
bool MayBe(const std::string& step, const char* word) {
  // Equal lengths also keep word[i] below within the word.
  if (step.size() != strlen(word)) return false;
  // "cl\x9Fid" may be "clsid", while "clxid" may not. Doubt counts as a match, which in the
  // callers leads to a refusal.
  for (size_t i = 0; i < step.size(); ++i)
    if (static_cast<unsigned char>(step[i]) < 0x80 &&
        Lower(step.substr(i, 1)) != Lower(std::string(1, word[i])))
      return false;
  return true;
}

bool MayBeAny(const std::string& step, const std::vector<const char*>& words) {
  for (const char* w : words)
    if (MayBe(step, w)) return true;
  return false;
}

// Compared as whole steps with the key right below Software\Classes; a longer name that merely
// begins with one of these is not caught.
const std::vector<const char*> kSystemClasses = {"*",
                                                 "allfilesystemobjects",
                                                 "appid",
                                                 "applications",
                                                 "clsid",
                                                 "component categories",
                                                 "directory",
                                                 "directshow",
                                                 "drive",
                                                 "folder",
                                                 "installer",
                                                 "interface",
                                                 "local settings",
                                                 "mime",
                                                 "network",
                                                 "protocols",
                                                 "systemfileassociations",
                                                 "typelib",
                                                 "unknown",
                                                 "wow6432node",
                                                 ".bat",
                                                 "batfile",
                                                 ".cmd",
                                                 "cmdfile",
                                                 ".com",
                                                 "comfile",
                                                 ".exe",
                                                 "exefile",
                                                 ".lnk",
                                                 "lnkfile",
                                                 ".pif",
                                                 "piffile",
                                                 ".scr",
                                                 "scrfile",
                                                 ".dll",
                                                 "dllfile",
                                                 ".sys",
                                                 "sysfile",
                                                 ".cpl",
                                                 "cplfile",
                                                 ".msi",
                                                 "msi.package",
                                                 ".reg",
                                                 "regfile",
                                                 ".inf",
                                                 "inffile",
                                                 ".ini",
                                                 "inifile",
                                                 ".txt",
                                                 "txtfile",
                                                 ".url",
                                                 "internetshortcut",
                                                 ".htm",
                                                 ".html",
                                                 "htmlfile",
                                                 ".hta",
                                                 "htafile",
                                                 ".js",
                                                 "jsfile",
                                                 ".vbs",
                                                 "vbsfile",
                                                 ".wsf",
                                                 "wsffile",
                                                 ".chm",
                                                 "chm.file",
                                                 ".hlp",
                                                 "hlpfile"};
// Compared with the file's last step alone, so these names are refused in every folder, the
// install folder included.
const std::vector<const char*> kSystemIni = {"win.ini",     "system.ini",  "wininit.ini",
                                             "control.ini", "progman.ini", "winfile.ini",
                                             "protocol.ini"};

// Length of a path's root: "X:" before a "\", or "\\server\share" (not "\\?" or "\\.").
size_t Root(const std::string& p) {
  // The separator is required but not counted: a bare "C:" has no root, and in "C:\x" the root
  // ends just before the "\".
  if (p.size() >= 3 && isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && p[2] == '\\')
    return 2;
  if (p.compare(0, 2, "\\\\") != 0) return 0;
  size_t server = p.find('\\', 2);
  // Without a separator after the server there is no share; one at index 2 means the server's name
  // is empty.
  if (server == std::string::npos || server == 2) return 0;
  if (server == 3 && (p[2] == '?' || p[2] == '.')) return 0;
  // "\\server\share\Tool" gives 14, the index of the separator after the share. In "\\server\" the
  // share would be empty, and the result is 0.
  size_t share = p.find('\\', server + 1);
  if (share == std::string::npos) share = p.size();
  return share > server + 1 ? share : 0;
}

// Windows drops trailing dots and spaces from a name, so such a step could reach another file than
// the text says. The same test refuses "." and "..". Bytes of 0x80 and up pass, and NUL is refused
// as a control character.
bool PlainStep(const std::string& s) {
  if (s.empty() || s.back() == '.' || s.back() == ' ') return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || strchr("/:*?\"<>|", c)) return false;
  return true;
}

// A share on its own is a plain path, but "C:\" is not: its root is 2 characters long, and the
// rest splits into one empty step.
bool PlainPath(const std::string& p) {
  size_t root = Root(p);
  if (!root) return false;
  if (root == p.size()) return true;
  for (const std::string& s : Split(p.substr(root + 1)))
    if (!PlainStep(s)) return false;
  return true;
}

// False when the install folder is one of the system's folders or holds one, as "C:\" holds
// "C:\WINDOWS". Being in the install folder then gives a record no rights. A folder below a system
// folder, such as "C:\WINDOWS\Tool", still counts as the program's own.
bool Own(const UlogPlaces& p) {
  for (const char* system : {p.windowsFolder, p.systemFolder, p.fontsFolder})
    if (system && (Same(p.installFolder, system) || Inside(Folder(system), p.installFolder)))
      return false;
  return true;
}

// A bare ".lnk" has no name before the ending and does not count. The size test also keeps the
// substr offset from wrapping around.
bool EndsLnk(const std::string& name) {
  return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".lnk";
}

// `path` is what the log format joins the record into ("" when it cannot).
UlogAction OracleItem(const UlogPlaces& p, const UlogItem& item, const std::string& path) {
  // Copied by length, as the record's texts may contain NUL bytes.
  const std::string folder(item.folder.text, item.folder.length),
      name(item.name.text, item.name.length);
  // Any flag outside the low three bits refuses the record, as does a path that could not be
  // joined.
  if (path.empty() || (item.flags & ~7) || !PlainPath(path)) return UlogRefused;
  // A folder text beginning with "." counts as the install folder's without a look at the joined
  // path. Same lets a record name the install folder itself.
  bool inInstall = (!folder.empty() && folder[0] == '.') || Same(path, p.installFolder) ||
                   Inside(path, p.installFolder);
  // When the install folder is not the program's own, the record is not refused here but falls
  // through to the stricter rules for places outside.
  if (inInstall && Own(p)) {
    if (item.flags & (LogShared | LogFont)) return UlogRefused;
    return (item.flags & LogSelfRegistered) && name.empty() ? UlogRefused : UlogRemovePath;
  }
  // A record without a name stands for a folder, and outside the install folder no folder may go.
  if (name.empty()) return UlogRefused;
  // The one plain removal outside the install folder: a shortcut without flags, lying directly on
  // a desktop and not in a folder there.
  if (!item.flags && EndsLnk(name) &&
      (DirectlyIn(path, p.desktopFolders[0]) || DirectlyIn(path, p.desktopFolders[1])))
    return UlogRemovePath;
  // What is left must be a shared file in a system folder, and a font must lie directly in the
  // fonts folder. The verdict is then UlogReleaseShared, not UlogRemovePath.
  if (!(item.flags & LogShared)) return UlogRefused;
  if ((item.flags & LogFont) && !DirectlyIn(path, p.fontsFolder)) return UlogRefused;
  bool system = (p.windowsFolder && Inside(path, p.windowsFolder)) ||
                (p.systemFolder && Inside(path, p.systemFolder)) ||
                (p.fontsFolder && Inside(path, p.fontsFolder));
  return system ? UlogReleaseShared : UlogRefused;
}

UlogAction OracleShortcut(const UlogPlaces& p, const UlogShortcut& sc, const std::string& path) {
  const std::string folder(sc.folder.text, sc.folder.length), name(sc.name.text, sc.name.length);
  // Stricter than for items: a shortcut must name a folder, and one relative to the install folder
  // is refused.
  if (folder.empty() || folder[0] == '.' || !EndsLnk(name) || path.empty() || !PlainPath(path))
    return UlogRefused;
  for (const char* root : p.shortcutRoots)
    if (root && Inside(path, root)) return UlogRemovePath;
  for (const char* desktop : p.desktopFolders)
    if (DirectlyIn(path, desktop)) return UlogRemovePath;
  return UlogRefused;
}

// Rewrites the key as a path below the hive, whatever root it came with, so that one set of rules
// judges them all. A section belongs to INI entries and refuses the record here.
bool OracleRegistry(const UlogEntry& e) {
  std::string where(e.where.text, e.where.length);
  if (e.section.length || where.empty()) return false;
  Steps steps = Split(where);
  for (const std::string& s : steps)
    if (s.empty()) return false;
  // `created` counts steps from the deep end of the path, so it cannot exceed the steps the record
  // itself names.
  if (e.created > steps.size()) return false;
  Steps below;  // the path below the hive, "Software" first
  // This root shows the classes directly: ".foo\shell" is judged as Software\Classes\.foo\shell.
  if (e.root == 0x80000000u) {
    below = {"Software", "Classes"};
    below.insert(below.end(), steps.begin(), steps.end());
  } else if (e.root == UlogRootCurrentUser || e.root == UlogRootLocalMachine) {
    below = steps;
  } else if (e.root == 0x80000003u) {
    // The first step names a user and is dropped, so ".DEFAULT\Software\Tool" is judged as
    // Software\Tool. Split returns at least one step, so begin() + 1 is valid.
    below.assign(steps.begin() + 1, steps.end());
  } else {
    return false;
  }
  if (below.size() < 2 || Lower(below[0]) != "software") return false;
  if (MayBeAny(below[1], {"microsoft", "policies", "wow6432node"})) return false;
  // Depth of the first key that can belong to a program: Software\Tool is at 2,
  // Software\Classes\Tool at 3.
  size_t owned = 2;
  if (MayBe(below[1], "classes")) {
    if (below.size() < 3 || MayBeAny(below[2], kSystemClasses)) return false;
    owned = 3;
  }
  // The shallowest created key is at depth size - created + 1 and may not lie above `owned`. For
  // Software\Tool\A, created = 2 gives 4 < 4 and passes; created = 3 gives 4 < 5 and is refused,
  // as it would claim Software itself.
  if (e.created && below.size() + 1 < owned + e.created) return false;
  // Removing a whole key needs a key the install created, at least three steps deep: Software\Tool
  // is refused, Software\Tool\A with created = 1 passes.
  return e.rule != RemoveWhole || (e.created && below.size() >= 3);
}

UlogEntryVerdict OracleIni(const UlogPlaces& p, const UlogEntry& e, uint32_t cap,
                           std::string* full) {
  std::string where(e.where.text, e.where.length);
  if (e.root || where.empty() || !e.section.length || !e.name.length) return UlogEntryRefused;
  // Windows looks for an INI file given by bare name in its own folder, so "tool.ini" is judged as
  // "C:\WINDOWS\tool.ini".
  if (where.find_first_of("\\/:") == std::string::npos) {
    if (!p.windowsFolder) return UlogEntryRefused;
    where = Folder(p.windowsFolder) + "\\" + where;
  }
  // The terminating NUL needs room too: "C:\WINDOWS\tool.ini" has 19 characters and fits from cap
  // = 20. A root of 2 means a drive, so files on a network share are refused.
  if (where.size() >= cap || Root(where) != 2 || !PlainPath(where)) return UlogEntryRefused;
  if (MayBeAny(where.substr(where.rfind('\\') + 1), kSystemIni)) return UlogEntryRefused;
  *full = where;
  // With "C:\WINDOWS" as the install folder, Own is false and a file there gets the Windows
  // verdict below, not this one.
  if (Own(p) && Inside(where, p.installFolder)) return UlogEntryInOwnIni;
  if (DirectlyIn(where, p.windowsFolder)) return UlogEntryInWindowsIni;
  return UlogEntryRefused;
}

// ---- Checking the rules against it ---------------------------------------------------

constexpr uint32_t kCap = 260;

// The record's path as the log format joins it, NUL bytes of its texts and all.
std::string Joined(const UlogPlaces& p, UlogText folder, UlogText name) {
  char path[kCap];
  return std::string(path, UlogJoinPath(path, kCap, p.installFolder, folder, name));
}

// Aborts when the verdict differs from the oracle's, or when an accepted record leaves another
// path in the buffer than the joined one. The buffer's content after a refusal is not checked.
void CheckItem(const UlogPlaces& p, const UlogItem& item) {
  std::vector<char> path(kCap);  // exact size, so that ASan sees a write past it
  UlogAction got = UlogItemAction(p, item, path.data(), kCap);
  std::string joined = Joined(p, item.folder, item.name);
  if (got != OracleItem(p, item, joined) || (got && joined != path.data())) abort();
}

void CheckShortcut(const UlogPlaces& p, const UlogShortcut& sc) {
  std::vector<char> path(kCap);
  UlogAction got = UlogShortcutAction(p, sc, path.data(), kCap);
  std::string joined = Joined(p, sc.folder, sc.name);
  if (got != OracleShortcut(p, sc, joined) || (got && joined != path.data())) abort();
}

// `cap` may be 0; the buffer still gets one byte, so data() points at something real, and an INI
// entry must then be refused.
void CheckEntry(const UlogPlaces& p, const UlogEntry& e, uint32_t cap) {
  std::vector<char> path(cap ? cap : 1);
  UlogEntryVerdict got = UlogEntryAction(p, e, path.data(), cap);
  // Stays refused for an unknown kind or a rule outside the known range.
  UlogEntryVerdict want = UlogEntryRefused;
  std::string full;
  if (e.rule >= RemoveValue && e.rule <= RemoveWhole) {
    if (e.kind == UlogEntryRegistry && OracleRegistry(e)) want = UlogEntryInRegistry;
    if (e.kind == UlogEntryIni && cap) want = OracleIni(p, e, cap, &full);
  }
  if (got != want) abort();
  // Only the INI verdicts yield a path. After a refusal or a registry verdict the buffer must hold
  // "", unless it has no room at all.
  if (cap && strcmp(path.data(),
                    want == UlogEntryInOwnIni || want == UlogEntryInWindowsIni ? full.c_str() : ""))
    abort();
}

// Includes a shortcut root with a trailing "\" and a desktop on a network share, so both forms of
// folder reach the comparisons.
UlogPlaces Machine() {
  UlogPlaces p{};
  p.installFolder = "C:\\Apps\\Tool";
  p.windowsFolder = "C:\\WINDOWS";
  p.systemFolder = "C:\\WINDOWS\\system32";
  p.fontsFolder = "C:\\WINDOWS\\Fonts";
  p.shortcutRoots[0] = "C:\\users\\u\\Start Menu";
  p.shortcutRoots[1] = "C:\\ProgramData\\Start Menu\\";
  p.desktopFolders[0] = "C:\\users\\u\\Desktop";
  p.desktopFolders[1] = "\\\\server\\share\\Desktop";
  return p;
}

// The bytes as one record of each kind: six bytes of numbers (the sixth picks a start
// for the first text among the places the rules tell apart, and an install folder), then
// texts up to each NUL (where or folder, section or name, name, install folder).
void CheckDirect(const uint8_t* data, size_t size) {
  static const char* const starts[] = {"",
                                       "Software\\",
                                       "Software\\Classes\\",
                                       "Software\\Microsoft\\Windows\\CurrentVersion\\",
                                       "Software\\Policies\\",
                                       "SOFTWARE\\Wow6432Node\\",
                                       ".DEFAULT\\Software\\",
                                       "System\\CurrentControlSet\\",
                                       "C:\\Apps\\Tool\\",
                                       "C:\\WINDOWS\\",
                                       "\\\\server\\share\\",
                                       ".\\",
                                       "C:\\users\\u\\Start Menu\\",
                                       "C:\\users\\u\\Desktop\\",
                                       "C:\\WINDOWS\\Fonts\\",
                                       "C:\\WINDOWS\\system32\\"};
  if (size < 6) return;
  // Filled completely before `p` and the records point into them; changing a text after that could
  // leave those pointers dangling.
  std::vector<std::string> texts(4);
  texts[0] = starts[data[5] % 16];
  size_t t = 0;
  // The first text continues the chosen start. Bytes after the NUL that ends the fourth text are
  // ignored.
  for (size_t i = 6; i < size && t < texts.size(); ++i) {
    if (data[i])
      texts[t] += char(data[i]);
    else
      ++t;
  }
  static const char* const installs[] = {"C:\\Apps\\Tool", "\\\\server\\share\\Tool", "C:\\WINDOWS",
                                         "C:\\"};
  UlogPlaces p = Machine();
  // The low four bits of data[5] pick the start, the next two the install folder: 0x28 gives
  // "C:\Apps\Tool\" and "C:\WINDOWS". A fourth text in the input overrides the latter.
  p.installFolder = texts[3].empty() ? installs[data[5] >> 4 & 3] : texts[3].c_str();
  if (data[4] & 0x80) p.windowsFolder = nullptr;
  auto text = [&](size_t i) { return UlogText{texts[i].data(), uint32_t(texts[i].size())}; };
  // The four roots the oracle knows, one it refuses, and the 0 that an INI entry must have.
  const uint32_t roots[] = {0x80000000u, 0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u, 0};
  UlogEntry e{uint8_t(data[0] & 3),
              uint8_t(data[1] & 7),
              uint8_t(data[2] % 6),
              roots[data[3] % 6],
              text(0),
              text(1),
              text(2),
              0,
              0};
  CheckEntry(p, e, kCap);
  CheckEntry(p, e, data[4] & 0x3F);  // small buffers: a path that does not fit is refused
  CheckItem(p, UlogItem{text(0), text(1), data[4]});
  CheckShortcut(p, UlogShortcut{text(0), text(1)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The log functions take 32-bit sizes; a larger size would be cut by the casts below.
  if (size > 0xFFFFFFFFu) return 0;
  CheckDirect(data, size);
  UlogPlaces p = Machine();
  UlogLog log;
  if (UlogLocate(data, uint32_t(size), 0, &log) == UlogOk) {
    char folder[kCap];
    // `folder` lives only in this block; p.installFolder is set anew below before `p` is used
    // again.
    if (UlogInstallFolder(log, "C:\\Apps\\Tool\\bin\\uninstall.exe", folder, sizeof folder)) {
      p.installFolder = folder;
      UlogCursor c;
      UlogItem it;
      for (UlogFirstItem(data, log, &c); UlogNextItem(&c, &it);) CheckItem(p, it);
      UlogShortcut sc;
      for (UlogFirstShortcut(data, log, &c); UlogNextShortcut(&c, &sc);) CheckShortcut(p, sc);
      UlogEntry e;
      for (UlogFirstEntry(data, log, &c); UlogNextEntry(&c, &e);) CheckEntry(p, e, kCap);
      // The answer is not checked; the call is there to run the comparison over whatever key the
      // log holds.
      UlogBelongsTo(log, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool");
      if (UlogParentLevels(p, log.parentLevels) > log.parentLevels) abort();
    }
  }
  // The bytes as an install folder, every level above it claimed: none that goes may be a
  // root or hold one of the machine's folders.
  std::vector<char> folder(data, data + (size < 600 ? size : 600));
  // A NUL among the bytes ends the folder earlier; this one makes sure that it ends.
  folder.push_back(0);
  p.installFolder = folder.data();
  uint32_t levels = UlogParentLevels(p, 255);
  // Replays the removal one level at a time, cutting the text in place. "C:\Apps\Tool" is cut at
  // index 7 to "C:\Apps"; one level more would leave `cut` at 3, just after "C:\", and abort.
  for (uint32_t cut = uint32_t(strlen(folder.data())); levels; --levels) {
    while (cut && folder[cut - 1] == '\\') --cut;  // the folder's own trailing "\"
    while (cut && folder[cut - 1] != '\\') --cut;
    if (cut < 4) abort();
    folder[--cut] = 0;
    for (const char* kept : {p.windowsFolder, p.shortcutRoots[0], p.desktopFolders[0]})
      if (UlogInside(kept, folder.data())) abort();
  }
  // The bytes as a registered command, up to their first NUL.
  std::vector<char> value(data, data + (size < 400 ? size : 400));
  value.push_back(0);
  std::vector<char> out(260);
  // A command that is accepted must leave a terminated path within the 260 bytes. The input can be
  // longer than that, so paths that do not fit are tried too.
  if (UlogUninstallerOfCommand(value.data(), out.data(), uint32_t(out.size())) &&
      !memchr(out.data(), 0, 260))
    abort();
  return 0;
}
