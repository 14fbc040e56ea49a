#pragma once
// The fixture of the tests that run the one-file step on a program file they write: a
// scratch folder per test, the archive written there, loaded and the installation
// started, and what the tests read back.
#include <gtest/gtest.h>

#include <string>

#include "archive/language.h"
#include "archive/loader.h"
#include "base/run_state.h"
#include "engine_fixture.h"
#include "install/install.h"
#include "unpack/data_reader.h"
#include "w32test.h"

namespace fixture {

class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(AllocateRunBuffers()); }
  void SetUp() override {
    folder =
        w32test::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    app = folder + "App\\";
    archive = Archive{};
    archive.defaultFolder = folder + "App";
    Wide.ntFamily = true;
    Wide.removableMedia = false;
  }
  void TearDown() override {
    CloseData();
    ReleaseArchive();
  }
  void Load() {
    std::string program = folder + "SETUP.EXE";
    ASSERT_TRUE(archive.Write(program));
    lstrcpyA(Wide.programPath, program.c_str());
    ASSERT_TRUE(ArchiveLoader());
    ASSERT_EQ(StartInstallation(), 0);
  }
  // Loads the archive as it is now, again from the start.
  void Reload() {
    TearDown();
    Load();
  }
  static std::string Contents(const std::string& path) {
    std::string s;
    return w32test::ReadFileBytes(path, &s) ? s : "<missing>";
  }
  // How many files match a pattern such as "C:\App\*.$$?".
  static int Matching(const std::string& pattern) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do ++n;
    while (FindNextFileA(h, &found));
    FindClose(h);
    return n;
  }
  std::string folder, app;
  Archive archive;
};

}  // namespace fixture
