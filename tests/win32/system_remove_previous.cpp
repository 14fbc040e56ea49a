// Removing the installations of a setup's other languages before it installs: only a
// registered uninstaller of another language whose list starts with the uninstaller
// entry is started, with /X, and its program file is deleted once it has ended.
#include <gtest/gtest.h>

#include "archive/language.h"
#include "archive/loader.h"
#include "startup/run_state.h"
#include "system/remove_previous.h"
#include "system_fixture.h"
#include "w32test.h"

namespace {

const std::string UninstallKeys = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

TEST(RemovePrevious, StartsOnlyTheRegisteredUninstallersOfOtherLanguages) {
  ASSERT_TRUE(AllocateRunBuffers());
  std::string folder = w32test::ScratchFolder("remove previous");  // a space in every path
  std::string record = folder + "record.txt";
  SetEnvironmentVariableA("SW_RECORD_FILE", record.c_str());  // inherited by the uninstallers
  auto program = [&](const char* name) {
    std::string path = folder + name;
    EXPECT_TRUE(CopyFileA((ProgramFolder() + "system_recorder.exe").c_str(), path.c_str(), FALSE));
    return path;
  };
  struct {
    const char* name;
    bool uninstallerFirst;
    std::string registered;
  } languages[] = {
      {"Sw Current", true, program("current.exe")},    // the language of this run
      {"Sw Other", true, program("other un.exe")},     // removed
      {"Sw Gone", true, folder + "gone.exe"},          // registered, but the file is gone
      {"Sw Plain", false, program("plain.exe")},       // its list starts with another entry
      {"Sw Args", true, program("args.exe") + " /Q"},  // the value is taken whole as the path
      {"", true, ""},                                  // no uninstall name
  };
  std::string lists[6];
  Archive = LoadedArchive{};
  Archive.languageCount = 6;
  for (int i = 0; i < 6; ++i) {
    EntrySpec first("uninstall.exe");
    if (languages[i].uninstallerFirst) first.flags = IsUninstaller;
    lists[i] = MakeFileList({first, EntrySpec("app.txt")});
    Archive.languages[i].fileList = ArchiveBlock{&lists[i][0], uint32_t(lists[i].size())};
    Archive.languages[i].record.uninstallName = languages[i].name;
    if (*languages[i].name)
      SetValue(HKEY_LOCAL_MACHINE, (UninstallKeys + languages[i].name).c_str(), "UninstallString", REG_SZ,
               languages[i].registered);
  }
  CurrentLanguage = 0;

  UninstallOtherLanguages();

  std::string ran;
  EXPECT_TRUE(w32test::ReadFileBytes(record, &ran));
  EXPECT_EQ(ran, "1\n/X\n");  // one run, of one uninstaller, with /X alone
  EXPECT_FALSE(w32test::FileExists(folder + "other un.exe"));
  for (const char* kept : {"current.exe", "plain.exe", "args.exe"})
    EXPECT_TRUE(w32test::FileExists(folder + kept)) << kept;

  Archive = LoadedArchive{};
  CurrentLanguage = -1;
}

}  // namespace
