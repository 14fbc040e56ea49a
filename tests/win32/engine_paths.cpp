// Paths and macros under Wine: path routines, destinations of every base folder, macro
// expansion and its capacity rule, file references, and the default install folder read
// from the real registry and INI files.
#include <gtest/gtest.h>

#include <string>

#include "archive/language.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "engine_fixture.h"
#include "system/destinations.h"
#include "w32test.h"

namespace {

// Runs the engine's path, macro and default-folder routines and compares the strings they leave
// with literal or system-supplied values. Inputs and results pass through the global Wide: a test
// sets installFolder or programPath, calls a routine, then reads the returned text or
// Wide.targetPath. The run buffers must be allocated before SetUp copies into them, which the
// suite-level setup ensures. SetUp rewrites both paths before each test, so tests change them
// freely. DefaultFolder builds on the same setup and adds a Language whose registry or INI
// location decides the install folder.
class Paths : public ::testing::Test {
 protected:
  // DefaultFolder inherits this, so it runs once per suite, and AllocateRunBuffers must also
  // succeed on a second call when both suites share a process.
  static void SetUpTestSuite() { ASSERT_TRUE(AllocateRunBuffers()); }
  void SetUp() override {
    lstrcpyA(Wide.installFolder, "C:\\Apps\\Tool\\");
    lstrcpyA(Wide.programPath, "E:\\setup.exe");
  }
  // Drops the length ExpandMacros returns, so it suits results shorter than 1024 characters; the
  // capacity test calls ExpandMacros directly.
  static std::string Expand(const std::string& text) {
    char out[1024];
    ExpandMacros(out, text.c_str(), sizeof out);
    return out;
  }
  static std::string Windows() {
    char w[MAX_PATH];
    GetWindowsDirectoryA(w, MAX_PATH);
    return w;
  }
  static std::string System() {
    char s[MAX_PATH];
    GetSystemDirectoryA(s, MAX_PATH);
    return s;
  }
};

TEST_F(Paths, BackslashAndExtensionRoutines) {
  // A drive root keeps its backslash when stripped, because "C:" alone means the current folder of
  // that drive, not its root.
  struct {
    const char* in;
    const char* appended;
    const char* stripped;
  } cases[] = {
      {"", "", ""},
      {"C:\\", "C:\\", "C:\\"},
      {"C:", "C:\\", "C:"},
      {"C:\\Apps\\", "C:\\Apps\\", "C:\\Apps"},
      {"C:\\Apps", "C:\\Apps\\", "C:\\Apps"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    lstrcpyA(buffer, c.in);
    AppendBackslash(buffer);
    EXPECT_STREQ(buffer, c.appended) << c.in;
    // The input is copied again because AppendBackslash has already changed the buffer.
    lstrcpyA(buffer, c.in);
    StripBackslash(buffer);
    EXPECT_STREQ(buffer, c.stripped) << c.in;
  }
  // Only a dot after the last backslash starts an extension: the one in "App.d" is left alone and
  // README gets the new extension appended. Of several dots the last counts, so "a.tar.gz" becomes
  // "a.tar.$$A".
  struct {
    const char* in;
    const char* out;
  } extensions[] = {
      {"C:\\App\\prog.exe", "C:\\App\\prog.$$A"},
      {"C:\\App\\README", "C:\\App\\README.$$A"},
      {"C:\\App.d\\README", "C:\\App.d\\README.$$A"},
      {"C:\\App\\a.tar.gz", "C:\\App\\a.tar.$$A"},
      {"SETUP.EXE", "SETUP.$$A"},
  };
  for (const auto& c : extensions) {
    char buffer[64];
    lstrcpyA(buffer, c.in);
    ReplaceExtension(buffer, ".$$A");
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
  // The text takes 10 characters plus its terminator, so of ".D100" just the dot fits into 12
  // bytes.
  char small[12] = "C:\\abcdefg";
  ReplaceExtension(small, ".D100", sizeof small);
  EXPECT_STREQ(small, "C:\\abcdefg.");  // cut to the buffer, still terminated
}

TEST_F(Paths, ArchiveFormatsTakeOnlyTheArgumentTheyAreGiven) {
  // A format with a second or unsuitable placeholder comes back whole, its matching placeholder
  // included. In "%-12.3s|" the precision keeps "C:\" and the width pads it with nine spaces. The
  // 'd' conversion also accepts %u, with its flags and width.
  struct {
    const char* format;
    char conversion;
    const char* out;
  } cases[] = {
      {"Replace %s?", 's', "Replace C:\\x.dll?"},
      {"100%% sure: %s", 's', "100% sure: C:\\x.dll"},
      {"no placeholder", 's', "no placeholder"},
      {"%-12.3s|", 's', "C:\\         |"},
      {"Disk %d, %s", 's', "Disk %d, %s"},  // a second or another conversion: as it stands
      {"%ls wide", 's', "%ls wide"},
      {"Insert disk %d", 'd', "Insert disk 7"},
      {"Insert disk %03u", 'd', "Insert disk 007"},
      {"Insert disk %s", 'd', "Insert disk %s"},
      {"%d of %d", 'd', "%d of %d"},
      {"%n", 'd', "%n"},
  };
  for (const auto& c : cases) {
    char out[1025];
    // Both arguments are passed every time; the conversion letter selects which one may be
    // inserted.
    FormatOne(out, c.format, c.conversion, "C:\\x.dll", 7);
    EXPECT_STREQ(out, c.out) << c.format;
  }
}

TEST_F(Paths, MacrosExpandAndUnknownOnesVanish) {
  // Macro names match in any case, and the folder's final backslash is dropped, so the one written
  // after the macro is not doubled.
  EXPECT_EQ(Expand("#installdir#\\Data"), "C:\\Apps\\Tool\\Data");
  lstrcpyA(Wide.installFolder, "D:\\");
  EXPECT_EQ(Expand("#InstallDir#\\Data"), "D:\\\\Data");  // a root keeps its backslash
  EXPECT_EQ(Expand("#InstallDir#Data"), "D:\\Data");
  // The text between the two signs, " and ", is taken as an unknown macro name and removed along
  // with them.
  EXPECT_EQ(Expand("100# and #200"), "100200");
  // A sign without a partner is ordinary text.
  EXPECT_EQ(Expand("Cost: 5#"), "Cost: 5#");
  EXPECT_EQ(Expand("#A##B#x"), "x");
  EXPECT_EQ(Expand("##"), "");
  EXPECT_EQ(Expand("#WINDOWS#\\a"), Windows() + "\\a");
  EXPECT_EQ(Expand("#System#"), System());
  // Unlike InstallDir at a root, SourceDir gives "E:" without the backslash, so the result has
  // just one.
  EXPECT_EQ(Expand("#SourceDir#\\readme.txt"), "E:\\readme.txt");
  // A program path without a folder part is returned whole, file name included.
  lstrcpyA(Wide.programPath, "setup.exe");
  EXPECT_EQ(Expand("#SourceDir#"), "setup.exe");
  // Replacements are not scanned again.
  lstrcpyA(Wide.installFolder, "C:\\a#Windows#b\\");
  EXPECT_EQ(Expand("#InstallDir#"), "C:\\a#Windows#b");
}

TEST_F(Paths, DateIsTodayInUtc) {
  SYSTEMTIME t;
  GetSystemTime(&t);
  char expected[16];
  wsprintfA(expected, "%04u%02u%02u", t.wYear, t.wMonth, t.wDay);
  EXPECT_EQ(Expand("v#Date#"), std::string("v") + expected);
}

// Changes a machine-wide registry value, so the old one is saved first and put back at the end.
// The checks in between are EXPECTs, which let the test run on to the restoring step after a
// failure.
TEST_F(Paths, ProgramFilesComesFromTheRegistryOrStays) {
  HKEY key;
  ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", &key),
            0);
  char saved[MAX_PATH] = "";
  DWORD size = sizeof saved;
  bool had = RegQueryValueExA(key, "ProgramFilesDir", nullptr, nullptr, (BYTE*)saved, &size) == 0;
  const char value[] = "X:\\Programs\\";
  // For REG_SZ the size includes the terminator, which sizeof on the array counts.
  RegSetValueExA(key, "ProgramFilesDir", 0, REG_SZ, (const BYTE*)value, sizeof value);
  EXPECT_EQ(Expand("#Program Files#\\App"), "X:\\Programs\\App");
  RegDeleteValueA(key, "ProgramFilesDir");
  // Without the registry value the macro stays in the text, whereas an unknown name vanishes.
  EXPECT_EQ(Expand("#Program Files#\\App"), "#Program Files#\\App");
  if (had)
    RegSetValueExA(key, "ProgramFilesDir", 0, REG_SZ, (const BYTE*)saved, lstrlenA(saved) + 1);
  RegCloseKey(key);
}

TEST_F(Paths, CapacityCutsButLengthCountsEverything) {
  const std::string text = "#InstallDir#\\0123456789abcdefg";  // 12 + 18 = 30 characters
  char out[32];
  // The filler makes any write past the given capacity visible: with 10, nine characters and a
  // terminator fill out[0] to out[9].
  memset(out, 'X', sizeof out);
  EXPECT_EQ(ExpandMacros(out, text.c_str(), 10), 30u);
  EXPECT_STREQ(out, "C:\\Apps\\T");
  EXPECT_EQ(out[10], 'X');
  // With no output buffer the call just measures the expanded length.
  EXPECT_EQ(ExpandMacros(nullptr, text.c_str(), 65500), 30u);
  // An expansion far beyond the work area is counted in full and never overruns it.
  std::string many;
  // 6000 macros of 12 characters expand to 72000, more than both the 70000-byte buffer and the
  // work area.
  for (int i = 0; i < 6000; ++i) many += "#InstallDir#";
  std::string big(70000, 'Y');
  EXPECT_EQ(ExpandMacros(&big[0], many.c_str(), 70000), 6000u * 12);
  // The terminator at index 65499 shows that the output stops at 65500 bytes although the caller
  // offered 70000.
  EXPECT_EQ(big.find('\0'), 65499u);
  EXPECT_EQ(big.compare(0, 12, "C:\\Apps\\Tool"), 0);
}

std::string Record(fixture::Entry e) {
  fixture::Archive a;
  return a.FileEntryRecord(e);
}

// Builds the record as the archive stores it and resolves it in place, so r must outlive the call.
// The path is left in the shared Wide.targetPath; the returned string is a copy that later calls
// cannot change.
std::string Destination(fixture::Entry e, int* inUse = nullptr) {
  std::string r = Record(e);
  int used = ResolveDestination(reinterpret_cast<const FileEntry*>(r.data()), Wide.targetPath);
  if (inUse) *inUse = used;
  return Wide.targetPath;
}

TEST_F(Paths, DestinationsOfEveryBaseFolder) {
  fixture::Entry e;
  e.target = "sub\\file.txt";
  EXPECT_EQ(Destination(e), "C:\\Apps\\Tool\\sub\\file.txt");
  // The folder may be given with or without its final backslash; the destination is the same.
  lstrcpyA(Wide.installFolder, "C:\\Apps\\Tool");
  EXPECT_EQ(Destination(e), "C:\\Apps\\Tool\\sub\\file.txt");
  e.base = BaseWindows;
  EXPECT_EQ(Destination(e), Windows() + "\\sub\\file.txt");
  e.base = BaseFonts;
  e.target = "font.ttf";
  EXPECT_EQ(Destination(e), Windows() + "\\Fonts\\font.ttf");
  // A System-folder file goes where the system keeps shared files, by its name alone.
  e.base = BaseSystem;
  e.target = "sys\\enginetest.dll";
  // Starts at -1 so that the 0 checked below must come from the call.
  int inUse = -1;
  EXPECT_TRUE(SameText(Destination(e, &inUse).c_str(), (System() + "\\enginetest.dll").c_str()))
      << Wide.targetPath;
  EXPECT_EQ(inUse, 0);
  // A source file lies beside the setup program.
  e.base = BaseInstall;
  e.kind = KindSourceFile;
  e.target = "readme.txt";
  EXPECT_EQ(Destination(e), "E:\\readme.txt");
  // With no folder in the program path, the source file's name stands alone.
  lstrcpyA(Wide.programPath, "setup.exe");
  EXPECT_EQ(Destination(e), "readme.txt");
}

TEST_F(Paths, OverlongNamesAreCutToTheTargetBuffer) {
  fixture::Entry e;
  // The 13-character folder prefix survives and the name is cut, leaving one byte of the buffer
  // for the terminator.
  e.target = std::string(700, 'n');
  std::string d = Destination(e);
  EXPECT_EQ(d.size(), size_t(TargetPathSize - 1));
  EXPECT_EQ(d.compare(0, 13, "C:\\Apps\\Tool\\"), 0);
}

TEST_F(Paths, FileReferencesNameAnEntryOrAreExpanded) {
  fixture::Archive a;
  fixture::Entry win, plain;
  win.base = BaseWindows;
  win.target = "Tool.INI";
  plain.target = "data\\tool.cfg";
  std::string list;
  // A file list is a 32-bit count followed directly by its records.
  fixture::Put32(list, 2);
  list += a.FileEntryRecord(win) + a.FileEntryRecord(plain);
  // The global view is saved because the replacement points into the local list, which is gone
  // after the test.
  FileListView saved = CurrentFiles;
  CurrentFiles = FileListOf(&list[0]);
  // A reference that matches an entry's target, in any case, yields that entry's destination in
  // the entry's own spelling; other text is expanded as macros.
  ResolveFileReference("tool.ini", Wide.targetPath);
  EXPECT_EQ(std::string(Wide.targetPath), Windows() + "\\Tool.INI");
  ResolveFileReference("DATA\\TOOL.CFG", Wide.targetPath);
  EXPECT_EQ(std::string(Wide.targetPath), "C:\\Apps\\Tool\\data\\tool.cfg");
  ResolveFileReference("#Windows#\\other.ini", Wide.targetPath);
  EXPECT_EQ(std::string(Wide.targetPath), Windows() + "\\other.ini");
  CurrentFiles = saved;
}

TEST_F(Paths, CanonicaliseGivesStoredSpelling) {
  std::string base = w32test::ScratchFolder("canon");
  std::string longName = base + "A Long Folder Name";
  ASSERT_TRUE(CreateDirectoryA(longName.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((longName + "\\MyApp").c_str(), nullptr));
  char shortName[MAX_PATH];
  ASSERT_NE(GetShortPathNameA((longName + "\\MyApp").c_str(), shortName, MAX_PATH), 0u);
  // The test means something only if the short name really differs from the long one.
  ASSERT_STRNE(shortName, (longName + "\\MyApp").c_str());
  char path[MAX_PATH];
  lstrcpyA(path, shortName);
  CanonicaliseFolder(path);
  EXPECT_STREQ(path, (longName + "\\MyApp").c_str());
  // Case as stored, a final backslash dropped; the drive is kept as written.
  std::string lower = longName + "\\myapp\\";
  for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  lstrcpyA(path, lower.c_str());
  CanonicaliseFolder(path);
  std::string expect = longName + "\\MyApp";
  // The loop above lowered the drive letter too, and that letter is not corrected.
  expect[0] = 'c';
  EXPECT_STREQ(path, expect.c_str());
  // A missing element leaves the path as it was; so does a bare root.
  lstrcpyA(path, (lower + "gone\\x").c_str());
  CanonicaliseFolder(path);
  EXPECT_STREQ(path, (lower + "gone\\x").c_str());
  lstrcpyA(path, "C:\\");
  CanonicaliseFolder(path);
  EXPECT_STREQ(path, "C:\\");
}

// The default folder of a language as the loader resolves it.
class DefaultFolder : public Paths {
 protected:
  void SetUp() override {
    Paths::SetUp();
    language = Language{};
    language.defaultFolder = "#Windows#\\Default App";
    // Removes what an earlier test or run stored, so each test starts without the key.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\EngineTest");
  }
  static void StoreInRegistry(const std::string& value, DWORD type = REG_SZ) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\EngineTest", &key), 0);
    RegSetValueExA(key, "Folder", 0, type, (const BYTE*)value.c_str(), DWORD(value.size() + 1));
    RegCloseKey(key);
  }
  // Root key number 1 makes the lookup read HKEY_CURRENT_USER, where StoreInRegistry writes.
  void UseRegistry() {
    language.folderRootKey = 1;
    language.folderKeyPath = "Software\\EngineTest";
    language.folderValueName = "Folder";
  }
  std::string Resolve() {
    ResolveDefaultFolder(&language, Wide.installFolder);
    return Wide.installFolder;
  }
  Language language;
};

TEST_F(DefaultFolder, WithoutLocationTheDefaultIsExpanded) {
  EXPECT_EQ(Resolve(), Windows() + "\\Default App");
  language.defaultFolder = nullptr;  // keeps what the previous language left
  lstrcpyA(Wide.installFolder, "C:\\Before");
  EXPECT_EQ(Resolve(), "C:\\Before");
}

TEST_F(DefaultFolder, RegistryFolderIsCutBackAndCanonicalised) {
  std::string base = w32test::ScratchFolder("stored");
  std::string apps = base + "Apps";
  CreateDirectoryA(apps.c_str(), nullptr);
  UseRegistry();
  StoreInRegistry(apps + "\\Gone");
  EXPECT_EQ(Resolve(), apps);  // "\Gone" removed character by character
  char shortBase[MAX_PATH];
  GetShortPathNameA(apps.c_str(), shortBase, MAX_PATH);
  StoreInRegistry(shortBase, REG_EXPAND_SZ);  // the value's type is not looked at
  EXPECT_EQ(Resolve(), apps);
  // Resolving a stored folder also makes it the current folder, in either its long or short
  // spelling.
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  EXPECT_TRUE(SameText(current, apps.c_str()) || SameText(current, shortBase)) << current;
  // A stored folder is not expanded.
  CreateDirectoryA((base + "#Windows#").c_str(), nullptr);
  StoreInRegistry(base + "#Windows#");
  EXPECT_EQ(Resolve(), base + "#Windows#");
  // No beginning of it exists: the default folder is empty.
  StoreInRegistry("Q:\\Nowhere");
  EXPECT_EQ(Resolve(), "");
}

TEST_F(DefaultFolder, MissingOrEmptyRegistryValueFallsBackToTheDefault) {
  UseRegistry();
  EXPECT_EQ(Resolve(), Windows() + "\\Default App");  // no key
  StoreInRegistry("");
  EXPECT_EQ(Resolve(), Windows() + "\\Default App");
  language.folderRootKey = 7;  // names no root key
  StoreInRegistry("C:\\");
  EXPECT_EQ(Resolve(), Windows() + "\\Default App");
}

TEST_F(DefaultFolder, IniLocation) {
  std::string base = w32test::ScratchFolder("ini");
  std::string ini = base + "where.ini";
  // The Language holds plain pointers, so ini must stay alive and unchanged while Resolve is used.
  language.folderIniFile = ini.c_str();
  language.folderIniSection = "Setup";
  language.folderIniKey = "Folder";
  EXPECT_EQ(Resolve(), Windows() + "\\Default App");  // no such file
  std::string stored = base + "sub";
  CreateDirectoryA(stored.c_str(), nullptr);
  // Stored with a final backslash, which the resolved folder no longer has.
  WritePrivateProfileStringA("Setup", "Folder", (stored + "\\").c_str(), ini.c_str());
  EXPECT_EQ(Resolve(), stored);
  // An incomplete INI location is no location.
  language.folderIniKey = nullptr;
  EXPECT_EQ(Resolve(), Windows() + "\\Default App");
}

}  // namespace
