// Files in use under Wine: destinations held open by another process (engine_holder.exe)
// with the Retry / Abort / Ignore question answered by the robot, read-only destinations,
// Windows, System and Fonts files replaced at the next restart through the system's
// pending-rename list (NT family) or WININIT.INI (9x family).
#include <gtest/gtest.h>
#include <shlobj.h>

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
#include "unpack/data_reader.h"
#include "w32test.h"
#include "win32/system_folders.h"

using fixture::Answerer;
using fixture::Entry;

namespace {

std::string Windows() {
  char w[MAX_PATH];
  GetWindowsDirectoryA(w, MAX_PATH);
  return w;
}

class InUse : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(AllocateRunBuffers());
    OleInitialize(nullptr);
  }
  void SetUp() override {
    folder =
        w32test::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    app = folder + "App\\";
    CreateDirectoryA(app.c_str(), nullptr);
    archive = fixture::Archive{};
    archive.defaultFolder = folder + "App";
    Wide.ntFamily = true;
    RestartNeeded = false;
  }
  void TearDown() override {
    holder.Release();
    CloseData();
    ReleaseArchive();
  }
  // Installs one entry whose destination `path` holds `old` (held open when `hold`).
  StepResult InstallOver(Entry e, const std::string& path, const std::string& old,
                         const char* hold = "share0") {
    w32test::WriteFileBytes(path, old.data(), old.size());
    if (hold) {
      EXPECT_TRUE(holder.Hold(path, hold));
    }
    archive.entries = {e};
    std::string program = folder + "SETUP.EXE";
    EXPECT_TRUE(archive.Write(program));
    lstrcpyA(Wide.programPath, program.c_str());
    EXPECT_TRUE(ArchiveLoader());
    EXPECT_EQ(StartInstallation(), 0);
    return InstallNextFile();
  }
  std::string Contents(const std::string& path) {
    std::string s;
    return w32test::ReadFileBytes(path, &s) ? s : "<missing>";
  }
  static Entry File(const std::string& target, const std::string& contents,
                    uint8_t base = BaseInstall) {
    Entry e;
    e.target = target;
    e.contents = contents;
    e.base = base;
    return e;
  }
  FileEntry* Entry0() { return CurrentFiles.first; }
  std::string folder, app;
  fixture::Archive archive;
  fixture::Holder holder;
};

TEST_F(InUse, IgnoreKeepsTheOldFileAndGoesOn) {
  Answerer robot;
  robot.steps = {{"text6.22", "Retry"},  // still held: asked again
                 {"text6.22", "Ignore"}};
  // The robot has to be running before InstallOver, which does not return until the question has
  // been answered.
  robot.Start();
  EXPECT_EQ(InstallOver(File("held.dat", "new"), app + "held.dat", "old"), StepInstalled);
  EXPECT_EQ(robot.Finish(), "");
  ASSERT_EQ(robot.seen.size(), 2u);
  // The question must name the full destination path, so the user can tell which program to close.
  EXPECT_NE(robot.seen[0].find(app + "held.dat"), std::string::npos);
  // Ignore is no error: the step reports success and the entry gets the same status as a file
  // really replaced. Only the contents show that the old file stayed.
  EXPECT_EQ(Wide.errorCode, 0);
  EXPECT_EQ(Entry0()->installStatus, StatusPlaced);  // counts as placed
  holder.Release();
  EXPECT_EQ(Contents(app + "held.dat"), "old");
  EXPECT_FALSE(w32test::FileExists(app + "held.$$A"));
}

TEST_F(InUse, AbortStopsTheInstallation) {
  Answerer robot;
  robot.steps = {{"text6.22", "Abort"}};
  robot.Start();
  EXPECT_EQ(InstallOver(File("held.dat", "new"), app + "held.dat", "old"), StepFailed);
  EXPECT_EQ(robot.Finish(), "");
  // Unlike Ignore, Abort leaves a code and the full path in the run state, and the entry is marked
  // failed. The temporary held.$$A is gone in both cases.
  EXPECT_EQ(Wide.errorCode, ErrorFileInUse);
  EXPECT_EQ(std::string(Wide.errorSubject), app + "held.dat");
  EXPECT_EQ(Entry0()->installStatus, StatusFailed);
  holder.Release();
  EXPECT_EQ(Contents(app + "held.dat"), "old");
  EXPECT_FALSE(w32test::FileExists(app + "held.$$A"));
}

TEST_F(InUse, RetryAfterTheProgramLetGoReplacesTheFile) {
  Answerer robot;
  // The action lets the file go as part of this step, so the next attempt succeeds. Were the file
  // still held, a second question would come up with no step left to answer it.
  robot.steps = {{"text6.22", "Retry", [&] { holder.Release(); }}};
  robot.Start();
  EXPECT_EQ(InstallOver(File("held.dat", "new"), app + "held.dat", "old"), StepInstalled);
  EXPECT_EQ(robot.Finish(), "");
  EXPECT_EQ(Contents(app + "held.dat"), "new");
  EXPECT_EQ(Entry0()->installStatus, StatusPlaced);
}

TEST_F(InUse, AnIdenticalFileInUseIsLeftWithoutAQuestion) {
  // Held the way a running program holds its files: readable, not removable.
  Answerer none;
  none.steps = {{"", "", nullptr, 1500}};
  none.Start();
  EXPECT_EQ(InstallOver(File("same.dat", "same bytes"), app + "same.dat", "same bytes", "read"),
            StepInstalled);
  EXPECT_EQ(none.Finish(), "");
  EXPECT_EQ(Entry0()->installStatus, StatusPlaced);
  EXPECT_FALSE(w32test::FileExists(app + "same.$$A"));
}

TEST_F(InUse, AReadOnlyDestinationIsReplacedAndStaysReadOnly) {
  std::string path = app + "ro.txt";
  w32test::WriteFileBytes(path, "old", 3);
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
  // Null means no holder, so the attribute is the only obstacle. InstallOver writes the same "old"
  // again, so the starting contents are the same whether or not the read-only file accepts that
  // write.
  EXPECT_EQ(InstallOver(File("ro.txt", "new"), path, "old", nullptr), StepInstalled);
  EXPECT_EQ(Contents(path), "new");
  EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Entry0()->installStatus, StatusPlaced);
  // Windows refuses to delete a read-only file, so the attribute is cleared to let a later run
  // empty the scratch folder.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The pending renames of the NT family: pairs of source and target ("!" = replace).
std::vector<std::string> PendingRenames() {
  HKEY key;
  std::vector<std::string> out;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_READ, &key))
    return out;
  DWORD size = 0;
  RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size);
  std::string value(size, '\0');
  if (size && !RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                                (BYTE*)&value[0], &size)) {
    for (size_t at = 0; at < value.size();) {
      size_t end = value.find('\0', at);
      if (end == std::string::npos) end = value.size();
      out.push_back(value.substr(at, end - at));
      at = end + 1;
    }
  }
  RegCloseKey(key);
  return out;
}

bool Pending(const std::string& source, const std::string& target) {
  std::vector<std::string> p = PendingRenames();
  for (size_t i = 0; i + 1 < p.size(); ++i)
    if (SameText(p[i].c_str(), ("\\??\\" + source).c_str()) &&
        SameText(p[i + 1].c_str(), (target.empty() ? "" : "!\\??\\" + target).c_str()))
      return true;
  return false;
}

TEST_F(InUse, AWindowsFileInUseIsReplacedAtTheNextRestart) {
  std::string dir = Windows() + "\\enginetest";
  CreateDirectoryA(dir.c_str(), nullptr);
  Answerer none;
  none.steps = {{"", "", nullptr, 1500}};
  none.Start();
  EXPECT_EQ(
      InstallOver(File("enginetest\\held.dll", "new", BaseWindows), dir + "\\held.dll", "old"),
      StepInstalled);
  EXPECT_EQ(none.Finish(), "");
  EXPECT_TRUE(RestartNeeded);
  EXPECT_EQ(Entry0()->installStatus, StatusPlaced);
  // The verified new file waits beside the old one for the restart.
  EXPECT_EQ(Contents(dir + "\\held.$$A"), "new");
  EXPECT_TRUE(Pending(dir + "\\held.$$A", dir + "\\held.dll"));
  holder.Release();
  EXPECT_EQ(Contents(dir + "\\held.dll"), "old");
}

TEST_F(InUse, ASystemFileInUseIsReplacedAtTheNextRestart) {
  // Wine's VerFindFileA never reports a shared file in use, so the file is found busy
  // only when it cannot be removed; it is then scheduled like a Windows-folder file.
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  std::string path = std::string(system) + "\\enginetest.dll";
  Answerer none;
  none.steps = {{"", "", nullptr, 1500}};
  none.Start();
  EXPECT_EQ(InstallOver(File("lib\\enginetest.dll", "new", BaseSystem), path, "old"),
            StepInstalled);
  EXPECT_EQ(none.Finish(), "");
  EXPECT_TRUE(RestartNeeded);
  EXPECT_TRUE(Pending(std::string(system) + "\\enginetest.$$A", path));
  holder.Release();
  EXPECT_EQ(Contents(path), "old");
}

TEST_F(InUse, AFontInUseStaysWithoutAQuestion) {
  char fonts[MAX_PATH];
  ASSERT_TRUE(SpecialFolder(CSIDL_FONTS, fonts));
  std::string path = std::string(fonts) + "\\enginetest.ttf";
  Answerer none;
  none.steps = {{"", "", nullptr, 1500}};
  none.Start();
  EXPECT_EQ(InstallOver(File("enginetest.ttf", "new font", BaseFonts), path, "old font"),
            StepInstalled);
  EXPECT_EQ(none.Finish(), "");
  EXPECT_EQ(Entry0()->installStatus, StatusPlaced);
  EXPECT_FALSE(RestartNeeded);
  EXPECT_FALSE(w32test::FileExists(std::string(fonts) + "\\enginetest.$$A"));
  holder.Release();
  EXPECT_EQ(Contents(path), "old font");
}

TEST_F(InUse, DeletionsAtTheNextRestartOnTheNtFamily) {
  std::string doomed = folder + "doomed.tmp";
  w32test::WriteFileBytes(doomed, "x", 1);
  // ScheduleReplace takes the target first and the new file second, the reverse of Pending. A null
  // target means that the second file is to be deleted.
  ScheduleReplace(nullptr, doomed.c_str());
  EXPECT_TRUE(Pending(doomed, ""));
}

// WININIT.INI of the Windows folder, as lines.
std::vector<std::string> WininitLines() {
  std::string text;
  std::vector<std::string> lines;
  if (!w32test::ReadFileBytes(Windows() + "\\WININIT.INI", &text)) return lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Lines are cut at the line feed, so a CR LF file leaves a carriage return at the end of each.
    // It goes first, so that a blank line counts as empty and is dropped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Windows can shorten only a path that exists; otherwise the long path comes back unchanged. Call
// it while the file is still there.
std::string Short(const std::string& path) {
  char s[MAX_PATH];
  return GetShortPathNameA(path.c_str(), s, MAX_PATH) ? s : path;
}

TEST_F(InUse, TheNineXFamilyUsesWininit) {
  Wide.ntFamily = false;
  // The test compares the whole file, so entries left by an earlier run would break it.
  DeleteFileA((Windows() + "\\WININIT.INI").c_str());
  std::string dir = Windows() + "\\enginetest";
  CreateDirectoryA(dir.c_str(), nullptr);
  EXPECT_EQ(InstallOver(File("enginetest\\a long library name.dll", "new", BaseWindows),
                        dir + "\\a long library name.dll", "old"),
            StepInstalled);
  EXPECT_TRUE(RestartNeeded);
  // Both files exist at this point, the old one still held and the new one waiting beside it, so
  // both have short names to ask for.
  std::string target = Short(dir + "\\a long library name.dll");
  std::string source = Short(dir + "\\a long library name.$$A");
  EXPECT_NE(target, dir + "\\a long library name.dll");  // short names, as the system gives them
  // Two deletions stand side by side, each under the key NUL.
  std::string first = folder + "first.tmp", second = folder + "second.tmp";
  w32test::WriteFileBytes(first, "1", 1);
  w32test::WriteFileBytes(second, "2", 1);
  ScheduleReplace(nullptr, first.c_str());
  ScheduleReplace(nullptr, second.c_str());
  std::vector<std::string> expected = {"[Rename]", target + "=" + source, "NUL=" + Short(first),
                                       "NUL=" + Short(second)};
  EXPECT_EQ(WininitLines(), expected);
  // A later rename of the same target replaces its line.
  ScheduleReplace(target.c_str(), Short(first).c_str());
  expected[1] = target + "=" + Short(first);
  EXPECT_EQ(WininitLines(), expected);
}

}  // namespace
