// The uninstaller a setup leaves, byte for byte, after the one-file step and the
// after-install step. For a setup of the first format (no chunk of this project's) it is
// the first format's file whatever the run did: the program image, the entry's own data,
// and over the data's last 8 bytes the installed items, the uninstall key and the end
// marker; a run that failed or was cancelled leaves the image and the data alone. The
// expected bytes are laid out here by hand, as that format describes them, not by the
// log's own encoders. Only a setup of this format gets the log's further chunks, the
// levels above the install folder among them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/language.h"
#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "engine_fixture.h"
#include "install/install.h"
#include "install_fixture.h"
#include "system/after_install.h"
#include "system_fixture.h"
#include "unpack/data_reader.h"
#include "w32test.h"

using fixture::Entry;
using fixture::Put16;
using fixture::Put32;

namespace {

const std::string Key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fixture";
const std::string Image = "MZ" + fixture::Pattern(2000, 7);
const std::string OwnData = "own data, then 8 spare";  // its last 8 bytes give way to the log

std::string Counted(const std::string& text) {
  std::string s;
  Put16(s, uint32_t(text.size()));
  return s + text;
}

std::string Header(uint16_t id, uint32_t length) {
  std::string s;
  Put16(s, id), Put16(s, 0), Put32(s, length);
  return s;
}

// The first format's log of the items that follow (folder, name, flags each).
std::string FirstFormatLog(const std::vector<std::vector<std::string>>& items) {
  std::string records;
  for (const auto& i : items) records += Counted(i[0]) + Counted(i[1]) + i[2];
  std::string log = Header(0x1235, uint32_t(4 + records.size()));
  Put32(log, uint32_t(items.size()));
  log += records;
  std::string key;
  Put32(key, 0x80000002u);
  key += Counted(Key);
  return log + Header(0x1238, uint32_t(key.size())) + key + Header(0x7F7F, 0);
}

class UninstallerFile : public fixture::InstallTest {
 protected:
  // Installs the archive's entries and runs the after-install step, as the progress page
  // does; what the after-install step returned.
  int InstallAll(uint8_t createdLevels, bool volumeMissing = false) {
    Load();
    if (volumeMissing) DeleteFileA((folder + "SETUP.D01").c_str());
    Wide.createdLevels = createdLevels;
    while (InstallNextFile() == StepInstalled) {
    }
    int outcome = AfterInstall();
    Wide.createdLevels = 0;
    return outcome;
  }
  void SetUp() override {
    InstallTest::SetUp();
    archive.uninstallerImage = Image;
    Entry u;
    u.target = "uninstall.exe";
    u.flags = IsUninstaller;
    u.contents = OwnData;
    archive.entries.push_back(u);
    for (const char* name : {"app.txt", "doc\\readme.txt"}) {
      Entry e;
      e.target = name;
      e.contents = std::string("contents of ") + name;
      archive.entries.push_back(e);
    }
    Entry logs;
    logs.target = "logs\\";
    logs.kind = KindFolder;
    archive.entries.push_back(logs);
  }
  std::string Uninstaller() { return Contents(app + "uninstall.exe"); }
  const std::string AsWrittenByTheStep = Image + OwnData;
};

DiskPrompt GiveUp = [](uint32_t) { return false; };

}  // namespace

// A completed run: the first format's log over the spare bytes, and the registration;
// the same bytes whether or not the run created levels above the install folder.
TEST_F(UninstallerFile, OfTheFirstFormatAfterACompletedRun) {
  const std::string log = FirstFormatLog({{".", "app.txt", std::string(1, '\0')},
                                          {".\\doc", "readme.txt", std::string(1, '\0')},
                                          {".\\logs", "", std::string(1, '\0')}});
  const std::string expected = Image + OwnData.substr(0, OwnData.size() - 8) + log;
  for (uint8_t levels : {0, 1, 3}) {
    TearDown();
    ASSERT_EQ(InstallAll(levels), 0);
    EXPECT_EQ(Uninstaller(), expected) << int(levels) << " levels created";
  }
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, Key.c_str(), "DisplayName").data, "Fixture");
  // The one value that differs from the first format: quoted, so that a path with spaces
  // names this program and no other.
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, Key.c_str(), "UninstallString").data,
            "\"" + app + "uninstall.exe\"");
}

// A run that fails or is cancelled after the uninstaller was written leaves it as the
// one-file step wrote it: not one byte more, also when it created levels above the
// install folder.
TEST_F(UninstallerFile, OfTheFirstFormatAfterAFailedOrCancelledRun) {
  struct Case {
    const char* what;
    int error;
  };
  for (const Case& c : {Case{"damaged data", ErrorChecksum}, Case{"disk prompt given up", 15}}) {
    TearDown();
    SetUp();
    Entry last;
    last.target = "last.dat";
    last.contents = "the last file";
    bool cancelled = c.error != ErrorChecksum;
    if (cancelled) {
      // Its data lies in a volume the disk prompt does not find.
      uint32_t before = 0;
      for (const Entry& e : archive.entries)
        if (e.kind != KindFolder) before += uint32_t(fixture::Stored(e.contents).size());
      archive.volumeStarts = {before};
      Wide.removableMedia = true;
      SetDiskPrompt(GiveUp);
    } else {
      last.damaged = true;
    }
    archive.entries.push_back(last);
    EXPECT_EQ(InstallAll(3, cancelled), c.error) << c.what;
    SetDiskPrompt(nullptr);
    Wide.removableMedia = false;
    EXPECT_EQ(Uninstaller(), AsWrittenByTheStep) << c.what;
    EXPECT_EQ(Uninstaller().size(), Image.size() + OwnData.size()) << c.what;
  }
}

// A setup of this format (its language carries RemovalRules): the log begins with the
// levels above the install folder the run created, then the entries it recorded (none
// here), then the first format's chunks.
TEST_F(UninstallerFile, OfThisFormatCarriesTheLevelsAboveInItsLog) {
  archive.languageChunks = {{ChunkRemovalRules, std::string(6, '\0')}};
  std::string entries = Header(0x1256, 8) + std::string(8, '\0');  // count 0, checksum 0
  const std::string rest = FirstFormatLog({{".", "app.txt", std::string(1, '\0')},
                                           {".\\doc", "readme.txt", std::string(1, '\0')},
                                           {".\\logs", "", std::string(1, '\0')}});
  const std::string front = Image + OwnData.substr(0, OwnData.size() - 8);
  ASSERT_EQ(InstallAll(3), 0);
  EXPECT_EQ(Uninstaller(), front + Header(0x1257, 1) + '\2' + entries + rest);
  TearDown();
  ASSERT_EQ(InstallAll(1), 0);  // the install folder alone: nothing above it
  EXPECT_EQ(Uninstaller(), front + entries + rest);
}
