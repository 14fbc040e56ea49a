// The uninstaller's rules for what a log may make it remove, and for starting an earlier
// installation's uninstaller, over made-up folders of a machine.
#include "core/uninstall/removal_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/startup/command_line.h"

namespace {

// The result points at `s` and carries its length without the terminator; `s` must outlive it and
// must not be null.
UlogText T(const char* s) { return UlogText{s, uint32_t(strlen(s))}; }

// A machine with fixed system folders and a chosen install folder. The struct keeps the pointers
// only, so `install` must live as long as the result is used; it may be null, for a log that gives
// no install folder.
UlogPlaces Machine(const char* install) {
  UlogPlaces p{};
  p.installFolder = install;
  p.windowsFolder = "C:\\WINDOWS";
  p.systemFolder = "C:\\WINDOWS\\system32";
  p.fontsFolder = "C:\\WINDOWS\\Fonts";
  p.shortcutRoots[0] = "C:\\users\\u\\Start Menu";
  p.shortcutRoots[1] = "C:\\ProgramData\\Start Menu";
  p.desktopFolders[0] = "C:\\users\\u\\Desktop";
  p.desktopFolders[1] = "C:\\users\\Public\\Desktop";
  // Folders that must stay even when they turn out empty. The last one ends in a backslash, so the
  // rules have to match a folder written either way.
  const char* kept[] = {"C:\\Program Files",
                        "C:\\Program Files\\Common Files",
                        "C:\\users\\u",
                        "C:\\users\\u\\AppData\\Roaming",
                        "C:\\users\\u\\AppData\\Local",
                        "C:\\ProgramData",
                        "C:\\users\\u\\Documents\\"};
  // The slots after these stay null from the zeroed struct.
  for (size_t i = 0; i < sizeof kept / sizeof kept[0]; ++i) p.keptFolders[i] = kept[i];
  return p;
}

// Words instead of numbers, so that a failed comparison can be read. Whatever is neither a removal
// nor a release counts as refused.
const char* Name(UlogAction a) {
  return a == UlogRemovePath ? "remove" : a == UlogReleaseShared ? "release" : "refused";
}

// One logged item and the answer expected for it. An empty `name` means that the record is for the
// folder itself.
struct ItemCase {
  const char *install, *folder, *name;
  uint8_t flags;
  UlogAction want;
};

}  // namespace

// A log is only a file on the disk, and what it names gets deleted. So each record is judged by
// where its path leads and by whether its flags fit that place, and anything in doubt is refused.
TEST(RemovalRules, InstalledItemsOnlyWhereAndAsTheSetupWritesThem) {
  const char* tool = "C:\\Apps\\Tool";
  // A folder starting with "." counts from the install folder: "." with "app.exe" is
  // C:\Apps\Tool\app.exe. The same flag can be right in one place and wrong in another: LogShared
  // is refused for app.exe here but required for lib.dll in system32, where the answer is to
  // release the file and not to remove it.
  const ItemCase cases[] = {
      // The install folder: its files and folders, of no kind that lives elsewhere.
      {tool, ".", "app.exe", 0, UlogRemovePath},
      {tool, ".\\bin", "", 0, UlogRemovePath},
      {tool, ".", "", 0, UlogRemovePath},
      {tool, ".\\bin", "reg.dll", LogSelfRegistered, UlogRemovePath},
      {tool, "C:\\Apps\\Tool\\bin", "x.dll", 0, UlogRemovePath},  // absolute, but inside
      {tool, ".", "app.exe", LogShared, UlogRefused},
      {tool, ".", "a.ttf", LogFont, UlogRefused},
      {tool, ".\\bin", "", LogSelfRegistered, UlogRefused},
      {tool, ".\\..\\Other", "b.txt", 0, UlogRefused},
      {tool, ".", "app.exe", 0x80, UlogRefused},  // a flag no setup writes
      {tool, "C:\\Apps\\Toolbox", "a", 0, UlogRefused},
      // Steps the system would read as other names.
      {tool, ".\\bin.", "x.dll", 0, UlogRefused},
      {tool, ".\\bin ", "x.dll", 0, UlogRefused},
      {tool, ".\\...", "x.dll", 0, UlogRefused},
      {tool, ".", "app.exe.", 0, UlogRefused},
      {tool, ".", "app.exe ", 0, UlogRefused},
      {tool, ".", "a\tb", 0, UlogRefused},
      {tool, ".", "a*", 0, UlogRefused},
      {tool, ".", "a?", 0, UlogRefused},
      {tool, ".\\b\"n", "x", 0, UlogRefused},
      {tool, ".\\a<b>|", "x", 0, UlogRefused},
      {tool, "\\\\?\\C:\\Apps\\Tool", "x", 0, UlogRefused},
      {tool, "C:\\WINDOWS\\system32.", "lib.dll", LogShared, UlogRefused},
      {"\\\\server\\share\\Tool", ".\\bin", "a.exe", 0, UlogRemovePath},
      // The system's folders: counted files only, fonts directly in the Fonts folder.
      {tool, "C:\\WINDOWS\\system32", "kernel32.dll", 0, UlogRefused},
      {tool, "C:\\WINDOWS\\system32\\drivers\\etc", "hosts", 0, UlogRefused},
      {tool, "c:\\windows\\SYSTEM32", "lib.dll", LogShared, UlogReleaseShared},
      {tool, "C:\\WINDOWS\\system32", "lib.dll", LogShared | LogSelfRegistered, UlogReleaseShared},
      {tool, "C:\\WINDOWS", "tool.ini", LogShared, UlogReleaseShared},
      {tool, "C:\\WINDOWS\\Fonts", "a.ttf", LogFont | LogShared, UlogReleaseShared},
      {tool, "C:\\WINDOWS\\Fonts", "a.ttf", LogFont, UlogRefused},
      {tool, "C:\\WINDOWS\\Fonts\\sub", "a.ttf", LogFont | LogShared, UlogRefused},
      {tool, "C:\\WINDOWS\\system32", "a.ttf", LogFont | LogShared, UlogRefused},
      {tool, "C:\\WINDOWS", "", LogShared, UlogRefused},
      {tool, "C:\\victim", "doc.txt", 0, UlogRefused},
      {tool, "C:\\victim", "doc.txt", LogShared, UlogRefused},
      // Desktop shortcuts, which the setup logs among the items.
      {tool, "C:\\users\\u\\Desktop", "Tool.lnk", 0, UlogRemovePath},
      {tool, "C:\\users\\Public\\Desktop", "Tool.LNK", 0, UlogRemovePath},
      {tool, "C:\\users\\u\\Desktop", "doc.txt", 0, UlogRefused},
      {tool, "C:\\users\\u\\Desktop\\sub", "Tool.lnk", 0, UlogRefused},
      {tool, "C:\\users\\u\\Desktop", "Tool.lnk", LogShared, UlogRefused},
      // An install folder that is or holds a system folder has no files of its own.
      {"C:\\WINDOWS", ".", "notepad.exe", 0, UlogRefused},
      {"C:\\WINDOWS", ".\\system32", "lib.dll", LogShared, UlogReleaseShared},
      {"C:\\WINDOWS\\system32", ".", "kernel32.dll", 0, UlogRefused},
      {"C:\\", ".", "boot.ini", 0, UlogRefused},
      {"C:\\WINDOWS\\MyApp", ".", "a.exe", 0, UlogRemovePath},
  };
  for (const ItemCase& c : cases) {
    // Built anew for each case, since what counts as inside depends on the case's install folder.
    UlogPlaces p = Machine(c.install);
    UlogItem item{T(c.folder), T(c.name), c.flags};
    char path[260];
    UlogAction a = UlogItemAction(p, item, path, sizeof path);
    EXPECT_STREQ(Name(a), Name(c.want))
        << c.install << " | " << c.folder << " | " << c.name << " | " << int(c.flags);
  }
  UlogPlaces p = Machine(tool);
  char path[260];
  UlogItem item{T(".\\bin"), T("tool.exe"), 0};
  ASSERT_EQ(UlogItemAction(p, item, path, sizeof path), UlogRemovePath);
  // The path handed back is the full one, with the leading "." replaced by the install folder. The
  // caller can use it without joining the parts again.
  EXPECT_STREQ(path, "C:\\Apps\\Tool\\bin\\tool.exe");
  // The path needs 25 characters and a terminator. With too little room the item is refused; a
  // path cut short would name some other file.
  char tiny[8];
  EXPECT_EQ(UlogItemAction(p, item, tiny, sizeof tiny), UlogRefused);
}

// Shortcut records have no flags to judge, so the folder and the name decide alone. The folder
// must be a shortcut root, a folder below one, or a desktop, and the name must end in .lnk with
// something before it. "Start Menuitems" begins like a root but is a different folder, so a match
// has to end at a backslash.
TEST(RemovalRules, ShortcutRecordsAreLinksInTheShortcutFolders) {
  struct Case {
    const char *folder, *name;
    bool honoured;
  } cases[] = {
      {"C:\\users\\u\\Start Menu\\Programs\\Tool", "Tool.lnk", true},
      {"C:\\users\\u\\Start Menu\\Programs\\Startup", "Tool.lnk", true},
      {"C:\\users\\u\\Start Menu", "Tool.lnk", true},
      {"C:\\ProgramData\\Start Menu\\Programs\\Tool\\Sub", "Tool.lnk", true},
      {"C:\\users\\u\\Desktop", "Tool.lnk", true},
      {"C:\\users\\u\\Start Menu\\Programs\\Tool", "doc.txt", false},
      {"C:\\users\\u\\Start Menu\\Programs\\Tool", ".lnk", false},
      {"C:\\victim", "doc.txt", false},
      {"C:\\victim", "Tool.lnk", false},
      {"C:\\users\\u\\Start Menu\\..\\x", "Tool.lnk", false},
      {"C:\\users\\u\\Start Menuitems", "Tool.lnk", false},
      {"C:\\users\\u\\Start Menu\\Programs\\Tool.", "Tool.lnk", false},
      {"C:\\users\\u\\Start Menu\\Programs\\...", "Tool.lnk", false},
      {"C:\\users\\u\\Start Menu\\Programs\\T\tx", "Tool.lnk", false},
      {".", "Tool.lnk", false},
      {"", "Tool.lnk", false},
  };
  // The install folder plays no part in these cases, so one machine serves them all.
  UlogPlaces p = Machine("C:\\Apps\\Tool");
  for (const auto& c : cases) {
    char path[260];
    UlogShortcut sc{T(c.folder), T(c.name)};
    // Only a removal counts as honoured; any other answer is taken as a refusal.
    EXPECT_EQ(UlogShortcutAction(p, sc, path, sizeof path) == UlogRemovePath, c.honoured)
        << c.folder << " | " << c.name;
  }
}

// The folder in the log is believed only if the running program lies inside it. Otherwise the
// program's own folder is used, so a false log cannot point the removal elsewhere: with C:\WINDOWS
// in the log and the program in C:\Apps\Tool, the answer is C:\Apps\Tool.
TEST(RemovalRules, TheInstallFolderIsAboveTheProgramOrItsOwnFolder) {
  struct Case {
    // `self` is the full path of the running uninstaller. In `want` a trailing backslash is gone,
    // and the letters keep the case of the source that was used, the log or the program's path.
    const char *places, *self, *want;  // places null: the log has none
  } cases[] = {
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool\\tools\\uninst.exe", "C:\\Apps\\Tool"},
      {"C:\\Apps\\Tool\\", "C:\\Apps\\Tool\\uninst.exe", "C:\\Apps\\Tool"},
      {"c:\\apps\\tool", "C:\\Apps\\Tool\\uninst.exe", "c:\\apps\\tool"},
      {nullptr, "C:\\Apps\\Tool\\tools\\uninst.exe", "C:\\Apps\\Tool\\tools"},
      {"C:\\WINDOWS", "C:\\Apps\\Tool\\uninst.exe", "C:\\Apps\\Tool"},  // not above it
      {"C:\\Apps\\To", "C:\\Apps\\Tool\\uninst.exe", "C:\\Apps\\Tool"},
      {"", "C:\\Apps\\Tool\\uninst.exe", "C:\\Apps\\Tool"},
      // As the builder writes it: the levels above the program's folder.
      {".", "C:\\Apps\\Tool\\uninst.exe", "C:\\Apps\\Tool"},
      {"..", "C:\\Apps\\Tool\\tools\\uninst.exe", "C:\\Apps\\Tool"},
      {"..\\..", "C:\\Apps\\Tool\\a\\b\\uninst.exe", "C:\\Apps\\Tool"},
      {"...", "C:\\Apps\\Tool\\uninst.exe", "C:\\Apps\\Tool"},  // neither: its own folder
      {"..\\x", "C:\\Apps\\Tool\\tools\\uninst.exe", "C:\\Apps\\Tool\\tools"},
  };
  for (const auto& c : cases) {
    UlogLog log{};
    // `T` cannot take a null pointer, so for a log without places both fields stay zero.
    if (c.places) log.hasPlaces = 1, log.installFolder = T(c.places);
    char out[260];
    ASSERT_TRUE(UlogInstallFolder(log, c.self, out, sizeof out)) << c.self;
    EXPECT_STREQ(out, c.want) << (c.places ? c.places : "(none)");
  }
  UlogLog none{};
  char out[260];
  // A bare file name has no folder to fall back on, so there is no answer.
  EXPECT_FALSE(UlogInstallFolder(none, "uninst.exe", out, sizeof out));
  // C:\Apps\Tool takes 12 characters and a terminator, more than the 8 bytes offered: the call
  // fails and gives no shortened folder.
  EXPECT_FALSE(UlogInstallFolder(none, "C:\\Apps\\Tool\\u.exe", out, 8));
}

// The levels above the install folder the setup created go only while they are neither
// a root nor one of the system's folders, nor above one; the count is never trusted further.
TEST(RemovalRules, ParentLevelsStopBeforeTheSystemsFolders) {
  // `created` is the number of parent levels the log claims the setup made, and `want` is how many
  // of them may go. Counting runs upwards from the install folder and stops at the first folder
  // that must stay: for C:\Program Files\Pub\Tool with 5 claimed, Pub counts and Program Files
  // ends it, giving 1. For C:\Apps\Pub\Tool with 200, Pub and Apps count and the root ends it,
  // giving 2.
  const struct {
    const char* install;
    uint32_t created, want;
  } cases[] = {
      {"C:\\Program Files\\Pub\\Tool", 1, 1},
      {"C:\\Program Files\\Pub\\Tool", 0, 0},
      {"C:\\Program Files\\Pub\\Tool", 5, 1},  // not Program Files itself
      {"c:\\program files\\Pub\\Sub\\Tool\\", 2, 2},
      {"C:\\Program Files\\Common Files\\Pub\\Tool", 9, 1},
      {"C:\\Apps\\Pub\\Tool", 200, 2},  // clamped: the drive's root stays
      {"C:\\Tool", 1, 0},
      {"\\\\server\\share\\Pub\\Tool", 5, 1},  // nor the share's root
      {"\\\\server\\share\\Tool", 1, 0},
      {"C:\\WINDOWS\\Pub\\Tool", 3, 1},
      {"C:\\WINDOWS\\system32\\Pub\\Tool", 3, 1},
      {"C:\\users\\u\\AppData\\Local\\Programs\\Pub\\Tool", 9, 2},
      {"C:\\users\\u\\Tools\\Tool", 5, 1},     // not the profile
      {"C:\\users\\Public\\Pub\\Tool", 5, 1},  // nor a folder holding a desktop
      {"C:\\users\\u\\Documents\\Pub\\Tool", 5, 1},
      {"C:\\users\\Tool", 1, 0},
      {"D:\\Games\\Pub\\Tool", 2, 2},
      // Paths that may spell a folder otherwise are not judged: nothing above goes.
      {"C:\\PROGRA~1\\Pub\\Tool", 2, 0},
      {"C:\\Program Files.\\Pub\\Tool", 2, 0},
      {"C:\\Program Files \\Pub\\Tool", 2, 0},
      {"C:\\Apps\\..\\Program Files\\Tool", 1, 0},
      {"C:\\Apps\\.\\Tool", 1, 0},
      {"C:\\Apps\\\\Pub\\Tool", 1, 0},
      {"C:\\Apps/Pub\\Tool", 1, 0},
      {"C:\\Apps\\Pub:x\\Tool", 1, 0},
      {"\\\\?\\C:\\Apps\\Pub\\Tool", 1, 0},
      {"\\\\.\\C:\\Apps\\Pub\\Tool", 1, 0},
      {"\\\\server\\\\Pub\\Tool", 1, 0},
      {"Apps\\Pub\\Tool", 1, 0},
      {"C:Apps\\Pub\\Tool", 1, 0},
      {"", 1, 0},
  };
  for (const auto& c : cases) {
    UlogPlaces p = Machine(c.install);
    EXPECT_EQ(UlogParentLevels(p, c.created), c.want) << c.install << " | " << c.created;
  }
  // Without an install folder there is nothing to count from.
  UlogPlaces none = Machine(nullptr);
  EXPECT_EQ(UlogParentLevels(none, 1), 0u);
  // A path longer than any the uninstaller has is not judged either.
  std::string deep = "C:\\Apps";
  while (deep.size() < 600) deep += "\\level";
  // 99 added levels make the path 601 characters long. One level was claimed and an ordinary
  // folder lies above, so only the length can bring the answer down to 0.
  EXPECT_EQ(UlogParentLevels(Machine(deep.c_str()), 1), 0u);
}

namespace {
// The values Windows gives its predefined root keys. The cases below also use two further values
// of that range and 0, which must be refused as roots.
const uint32_t HKCR = 0x80000000u, HKCU = 0x80000001u, HKLM = 0x80000002u, HKU = 0x80000003u;

// Puts one log entry together and returns the verdict on it. `where` is the registry key or the
// INI file, depending on `kind`; `path` receives the file's full path for INI records.
UlogEntryVerdict Judge(const UlogPlaces& p, uint8_t kind, uint8_t rule, uint8_t created,
                       uint32_t root, const char* where, const char* section, const char* name,
                       char* path, uint32_t cap) {
  // The fields are filled in the order the struct declares them, so a change there must be
  // followed here. Unused texts are passed as "" because `T` cannot take null.
  UlogEntry e{kind, rule, created, root, T(where), T(section), T(name), 0, 0};
  return UlogEntryAction(p, e, path, cap);
}
}  // namespace

// Registry records only below "Software\" of a hive and outside the system's own keys; a
// whole key two levels below it at least; never more created levels than a product owns.
TEST(RemovalRules, RegistryEntriesOnlyBelowSoftwareAndNotTheSystems) {
  // `created` counts the key levels the setup is said to have made, from the named key upwards.
  // Software\Example\Tool may have 2, Tool and Example; 3 would take in Software itself and is
  // refused. Below Classes only the product's own key counts, so Software\Classes\.tool may have
  // 1. Taking a whole key needs at least 1, as a key that was there before is not the product's to
  // delete.
  struct Case {
    uint8_t rule, created;
    uint32_t root;
    const char* key;
    bool allowed;
  } cases[] = {
      // What an installation of this kind writes.
      {RemoveValue, 0, HKCU, "Software\\Example\\Tool", true},
      {RemoveValueAndEmpty, 2, HKLM, "Software\\Example\\Tool", true},
      {RemoveValueAndEmpty, 1, HKCU, "Software\\Example", true},
      {RemoveWhole, 1, HKLM, "Software\\Example\\Tool", true},
      {RemoveWhole, 2, HKLM, "software\\Example\\Tool", true},
      {RemoveWhole, 1, HKCR, ".tool", true},
      {RemoveValueAndEmpty, 2, HKCR, ".tool\\ShellNew", true},
      {RemoveValue, 0, HKCR, "Example.Document.1", true},
      {RemoveWhole, 1, HKCU, "Software\\Classes\\.tool", true},
      {RemoveWhole, 1, HKU, ".DEFAULT\\Software\\Example\\Tool", true},
      // The system's own keys and other products' registrations, whatever the rule.
      {RemoveValue, 0, HKLM, "System\\CurrentControlSet\\Control\\Session Manager\\Environment",
       false},
      {RemoveValue, 0, HKLM, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", false},
      {RemoveValue, 0, HKLM, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", false},
      {RemoveValue, 0, HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", false},
      {RemoveValue, 0, HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", false},
      {RemoveWhole, 1, HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other",
       false},
      {RemoveWhole, 1, HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tool.exe",
       false},
      {RemoveWhole, 1, HKLM, "System\\ControlSet001", false},
      {RemoveWhole, 1, HKLM, "SAM\\SAM", false},
      {RemoveWhole, 2, HKLM, "SECURITY\\Policy\\Secrets", false},
      {RemoveValue, 0, HKCU, "Environment", false},
      {RemoveValue, 0, HKCU, "Control Panel\\Desktop", false},
      {RemoveWhole, 1, HKLM, "Software\\Policies\\Example\\Tool", false},
      {RemoveWhole, 1, HKLM, "Software\\Wow6432Node\\Example\\Tool", false},
      {RemoveWhole, 1, HKCR, "txtfile", false},
      {RemoveValue, 0, HKCR, "txtfile\\shell\\open\\command", false},
      {RemoveValue, 0, HKCR, ".TXT", false},
      {RemoveWhole, 1, HKCR, "CLSID\\{00000000-0000-0000-0000-000000000001}", false},
      {RemoveWhole, 1, HKCR, "Wow6432Node\\CLSID", false},
      {RemoveWhole, 1, HKCR, "*\\shellex", false},
      {RemoveValue, 0, HKLM, "Software\\Classes\\exefile\\shell\\open\\command", false},
      {RemoveValue, 0, HKCU, "SOFTWARE\\CLASSES\\Directory\\shell", false},
      {RemoveWhole, 1, HKU, ".DEFAULT\\Software\\Microsoft\\Windows", false},
      {RemoveValue, 0, HKU, ".DEFAULT\\Environment", false},
      {RemoveValue, 0, HKU, "S-1-5-21-1_Classes\\txtfile", false},
      // A letter of another code page may fold onto A-Z: such a name may be the system's.
      {RemoveValue, 0, HKLM, "Software\\Micr\xFDsoft\\Windows", false},
      {RemoveWhole, 1, HKCR, "txtf\xEDle", false},
      // Software itself, a vendor's key taken whole, levels no installation creates.
      {RemoveValue, 0, HKLM, "Software", false},
      {RemoveValue, 0, HKLM, "Software\\Classes", false},
      {RemoveWhole, 1, HKLM, "Software\\Example", false},
      {RemoveWhole, 0, HKLM, "Software\\Example\\Tool", false},
      {RemoveValueAndEmpty, 3, HKCU, "Software\\Example\\Tool", false},
      {RemoveValueAndEmpty, 2, HKCR, ".tool", false},
      {RemoveWhole, 2, HKCU, "Software\\Classes\\.tool", false},
      {RemoveValue, 0, HKU, ".DEFAULT", false},
      // Records no setup writes.
      {RemoveValue, 0, HKLM, "Software\\\\Tool", false},
      {RemoveValue, 0, HKLM, "\\Software\\Example", false},
      {RemoveValue, 0, HKLM, "Software\\Example\\", false},
      {RemoveValue, 0, HKLM, "", false},
      {RemoveValue, 0, 0x80000004u, "Software\\Example", false},
      {RemoveValue, 0, 0x80000005u, "Software\\Example", false},
      {RemoveValue, 0, 0, "Software\\Example", false},
      {RemoveKeep, 0, HKLM, "Software\\Example", false},
      {4, 0, HKLM, "Software\\Example", false},
  };
  UlogPlaces p = Machine("C:\\Apps\\Tool");
  for (const auto& c : cases) {
    char path[260];
    // The section is empty and the value name is the same throughout, so the rule, the levels, the
    // root and the key decide each case.
    EXPECT_EQ(Judge(p, UlogEntryRegistry, c.rule, c.created, c.root, c.key, "", "v", path,
                    sizeof path) == UlogEntryInRegistry,
              c.allowed)
        << std::hex << c.root << " " << c.key << " rule " << int(c.rule) << " created "
        << int(c.created);
  }
  char path[260];
  EXPECT_EQ(Judge(p, UlogEntryRegistry, RemoveValue, 0, HKLM, "Software\\Example", "S", "v", path,
                  sizeof path),
            UlogEntryRefused);  // a section belongs to INI records
  // 3 is none of the known kinds of entry; a record of an unknown kind is refused and not read as
  // one of the others.
  EXPECT_EQ(Judge(p, 3, RemoveValue, 0, HKLM, "Software\\Example", "", "v", path, sizeof path),
            UlogEntryRefused);
}

// INI records only in files of the install folder or directly in the Windows folder,
// never in the system's own INI files, on a share, or by a path the system reads as
// another; each with the file's full path.
TEST(RemovalRules, IniEntriesOnlyInTheInstallAndWindowsFolders) {
  // `install` varies because a file counts as the product's own only below the install folder. A
  // bare file name is taken to be in the Windows folder, where Windows itself looks for such INI
  // files: tool.ini becomes C:\WINDOWS\tool.ini. A name with a folder but no drive, such as
  // conf\tool.ini, is refused.
  struct Case {
    const char *install, *file;
    UlogEntryVerdict want;
    const char* path;  // the full path given for an honoured record
  } cases[] = {
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool\\tool.ini", UlogEntryInOwnIni, "C:\\Apps\\Tool\\tool.ini"},
      {"C:\\Apps\\Tool", "c:\\apps\\tool\\conf\\tool.ini", UlogEntryInOwnIni, nullptr},
      {"C:\\Apps\\Tool", "tool.ini", UlogEntryInWindowsIni, "C:\\WINDOWS\\tool.ini"},
      {"C:\\Apps\\Tool", "C:\\WINDOWS\\tool.ini", UlogEntryInWindowsIni, nullptr},
      {"C:\\Apps\\Tool", "c:\\windows\\TOOL.INI", UlogEntryInWindowsIni, nullptr},
      // An install folder that is the Windows folder, or above it, has no files of its own.
      {"C:\\WINDOWS", "C:\\WINDOWS\\tool.ini", UlogEntryInWindowsIni, nullptr},
      {"C:\\", "C:\\tool.ini", UlogEntryRefused, nullptr},
      // The system's own files, wherever they lie, in any spelling.
      {"C:\\Apps\\Tool", "system.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\WINDOWS\\SYSTEM.INI", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "win.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "wininit.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool\\win.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "system.ini.", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "system.ini ", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\WINDOWS\\system.ini:x", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "w\xEDn.ini", UlogEntryRefused, nullptr},
      // Elsewhere: a user's file, the System folder, a share, other spellings of a path.
      {"C:\\Apps\\Tool", "C:\\users\\u\\Documents\\mine.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\WINDOWS\\system32\\tool.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\Apps\\Toolbox\\tool.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "\\\\server\\share\\tool.ini", UlogEntryRefused, nullptr},
      {"\\\\server\\share\\Tool", "\\\\server\\share\\Tool\\tool.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "\\\\?\\C:\\Apps\\Tool\\tool.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "\\\\.\\C:\\Apps\\Tool\\tool.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool\\..\\x.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool\\...\\x.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool\\conf.\\x.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool\\conf \\x.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool\\tool.ini.", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool\\a\tb\\x.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool\\\\x.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:\\Apps/Tool\\x.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "conf\\tool.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "C:tool.ini", UlogEntryRefused, nullptr},
      {"C:\\Apps\\Tool", "", UlogEntryRefused, nullptr},
  };
  for (const auto& c : cases) {
    UlogPlaces p = Machine(c.install);
    char path[260];
    // The other fields hold what a valid INI record has: a section, a key name and no registry
    // root. That leaves the file to decide each case.
    UlogEntryVerdict v = Judge(p, UlogEntryIni, RemoveValueAndEmpty, 1, 0, c.file, "Settings",
                               "Installed", path, sizeof path);
    EXPECT_EQ(v, c.want) << c.install << " | " << c.file;
    // Where a case gives no path, the file is expected back exactly as it was written, letter case
    // included. This relies on the refusal being the zero verdict, and on a refusal leaving an
    // empty string in `path`, which is not set before the call.
    EXPECT_STREQ(path, v ? (c.path ? c.path : c.file) : "") << c.file;
  }
  UlogPlaces p = Machine("C:\\Apps\\Tool");
  char path[260], tiny[12];
  const char* ini = "C:\\Apps\\Tool\\tool.ini";
  // An INI section may be taken whole with 0 created levels; for a registry key the same rule
  // needs at least 1.
  EXPECT_EQ(Judge(p, UlogEntryIni, RemoveWhole, 0, 0, ini, "Tool", "k", path, sizeof path),
            UlogEntryInOwnIni);
  // From here on each record has one thing wrong with it. This one names no section, so there is
  // no place to look for the key.
  EXPECT_EQ(Judge(p, UlogEntryIni, RemoveValue, 0, 0, ini, "", "k", path, sizeof path),
            UlogEntryRefused);
  // No key name, though the rule is to remove a single value.
  EXPECT_EQ(Judge(p, UlogEntryIni, RemoveValue, 0, 0, ini, "S", "", path, sizeof path),
            UlogEntryRefused);
  // A registry root has no meaning in an INI record, so the record is not one a setup wrote.
  EXPECT_EQ(Judge(p, UlogEntryIni, RemoveValue, 0, HKLM, ini, "S", "k", path, sizeof path),
            UlogEntryRefused);
  // The rule to keep a value gives the uninstaller nothing to do, so such a record is refused here
  // as it is for the registry.
  EXPECT_EQ(Judge(p, UlogEntryIni, RemoveKeep, 0, 0, ini, "S", "k", path, sizeof path),
            UlogEntryRefused);
  // The path has 21 characters and cannot fit into 12 bytes.
  EXPECT_EQ(Judge(p, UlogEntryIni, RemoveValue, 0, 0, ini, "S", "k", tiny, sizeof tiny),
            UlogEntryRefused);
  // The bare name would fit with its 8 characters, but the full path C:\WINDOWS\tool.ini needs 19.
  // The room is judged by the path handed back, not by the text in the log.
  EXPECT_EQ(Judge(p, UlogEntryIni, RemoveValue, 0, 0, "tool.ini", "S", "k", tiny, sizeof tiny),
            UlogEntryRefused);
  // With the Windows folder unknown, a bare name has no full path and must be refused. This comes
  // last because it changes the machine used above.
  p.windowsFolder = nullptr;
  EXPECT_EQ(Judge(p, UlogEntryIni, RemoveValue, 0, 0, "tool.ini", "S", "k", path, sizeof path),
            UlogEntryRefused);
}

// A quoted command must hold just the program, with at most spaces after the closing quote. An
// unquoted one is taken whole, because a space may belong to the path, as in C:\Program Files.
// Arguments after an unquoted path therefore become part of the name, and such a file will not be
// found.
TEST(RemovalRules, RegisteredUninstallerQuotedOrWhole) {
  struct Case {
    const char *value, *want;  // want null: refused
  } cases[] = {
      {"\"C:\\Program Files\\Tool\\uninstall.exe\"", "C:\\Program Files\\Tool\\uninstall.exe"},
      {"\"C:\\Tool\\uninstall.exe\"  ", "C:\\Tool\\uninstall.exe"},
      {"C:\\Program Files\\Tool\\uninstall.exe", "C:\\Program Files\\Tool\\uninstall.exe"},
      {"C:\\Tool\\uninstall.exe /X", "C:\\Tool\\uninstall.exe /X"},  // whole: names no file
      {"\"C:\\Tool\\uninstall.exe\" /X", nullptr},
      {"\"C:\\Tool\\uninstall.exe", nullptr},
      {"\"\"", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    char out[64];
    bool ok = UlogUninstallerOfCommand(c.value, out, sizeof out);
    EXPECT_EQ(ok, c.want != nullptr) << c.value;
    // The output is compared only after a success that was expected; after a refusal its contents
    // are not looked at.
    if (ok && c.want) {
      EXPECT_STREQ(out, c.want);
    }
  }
  // Without its quotes the path has 13 characters, too many for 8 bytes; a shortened path could
  // name another program.
  char tiny[8];
  EXPECT_FALSE(UlogUninstallerOfCommand("\"C:\\Tool\\u.exe\"", tiny, sizeof tiny));
}

// Before an earlier uninstaller is started, its log must name the very registration that led to
// it. Both the root and the key path have to agree, the path without regard to letter case.
TEST(RemovalRules, AnUninstallerIsStartedOnlyForItsOwnRegistration) {
  const char key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool 1.0";
  UlogLog log{};
  EXPECT_FALSE(UlogBelongsTo(log, key));  // a log without a registration
  log.hasKey = 1;
  log.rootKey = UlogRootLocalMachine;
  log.keyPath = T("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TOOL 1.0");
  EXPECT_TRUE(UlogBelongsTo(log, key));
  // Differs from the key in its last character alone: another version of the same product is
  // another registration.
  log.keyPath = T("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool 1.1");
  EXPECT_FALSE(UlogBelongsTo(log, key));
  log.keyPath = T(key);
  // The path agrees again, so only the root is wrong. With two arguments the call expects the
  // local machine's root.
  log.rootKey = UlogRootCurrentUser;
  EXPECT_FALSE(UlogBelongsTo(log, key));
  // A user's installation registers under HKEY_CURRENT_USER: its uninstaller says so.
  EXPECT_TRUE(UlogBelongsTo(log, key, UlogRootCurrentUser));
}

// The test decides whether a program may delete its own file, so it has to be narrow. The file
// must lie directly in the temp folder and be called _inst, a number from 0 to 998 without leading
// zeros, and .exe. Letter case does not matter, nor does a trailing backslash on the folder. An
// empty temp folder matches nothing.
TEST(RemovalRules, OnlyTheRelaunchCopyDeletesItself) {
  struct Case {
    const char *self, *temp;
    bool copy;
  } cases[] = {
      {"C:\\users\\u\\Temp\\_inst0.exe", "C:\\users\\u\\Temp\\", true},
      {"C:\\users\\u\\Temp\\_INST998.EXE", "C:\\users\\u\\Temp", true},
      {"c:\\USERS\\u\\temp\\_inst12.exe", "C:\\users\\u\\Temp\\", true},
      {"C:\\dist\\setup.exe", "C:\\users\\u\\Temp\\", false},
      {"C:\\users\\u\\Temp\\setup.exe", "C:\\users\\u\\Temp\\", false},
      {"C:\\users\\u\\Temp\\_inst999.exe", "C:\\users\\u\\Temp\\", false},
      {"C:\\users\\u\\Temp\\_inst01.exe", "C:\\users\\u\\Temp\\", false},
      {"C:\\users\\u\\Temp\\_inst.exe", "C:\\users\\u\\Temp\\", false},
      {"C:\\users\\u\\Temp\\sub\\_inst0.exe", "C:\\users\\u\\Temp\\", false},
      {"C:\\users\\u\\Tempo\\_inst0.exe", "C:\\users\\u\\Temp", false},
      {"C:\\users\\u\\Temp\\_inst0.exe.bak", "C:\\users\\u\\Temp\\", false},
      {"A:\\_inst0.exe", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRelaunchCopy(c.self, c.temp), c.copy) << c.self;
}
