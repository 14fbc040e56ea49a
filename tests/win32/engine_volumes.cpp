// The data reader under Wine: the program file and its data volumes as one sequence,
// reads across volume ends, forward-only seeking, missing and damaged volumes, the .D100
// name, and the disk prompt of removable-media mode answered by the robot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/language.h"
#include "archive/loader.h"
#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "engine_fixture.h"
#include "robot.h"
#include "ui/progress.h"
#include "ui/wizard.h"
#include "unpack/data_reader.h"
#include "w32test.h"

namespace {

// A program file whose logical data is `data`, cut into volumes at `starts`.
class Volumes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(AllocateRunBuffers()); }
  void SetUp() override {
    Wide.removableMedia = false;
    folder = w32test::ScratchFolder("volumes");
    program = folder + "SETUP.EXE";
  }
  void TearDown() override {
    CloseData();
    ReleaseArchive();
    SetDiskPrompt(nullptr);
  }
  void Make(const std::string& bytes, std::vector<uint32_t> starts) {
    data = bytes;
    fixture::Archive a;
    fixture::Entry e;
    e.stream = data;  // the reader does not care what the bytes mean
    a.entries.push_back(e);
    a.volumeStarts = starts;
    ASSERT_TRUE(a.Write(program));
    lstrcpyA(Wide.programPath, program.c_str());
    ASSERT_TRUE(ArchiveLoader());
    ASSERT_EQ(OpenData(), 0);
  }
  std::string Volume(int n) { return fixture::Archive::VolumeName(program, n); }
  // Reads `count` bytes at the current position; the bytes obtained. `code` receives
  // what ReadData returned.
  std::string Read(uint32_t count, int* code = nullptr) {
    std::string out(count, '\0');
    uint32_t got = 0;
    int r = ReadData(&out[0], count, &got);
    if (code) *code = r;
    out.resize(r ? 0 : got);
    return out;
  }
  std::string folder, program, data;
};

TEST_F(Volumes, ReadsStraddleVolumeEnds) {
  Make(fixture::Pattern(20000, 1), {8000, 12000});
  ASSERT_EQ(SeekData(7990), 0);
  // 10 bytes of the program file, then all 4000 of .D01: one call switches volumes once.
  EXPECT_TRUE(Read(4096) == data.substr(7990, 4010));
  EXPECT_EQ(std::string(Wide.dataFilePath), Volume(1));
  ASSERT_EQ(SeekData(11990), 0);
  EXPECT_TRUE(Read(4096) == data.substr(11990, 4096));  // 10 bytes of .D01, 4086 of .D02
  EXPECT_EQ(std::string(Wide.dataFilePath), Volume(2));
  int code = 0;
  Read(8000, &code);  // past the end of the data: there is no next volume
  EXPECT_EQ(code, ErrorReadData);
}

// A signed program file ends in its certificate table, behind the data: a read that
// runs to the end of the program file's data goes on in .D01, not into those bytes, and
// bytes given back are delivered again, counted as before.
TEST_F(Volumes, BytesBehindAVolumesDataAreNotData) {
  Make(fixture::Pattern(12000, 7), {8000});
  CloseData();
  std::string p;
  ASSERT_TRUE(w32test::ReadFileBytes(program, &p));
  p += std::string(5000, 'C');  // as a certificate table would be
  ASSERT_TRUE(w32test::WriteFileBytes(program, p.data(), p.size()));
  std::string v;
  ASSERT_TRUE(w32test::ReadFileBytes(Volume(1), &v));
  v += "trailing bytes";
  ASSERT_TRUE(w32test::WriteFileBytes(Volume(1), v.data(), v.size()));
  ASSERT_EQ(OpenData(), 0);
  ASSERT_EQ(SeekData(7000), 0);
  EXPECT_TRUE(Read(900) == data.substr(7000, 900));
  UnreadData(100);  // the last 100 again: the volume still ends where it did
  EXPECT_TRUE(Read(3000) == data.substr(7800, 3000));
  EXPECT_EQ(std::string(Wide.dataFilePath), Volume(1));
  EXPECT_TRUE(Read(1200) == data.substr(10800));
  int code = 0;
  Read(1, &code);  // .D01's data ends at its length: the next byte would be in .D02
  EXPECT_EQ(code, ErrorReadData);
  EXPECT_EQ(std::string(Wide.dataFilePath), Volume(2));
}

TEST_F(Volumes, AnOffsetAtAVolumeEndIsTheNextVolumeStart) {
  Make(fixture::Pattern(12000, 2), {8000});
  ASSERT_EQ(SeekData(8000), 0);
  EXPECT_EQ(std::string(Wide.dataFilePath), Volume(1));
  EXPECT_TRUE(Read(100) == data.substr(8000, 100));
}

TEST_F(Volumes, SkippedDataDoesNotConfuseTheNextVolumeSwitch) {
  // Bytes of a skipped entry are never read; the stream after them still continues in
  // the next volume at its first byte.
  Make(fixture::Pattern(12000, 3), {8000});
  ASSERT_EQ(SeekData(0), 0);
  EXPECT_TRUE(Read(100) == data.substr(0, 100));
  ASSERT_EQ(SeekData(7000), 0);
  EXPECT_TRUE(Read(2000) == data.substr(7000, 2000));
}

TEST_F(Volumes, SeekingOnlyMovesForward) {
  Make(fixture::Pattern(12000, 4), {8000});
  ASSERT_EQ(SeekData(9000), 0);
  Wide.errorSubject[0] = 0;
  EXPECT_EQ(SeekData(100), ErrorReadData);
  EXPECT_EQ(std::string(Wide.errorSubject), Volume(1));
  ASSERT_EQ(SeekData(8500), 0);  // earlier, but in the same volume
  EXPECT_TRUE(Read(10) == data.substr(8500, 10));
}

TEST_F(Volumes, MissingOrDamagedVolumes) {
  Make(fixture::Pattern(12000, 5), {4000, 8000});
  ASSERT_TRUE(DeleteFileA(Volume(2).c_str()));
  // Reading into a missing volume fails and says why.
  ASSERT_EQ(SeekData(7990), 0);
  int code = 0;
  Read(100, &code);
  EXPECT_EQ(code, ErrorReadData);
  EXPECT_EQ(Wide.errorCode, ErrorReadData);
  EXPECT_EQ(std::string(Wide.errorSubject), Volume(2));
  EXPECT_EQ(std::string(Wide.dataFilePath), Volume(2));
  // Seeking into it: ErrorReadData with the volume's path.
  Wide.errorCode = 0;
  Make(fixture::Pattern(12000, 5), {4000, 8000});
  ASSERT_TRUE(w32test::WriteFileBytes(Volume(2), "\x10\x00", 2));  // length field cut short
  EXPECT_EQ(SeekData(9000), ErrorReadData);
  EXPECT_EQ(Wide.errorCode, ErrorReadData);
  EXPECT_EQ(std::string(Wide.errorSubject), Volume(2));
}

TEST_F(Volumes, AShortVolumeIsResumedWhereItStopped) {
  Make(fixture::Pattern(12000, 6), {8000});
  // The volume's length field says 4000 bytes, the file holds 1000 of them.
  std::string v;
  ASSERT_TRUE(w32test::ReadFileBytes(Volume(1), &v));
  ASSERT_TRUE(w32test::WriteFileBytes(Volume(1), v.data(), 1004));
  ASSERT_EQ(SeekData(8000), 0);
  EXPECT_TRUE(Read(4096) == data.substr(8000, 1000));
  EXPECT_EQ(Read(4096), "");  // no byte delivered twice
  EXPECT_EQ(std::string(Wide.dataFilePath), Volume(1));
}

TEST_F(Volumes, TheHundredthVolumeIsD100) {
  std::vector<uint32_t> starts;
  for (uint32_t i = 1; i <= 100; ++i) starts.push_back(i * 10);
  Make(fixture::Pattern(1010, 7), starts);
  EXPECT_TRUE(w32test::FileExists(folder + "SETUP.D99"));
  EXPECT_TRUE(w32test::FileExists(folder + "SETUP.D100"));
  ASSERT_EQ(SeekData(1003), 0);
  EXPECT_EQ(std::string(Wide.dataFilePath), folder + "SETUP.D100");
  EXPECT_TRUE(Read(7) == data.substr(1003));
}

TEST_F(Volumes, TheProgramFileMustOpen) {
  lstrcpyA(Wide.programPath, (folder + "gone.exe").c_str());
  EXPECT_EQ(OpenData(), ErrorOpenFile);
  EXPECT_EQ(Wide.errorCode, ErrorOpenFile);
  EXPECT_EQ(std::string(Wide.errorSubject), folder + "gone.exe");
}

using fixture::Answerer;

TEST_F(Volumes, DiskPromptRetriesUntilTheVolumeIsThere) {
  Make(fixture::Pattern(12000, 8), {8000});
  std::string v;
  ASSERT_TRUE(w32test::ReadFileBytes(Volume(1), &v));
  ASSERT_TRUE(DeleteFileA(Volume(1).c_str()));
  Wide.removableMedia = true;
  SetDiskPrompt(AskForDisk);
  Answerer robot;
  robot.steps = {
      {"Insert disk 2", "OK", nullptr},  // not there yet: asked again
      {"Insert disk 2", "OK", [&] { w32test::WriteFileBytes(Volume(1), v.data(), v.size()); }}};
  robot.Start();
  EXPECT_EQ(SeekData(8100), 0);
  EXPECT_EQ(robot.Finish(), "");
  EXPECT_TRUE(Read(100) == data.substr(8100, 100));
}

TEST_F(Volumes, AConfirmedCancelAtTheDiskPromptCancelsTheInstallation) {
  Make(fixture::Pattern(12000, 9), {8000});
  ASSERT_TRUE(DeleteFileA(Volume(1).c_str()));
  Wide.removableMedia = true;
  SetDiskPrompt(AskForDisk);
  PageResult = 0;
  FileEntry* some = CurrentFiles.first;
  Wide.readmeEntry = Wide.runProgramEntry = Wide.screenSaverEntry = some;
  Answerer robot;
  robot.steps = {{"Insert disk 2", "Cancel", nullptr},
                 {"text6.13", "No", nullptr},  // not cancelled: the prompt comes back
                 {"Insert disk 2", "Cancel", nullptr},
                 {"text6.13", "Yes", nullptr},
                 {"text6.15", "OK", nullptr}};
  robot.Start();
  EXPECT_EQ(SeekData(8100), ErrorCancelled);
  EXPECT_EQ(robot.Finish(), "");
  EXPECT_EQ(Wide.errorCode, ErrorCancelled);
  EXPECT_EQ(PageResult, ResultCancel);  // the page ends as with its own Cancel
  EXPECT_EQ(Wide.readmeEntry, nullptr);
  EXPECT_EQ(Wide.runProgramEntry, nullptr);
  EXPECT_EQ(Wide.screenSaverEntry, nullptr);
}

TEST_F(Volumes, WithoutAPromptAMissingDiskIsAReadError) {
  // Removable-media mode with nobody to ask, as an installation without its pages.
  Make(fixture::Pattern(12000, 10), {8000});
  ASSERT_TRUE(DeleteFileA(Volume(1).c_str()));
  Wide.removableMedia = true;
  Answerer none;
  none.steps = {{"", "", nullptr, 1000}};
  none.Start();
  EXPECT_EQ(SeekData(8100), ErrorReadData);
  EXPECT_EQ(none.Finish(), "");
  EXPECT_EQ(std::string(Wide.errorSubject), Volume(1));
}

}  // namespace
