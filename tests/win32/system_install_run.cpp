// Installs the archive of a built setup program without its wizard: the one-file step for
// every entry. tests/e2e/system_install.sh builds the setup, runs this program with
// SW_SETUP_EXE naming it, and checks what the system was told.
#include <gtest/gtest.h>

#include <string>

#include "archive/language.h"
#include "archive/loader.h"
#include "archive/stub.h"
#include "base/run_state.h"
#include "install/install.h"
#include "w32test.h"

// No progress page: the installation runs without hooks, so it shows nothing.

TEST(InstallRun, EveryEntryOfABuiltSetup) {
  char setup[MAX_PATH];
  if (!GetEnvironmentVariableA("SW_SETUP_EXE", setup, MAX_PATH))
    GTEST_SKIP() << "run by tests/e2e/system_install.sh";
  // This program's loader takes the archive at its own stub size: put the built
  // setup's archive there, in a copy beside it.
  std::string built;
  ASSERT_TRUE(w32test::ReadFileBytes(setup, &built));
  size_t marker = built.find("wwgT)H");
  ASSERT_NE(marker, std::string::npos);
  uint32_t stub;
  memcpy(&stub, built.data() + marker + StubSizeOffset, 4);
  ASSERT_LT(stub, built.size());
  std::string copy = std::string(StubSize(), '\0') + built.substr(stub);
  std::string program = std::string(setup) + ".run.exe";
  ASSERT_TRUE(w32test::WriteFileBytes(program, copy.data(), copy.size()));

  ASSERT_TRUE(AllocateRunBuffers());
  OleInitialize(nullptr);
  lstrcpyA(Wide.programPath, program.c_str());
  lstrcpyA(Wide.dataFilePath, program.c_str());
  ASSERT_TRUE(ArchiveLoader());
  ASSERT_EQ(StartInstallation(), 0);
  uint32_t steps = 0;
  StepResult last;
  while ((last = InstallNextFile()) == StepInstalled) ++steps;
  EXPECT_EQ(last, StepFinished);
  EXPECT_EQ(Wide.errorCode, 0) << Wide.errorSubject;
  EXPECT_EQ(steps, CurrentFiles.count);
}
