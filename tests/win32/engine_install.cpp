// rig-options: --small-drive 1m
// The one-file step under Wine, on program files written by the test and loaded by the
// archive loader: every entry kind and role, temporary names, damaged data, version and
// language questions answered by the robot, the uninstaller entry, a failure in the
// middle of a list, and a real 1 MiB drive (D:) that fills up during an install.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "archive/language.h"
#include "archive/loader.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "engine_fixture.h"
#include "install/install.h"
#include "install/replace.h"
#include "install_fixture.h"
#include "unpack/data_reader.h"
#include "w32test.h"
#include "win32/system_folders.h"

using fixture::Answerer;
using fixture::Entry;

namespace {

class Install : public fixture::InstallTest {
 protected:
  static void SetUpTestSuite() {
    InstallTest::SetUpTestSuite();
    OleInitialize(nullptr);  // as the start-up does: shortcuts are COM objects
  }
  void SetUp() override {
    InstallTest::SetUp();
    Wide.readmeEntry = Wide.runProgramEntry = Wide.screenSaverEntry = nullptr;
    RestartNeeded = false;
  }
  // Runs the step until it stops installing; the number of entries installed. `last`
  // keeps how it stopped.
  int Run() {
    int handled = 0;
    while ((last = InstallNextFile()) == StepInstalled) ++handled;
    return handled;
  }
  StepResult last = StepInstalled;
  FileEntry* At(uint32_t i) { return EntryAt(CurrentFiles, i); }
  // Temporary files (*.$$?) left in a folder.
  static int Temporaries(const std::string& in) { return Matching(in + "*.$$?"); }
  static Entry File(const std::string& target, const std::string& contents) {
    Entry e;
    e.target = target;
    e.contents = contents;
    return e;
  }
};

TEST_F(Install, EveryKindAndRole) {
  Entry readme = File("readme.txt", "");
  readme.kind = KindSourceFile;
  readme.role = RoleReadme;
  Entry folderEntry = File("empty\\inner\\", "");
  folderEntry.kind = KindFolder;
  Entry program = File("bin\\tool.exe", fixture::Pattern(70000, 1));  // two stored blocks
  program.role = RoleRunProgram;
  program.desktopName = "Engine Tool";
  Entry saver = File("show.scr", "saver");
  saver.post = PostScreenSaver;
  saver.kind = KindKeptFile;
  Entry empty = File("empty.txt", "");
  Entry timed = File("timed.dat", "times");
  timed.flags = HasFileTimes;
  timed.creation = {0x11111100u, 0x01B00000u};
  timed.access = {0x22222200u, 0x01C00000u};
  timed.write = {0x33333300u, 0x01C10000u};
  archive.entries = {readme, folderEntry, program, saver, empty, timed};
  Load();
  EXPECT_EQ(Run(), 6);
  EXPECT_EQ(last, StepFinished);
  EXPECT_EQ(Wide.errorCode, 0);
  // A source file is only remembered; a folder entry makes its folders.
  EXPECT_FALSE(w32test::FileExists(app + "readme.txt"));
  EXPECT_EQ(Wide.readmeEntry, At(0));
  EXPECT_TRUE(GetFileAttributesA((app + "empty\\inner").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(Contents(app + "bin\\tool.exe") == fixture::Pattern(70000, 1));
  EXPECT_EQ(Wide.runProgramEntry, At(2));
  EXPECT_EQ(Wide.screenSaverEntry, At(3));
  EXPECT_EQ(Contents(app + "show.scr"), "saver");
  EXPECT_EQ(Contents(app + "empty.txt"), "");
  // New files are StatusNew; the rest stay 0.
  EXPECT_EQ(At(0)->installStatus, 0);
  EXPECT_EQ(At(1)->installStatus, 0);
  EXPECT_EQ(At(2)->installStatus, StatusNew);
  EXPECT_EQ(At(3)->installStatus, StatusNew);
  // The file times of the entry, the desktop shortcut, nothing temporary left over.
  HANDLE h = CreateFileA((app + "timed.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  FILETIME c, a, w;
  ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
  CloseHandle(h);
  EXPECT_EQ(w.dwHighDateTime, 0x01C10000u);
  EXPECT_EQ(w.dwLowDateTime, 0x33333300u);
  char desktop[MAX_PATH];
  ASSERT_TRUE(SpecialFolder(CSIDL_DESKTOP, desktop));
  EXPECT_TRUE(w32test::FileExists(std::string(desktop) + "\\Engine Tool.lnk"));
  EXPECT_EQ(Temporaries(app) + Temporaries(app + "bin\\"), 0);
  // A finished list is finished: no more entries are taken.
  EXPECT_EQ(InstallNextFile(), StepFinished);
}

TEST_F(Install, ReplacingExistingFilesAndTemporaryNames) {
  archive.entries = {File("prog.exe", "new program"), File("README", "new readme")};
  CreateDirectoryA(app.c_str(), nullptr);
  // The same bytes are written again when the file is not in use.
  w32test::WriteFileBytes(app + "prog.exe", "old", 3);
  // Taken temporary names are passed over and left as they are.
  w32test::WriteFileBytes(app + "prog.$$A", "keep A", 6);
  w32test::WriteFileBytes(app + "prog.$$B", "keep B", 6);
  w32test::WriteFileBytes(app + "README.$$A", "keep", 4);
  Load();
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Contents(app + "prog.exe"), "new program");
  EXPECT_EQ(Contents(app + "README"), "new readme");
  EXPECT_EQ(Contents(app + "prog.$$A"), "keep A");
  EXPECT_EQ(Contents(app + "prog.$$B"), "keep B");
  EXPECT_EQ(Contents(app + "README.$$A"), "keep");
  EXPECT_FALSE(w32test::FileExists(app + "prog.$$C"));
  EXPECT_EQ(At(0)->installStatus, StatusPlaced);
  EXPECT_EQ(At(1)->installStatus, StatusNew);
}

// A new file takes its name as a move by name gives it, on both families (the NT family
// renames the open temporary file): a trailing dot or space is no part of the name, "."
// and ".." steps are resolved, and no temporary file is left.
TEST_F(Install, NewFilesTakeTheNamesTheSystemMakesOfTheirPaths) {
  for (bool nt : {true, false}) {
    SCOPED_TRACE(nt ? "NT family" : "9x family");
    TearDown();
    SetUp();
    Wide.ntFamily = nt;
    archive.entries = {File("dotted.", "1"), File("spaced ", "2"), File("sub\\..\\up.txt", "3"),
                       File(".\\here.txt", "4")};
    Load();
    EXPECT_EQ(Run(), 4) << Wide.errorCode << " " << Wide.errorSubject;
    EXPECT_EQ(Contents(app + "dotted"), "1");
    EXPECT_EQ(Contents(app + "spaced"), "2");
    EXPECT_EQ(Contents(app + "up.txt"), "3");
    EXPECT_EQ(Contents(app + "here.txt"), "4");
    EXPECT_EQ(Matching(app + "*"), 2 + 4);  // ".", "..", the files (and no folder "sub")
    EXPECT_EQ(Temporaries(app), 0);
  }
  Wide.ntFamily = true;
}

TEST_F(Install, DamagedDataLeavesTheDestinationAsItWas) {
  Entry bad = File("data.bin", fixture::Pattern(5000, 2));
  bad.damaged = true;
  archive.entries = {bad};
  CreateDirectoryA(app.c_str(), nullptr);
  w32test::WriteFileBytes(app + "data.bin", "previous", 8);
  Load();
  EXPECT_EQ(InstallNextFile(), StepFailed);
  EXPECT_EQ(Wide.errorCode, ErrorChecksum);
  EXPECT_EQ(std::string(Wide.errorSubject), app + "data.bin");
  EXPECT_EQ(Contents(app + "data.bin"), "previous");
  EXPECT_EQ(Temporaries(app), 0);
}

TEST_F(Install, AFailureOnTheThirdOfFiveEntriesStopsThere) {
  for (int i = 0; i < 5; ++i)
    archive.entries.push_back(File("f" + std::to_string(i), fixture::Pattern(3000, i)));
  archive.entries[2].damaged = true;
  Load();
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(last, StepFailed);
  EXPECT_EQ(Wide.errorCode, ErrorChecksum);
  EXPECT_TRUE(Contents(app + "f0") == fixture::Pattern(3000, 0));
  EXPECT_TRUE(Contents(app + "f1") == fixture::Pattern(3000, 1));
  EXPECT_FALSE(w32test::FileExists(app + "f2"));
  EXPECT_FALSE(w32test::FileExists(app + "f3"));
  EXPECT_EQ(Temporaries(app), 0);
}

TEST_F(Install, AStreamIntoAMissingVolumeIsAReadError) {
  archive.entries = {File("a", fixture::Pattern(3000, 3)), File("b", fixture::Pattern(3000, 4))};
  archive.volumeStarts = {4000};  // b's stream begins in the program file, ends in .D01
  Load();
  DeleteFileA((folder + "SETUP.D01").c_str());
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Wide.errorCode, ErrorReadData);
  EXPECT_EQ(std::string(Wide.errorSubject), folder + "SETUP.D01");
  EXPECT_FALSE(w32test::FileExists(app + "b"));
  EXPECT_EQ(Temporaries(app), 0);
}

TEST_F(Install, TheUninstallerIsItsImageAndItsData) {
  archive.uninstallerImage = "MZ-uninstaller-image";
  Entry u = File("uninst.exe", "log space");
  u.flags = IsUninstaller;
  u.ownChecksum = true;  // not checked: its file is the image and the data
  u.checksum = 12345;
  archive.entries = {u};
  // Also when the run created levels above the install folder: nothing is put between.
  for (uint8_t levels : {0, 3}) {
    Wide.createdLevels = levels;
    Reload();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Contents(app + "uninst.exe"), "MZ-uninstaller-imagelog space") << int(levels);
    EXPECT_EQ(std::string(Wide.uninstallerPath), app + "uninst.exe");
    EXPECT_EQ(At(0)->installStatus, 0);  // never in its own log
  }
  Wide.createdLevels = 0;
}

// With digests, a file whose bytes have the stored checksum but not the digest the program
// file records is refused as damaged data before it replaces anything: a file, and the
// uninstaller (its image and data, with the levels this run created between them). Files
// the program file vouches for install as before.
TEST_F(Install, FilesTheProgramFileDoesNotVouchForAreRefused) {
  Entry u = File("uninst.exe", "log space");
  u.flags = IsUninstaller;
  struct Case {
    const char* name;
    int forged;  // the entry whose bytes differ from what the digest vouches for; -1: none
    DWORD createdLevels;
  } cases[] = {{"all vouched for", -1, 0},
               {"all vouched for, levels between the uninstaller's parts", -1, 3},
               {"a file", 1, 0},
               {"the uninstaller", 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    CreateDirectoryA(app.c_str(), nullptr);
    DeleteFileA((app + "uninst.exe").c_str());
    w32test::WriteFileBytes(app + "data.bin", "previous", 8);
    archive.uninstallerImage = "MZ-uninstaller-image";
    archive.digests = true;
    archive.entries = {u, File("data.bin", fixture::Pattern(5000, 2)), File("last", "last")};
    if (c.forged >= 0) archive.entries[size_t(c.forged)].vouched = "other bytes";
    Wide.createdLevels = c.createdLevels;
    Load();
    int installed = Run();
    Wide.createdLevels = 0;
    if (c.forged < 0) {
      EXPECT_EQ(installed, 3);
      EXPECT_EQ(Wide.errorCode, 0);
      EXPECT_TRUE(Contents(app + "data.bin") == fixture::Pattern(5000, 2));
      continue;
    }
    EXPECT_EQ(installed, c.forged);
    EXPECT_EQ(last, StepFailed);
    EXPECT_EQ(Wide.errorCode, ErrorChecksum);
    std::string target = app + archive.entries[size_t(c.forged)].target;
    EXPECT_EQ(std::string(Wide.errorSubject), target);
    EXPECT_FALSE(c.forged == 0 && w32test::FileExists(target));
    EXPECT_EQ(Contents(app + "data.bin"), "previous");
    EXPECT_EQ(Temporaries(app), 0);
  }
}

// A patch entry whose instruction record claims more bytes than the data holds fails as
// a read of the data, and leaves the file in place; rebuilding by patches is tested in
// patch_apply.cpp.
TEST_F(Install, DamagedPatchEntriesFailBeforeReplacingAnything) {
  archive.entries = {File("base.dat", "base")};
  Entry patch = File("base.dat", "patched");
  patch.flags = IsPatch;
  patch.stream = std::string("\0\xE8\x03", 3) + "short";  // 1000 bytes, not packed, 5 there
  archive.entries.push_back(patch);
  Load();
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(last, StepFailed);
  EXPECT_EQ(Wide.errorCode, ErrorReadData);
  EXPECT_EQ(std::string(Wide.errorSubject), folder + "SETUP.D01");  // looked for in vain
  EXPECT_EQ(Contents(app + "base.dat"), "base");
  EXPECT_EQ(Temporaries(app), 0);
}

// The version resource of a real library of the system.
struct Version {
  uint32_t ms = 0, ls = 0;
  uint16_t language = 0;
};
bool VersionOf(const std::string& path, Version* v) {
  DWORD handle;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (!size) return false;
  std::string info(size, '\0');
  if (!GetFileVersionInfoA(path.c_str(), 0, size, &info[0])) return false;
  VS_FIXEDFILEINFO* fixed;
  UINT n;
  WORD* translation;
  if (!VerQueryValueA(&info[0], "\\", (void**)&fixed, &n)) return false;
  if (!VerQueryValueA(&info[0], "\\VarFileInfo\\Translation", (void**)&translation, &n))
    return false;
  v->ms = fixed->dwFileVersionMS, v->ls = fixed->dwFileVersionLS, v->language = *translation;
  return true;
}

// Installing lib.dll over a copy of a system library that carries a version resource:
// whether the user is asked, and whether the file is written, for each kind of check.
class Versions : public Install {
 protected:
  void SetUp() override {
    Install::SetUp();
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    library = std::string(system) + "\\comctl32.dll";
    ASSERT_TRUE(VersionOf(library, &existing)) << "no version resource in " << library;
    ASSERT_TRUE(w32test::ReadFileBytes(library, &original));
    CreateDirectoryA(app.c_str(), nullptr);
  }
  Entry Checked(uint32_t ms, uint32_t ls, uint8_t flags, uint16_t language) {
    Entry e = File("lib.dll", "replacement");
    e.flags = flags;
    e.versionMS = ms, e.versionLS = ls, e.versionLanguage = language;
    return e;
  }
  std::string library, original;
  Version existing;
};

TEST_F(Versions, TheQuestionsAndWhatTheAnswersKeep) {
  const Version& v = existing;
  // The entry older than the file in place by its low word, equal, and newer.
  const uint32_t olderMs = v.ls ? v.ms : v.ms - 1, olderLs = v.ls ? v.ls - 1 : 0xFFFFFFFFu;
  const uint16_t otherLanguage = uint16_t(v.language ^ 0x0003);
  struct Case {
    const char* name;
    Entry entry;
    bool questionText;  // text (6, 29) present
    const char* box;    // the question asked, or "" for none
    const char* answer;
    bool written;
  } cases[] = {
      {"older, No", Checked(olderMs, olderLs, CheckVersion, v.language), true, "text6.29", "No",
       false},
      {"older, Yes", Checked(olderMs, olderLs, CheckVersion, v.language), true, "text6.29", "Yes",
       true},
      {"equal", Checked(v.ms, v.ls, CheckVersion, v.language), true, "", "", true},
      {"newer", Checked(v.ms + 1, 0, CheckVersion, v.language), true, "", "", true},
      {"older, no question text", Checked(0, 0, CheckVersion, v.language), false, "", "", false},
      {"other language, No", Checked(v.ms + 1, 0, CheckLanguage, otherLanguage), true, "text6.30",
       "No", false},
      {"other language, Yes", Checked(v.ms + 1, 0, CheckLanguage, otherLanguage), true, "text6.30",
       "Yes", true},
      {"same language", Checked(v.ms + 1, 0, CheckLanguage, v.language), true, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    CopyFileA(library.c_str(), (app + "lib.dll").c_str(), FALSE);
    archive.texts6[29] = c.questionText ? "text6.29 %s" : "";
    archive.entries = {c.entry};
    Answerer robot;
    if (*c.box)
      robot.steps = {{c.box, c.answer}};
    else
      robot.steps = {{"", "", nullptr, 1500}};
    robot.Start();
    Load();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(robot.Finish(), "");
    if (*c.box) {
      ASSERT_EQ(robot.seen.size(), 1u);
      EXPECT_NE(robot.seen[0].find(app + "lib.dll"), std::string::npos);  // the path in "%s"
    }
    EXPECT_EQ(Temporaries(app), 0);
    if (c.written) {
      EXPECT_EQ(Contents(app + "lib.dll"), "replacement");
      EXPECT_EQ(At(0)->installStatus, StatusPlaced);
    } else {
      EXPECT_TRUE(Contents(app + "lib.dll") == original);
      EXPECT_EQ(At(0)->installStatus, 0);  // kept: not entered in the log
    }
  }
}

DWORD SharedCount(const std::string& path) {
  HKEY key;
  DWORD n = 0, size = sizeof n;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
                    0, KEY_READ, &key))
    return 0;
  if (RegQueryValueExA(key, path.c_str(), nullptr, nullptr, (BYTE*)&n, &size)) n = 0;
  RegCloseKey(key);
  return n;
}

// The name under which the Fonts key lists `file`, or "".
std::string RegisteredFont(const std::string& file) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts", 0,
                    KEY_READ, &key))
    return "";
  std::string found;
  for (DWORD i = 0;; ++i) {
    char name[512], data[512];
    DWORD nameSize = sizeof name, dataSize = sizeof data - 1;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr, (BYTE*)data, &dataSize)) break;
    data[dataSize] = 0;
    if (SameText(data, file.c_str())) found = name;
  }
  RegCloseKey(key);
  return found;
}

TEST_F(Install, SharedCountsFontsAndDesktopShortcutsOfTheSystem) {
  char fonts[MAX_PATH], desktop[MAX_PATH];
  ASSERT_TRUE(SpecialFolder(CSIDL_FONTS, fonts));
  ASSERT_TRUE(SpecialFolder(CSIDL_DESKTOP, desktop));
  std::string font;
  ASSERT_TRUE(w32test::ReadFileBytes(std::string(fonts) + "\\courier.ttf", &font));
  Entry shared = File("enginetest\\shared.dll", "shared");
  shared.base = BaseWindows;
  shared.shared = 1;
  Entry local = File("local.dll", "local");  // install-folder files are never counted
  local.shared = 1;
  Entry ttf = File("enginetest.ttf", font);
  ttf.base = BaseFonts;
  Entry tool = File("tool.exe", "tool");
  tool.desktopName = "Engine Shortcut";
  tool.desktopArgs = "/x";
  archive.entries = {shared, local, ttf, tool};
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  std::string sharedPath = std::string(windows) + "\\enginetest\\shared.dll";
  Load();
  EXPECT_EQ(Run(), 4);
  EXPECT_EQ(SharedCount(sharedPath), 1u);
  EXPECT_EQ(SharedCount(app + "local.dll"), 0u);
  EXPECT_NE(RegisteredFont("enginetest.ttf"), "");
  // The desktop shortcut points at the installed file, with its arguments.
  IShellLinkA* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             (void**)&link),
            S_OK);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, (void**)&file), S_OK);
  std::string lnk = std::string(desktop) + "\\Engine Shortcut.lnk";
  std::wstring wide(lnk.begin(), lnk.end());
  ASSERT_EQ(file->Load(wide.c_str(), STGM_READ), S_OK);
  char target[MAX_PATH] = "", args[MAX_PATH] = "";
  link->GetPath(target, MAX_PATH, nullptr, 0);
  link->GetArguments(args, MAX_PATH);
  EXPECT_TRUE(SameText(target, (app + "tool.exe").c_str())) << target;
  EXPECT_STREQ(args, "/x");
  file->Release();
  link->Release();
  // A second installation counts the shared file again.
  Reload();
  EXPECT_EQ(Run(), 4);
  EXPECT_EQ(SharedCount(sharedPath), 2u);
}

bool SmallDrive() { return getenv("SW_SMALL_DRIVE") != nullptr; }

TEST_F(Install, AFullDriveNeverLeavesAHalfWrittenFile) {
  if (!SmallDrive())
    GTEST_SKIP() << "no small drive D: (the rig mounts one only when started as root)";
  // 600 KB fit on the 1 MiB drive; the second file does not.
  archive.defaultFolder = "D:\\App";
  archive.entries = {File("first.bin", fixture::Pattern(600 * 1024, 5)),
                     File("second.bin", fixture::Pattern(600 * 1024, 6))};
  CreateDirectoryA("D:\\App", nullptr);
  w32test::WriteFileBytes("D:\\App\\second.bin", "previous", 8);
  Load();
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(Wide.errorCode == ErrorDiskFull || Wide.errorCode == ErrorWriteFile)
      << Wide.errorCode;
  EXPECT_EQ(std::string(Wide.errorSubject), "D:\\App\\second.$$A");
  EXPECT_EQ(Contents("D:\\App\\second.bin"), "previous");
  EXPECT_EQ(Temporaries("D:\\App\\"), 0);
  EXPECT_TRUE(Contents("D:\\App\\first.bin") == fixture::Pattern(600 * 1024, 5));
}

}  // namespace
