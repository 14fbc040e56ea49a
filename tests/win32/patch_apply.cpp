// rig-options: --small-drive 1m
// Rebuilding files by patches under Wine: a patch entry installed through the one-file
// step, and ApplyPatch on real files: the output name when .$AA is taken, checksum
// mismatches, copies beyond the base, damaged and missing streams, and a real 1 MiB
// drive (D:) that fills up while the output is written.
#include <windows.h>
#include <gtest/gtest.h>
#include <stdlib.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <string>
#include <vector>

#include "archive/language.h"
#include "archive/loader.h"
#include "base/file_job.h"
#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "core/patch/patch.h"
#include "engine_fixture.h"
#include "install/hooks.h"
#include "install/install.h"
#include "install/patch.h"
#include "install_fixture.h"
#include "unpack/data_reader.h"
#include "w32test.h"

using fixture::Entry;

namespace {

// Hand-made instruction and literal streams.
struct Patch {
  std::string ins, lit;
  bool packedInstructions = true;

  void Insert(const std::string& s) {
    for (size_t at = 0; at < s.size(); at += 32) {
      size_t n = s.size() - at < 32 ? s.size() - at : 32;
      ins += char(0x80 | (n - 1));
      lit.append(s, at, n);
    }
  }
  // One instruction: n is 2 to 65664.
  void Copy(uint32_t n, int32_t d) {
    if (n <= 128) {
      ins += char(n - 1);
    } else {
      ins += '\0';
      fixture::Put16(ins, n - 129);
    }
    uint8_t field[3];
    ins.append(reinterpret_cast<char*>(field), WritePatchOffset(field, d));
  }
  static std::string Record(const std::string& contents, bool packed) {
    std::string body = packed && !contents.empty() ? fixture::Stored(contents) : contents;
    uint8_t head[9];
    uint32_t n =
        WritePatchRecordHeader(head, uint32_t(contents.size()), packed, uint32_t(body.size()));
    return std::string(reinterpret_cast<char*>(head), n) + (contents.empty() ? "" : body);
  }
  std::string Data() const { return Record(ins, packedInstructions) + Record(lit, false); }
};

// The last percentage the installation reported through its progress hook.
uint32_t ReportedPercent;
void RecordProgress(uint32_t percent) { ReportedPercent = percent; }

class PatchApply : public fixture::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    ReportedPercent = 0;
    static const InstallHooks hooks = {nullptr, RecordProgress, nullptr, nullptr};
    SetInstallHooks(&hooks);
  }
  void TearDown() override {
    SetInstallHooks(nullptr);
    InstallTest::TearDown();
  }
  // ApplyPatch on entry 1 with `base` as the temporary file that holds the base contents.
  int Apply(const std::string& base, uint32_t before, uint32_t after) {
    target = app + "new.dll";
    temporary = base;
    FileJob job = {EntryAt(CurrentFiles, 1),
                   &target[0],
                   &temporary[0],
                   INVALID_HANDLE_VALUE,
                   false,
                   before,
                   after,
                   OutcomeInstalled,
                   nullptr,
                   0};
    return ApplyPatch(&job);
  }
  std::string target, temporary;
  // The base entry first (a patch names it as entry 0), then the patch entry.
  void Entries(const std::string& base, const std::string& wanted, const Patch& p,
               uint8_t flags = 0) {
    Entry b;
    b.target = "old.dll";
    b.contents = base;
    Entry e;
    e.target = "new.dll";
    e.flags = uint8_t(IsPatch | flags);
    e.contents = wanted;
    e.stream = p.Data();
    archive.entries = {b, e};
  }
};

// A base of 150000 bytes; the wanted file keeps its start, gains a few bytes, moves
// the rest on and ends with a piece of the start again.
const std::string Old = fixture::Pattern(150000, 1);
const std::string New = Old.substr(0, 70000) + "NEW BYTES" + Old.substr(80000) + Old.substr(0, 100);

Patch NewFromOld() {
  Patch p;
  p.Copy(65664, 0);  // longer than the copy buffer: copied in pieces
  p.Copy(4336, 0);
  p.Insert("NEW BYTES");
  p.Copy(65664, 10000);
  p.Copy(4336, 0);
  p.Copy(100, -150000);  // the three-byte form, back to the start
  return p;
}

TEST_F(PatchApply, TheStepRebuildsAPatchEntryFromItsBase) {
  Entries(Old, New, NewFromOld(), HasFileTimes);
  Entry& e = archive.entries[1];
  e.times = true;
  e.creation = {0x11111111, 0x01C00000};
  e.access = {0x22222222, 0x01C00000};
  e.write = {0x33333333, 0x01C00000};
  Load();
  ASSERT_EQ(InstallNextFile(), StepInstalled);
  ASSERT_EQ(InstallNextFile(), StepInstalled) << Wide.errorCode << " " << Wide.errorSubject;
  EXPECT_EQ(InstallNextFile(), StepFinished);
  EXPECT_EQ(Wide.errorCode, 0);
  EXPECT_TRUE(Contents(app + "new.dll") == New);
  EXPECT_TRUE(Contents(app + "old.dll") == Old);
  EXPECT_EQ(Matching(app + "*.$*"), 0);  // neither the temporary file nor the output is left
  EXPECT_EQ(ReportedPercent, 100u);
  HANDLE f = CreateFileA((app + "new.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  FILETIME c, a, w;
  GetFileTime(f, &c, &a, &w);
  CloseHandle(f);
  EXPECT_EQ(w.dwLowDateTime, 0x33333333u);
  EXPECT_EQ(w.dwHighDateTime, 0x01C00000u);
}

// With digests, the base's contents and the rebuilt file are each checked against the
// digest the program file records for their entry: either forged (with its checksum
// kept) fails as damaged data, and nothing is replaced. The patch comes first here, so
// that its step is the first to read the base's data.
TEST_F(PatchApply, ABaseOrARebuiltFileTheProgramFileDoesNotVouchForIsRefused) {
  for (int forged : {-1, 0, 1}) {  // none, the patch entry, its base
    SCOPED_TRACE(forged);
    TearDown();
    SetUp();
    CreateDirectoryA(app.c_str(), nullptr);
    w32test::WriteFileBytes(app + "new.dll", "previous", 8);
    Entries(Old, New, NewFromOld());
    std::swap(archive.entries[0], archive.entries[1]);
    archive.entries[0].baseEntryIndex = 1;
    archive.digests = true;
    if (forged >= 0) archive.entries[size_t(forged)].vouched = "other bytes";
    Load();
    StepResult step = InstallNextFile();
    if (forged < 0) {
      EXPECT_EQ(step, StepInstalled) << Wide.errorCode;
      EXPECT_TRUE(Contents(app + "new.dll") == New);
      continue;
    }
    EXPECT_EQ(step, StepFailed);
    EXPECT_EQ(Wide.errorCode, ErrorChecksum);
    EXPECT_EQ(std::string(Wide.errorSubject), app + "new.dll");
    EXPECT_EQ(Contents(app + "new.dll"), "previous");
    EXPECT_EQ(Matching(app + "*.$*"), 0);
  }
}

// The output is named after the base file, .$AA, or .$AB when that is taken; the base
// file is replaced by the rebuilt file, and the progress reaches the file's end value.
TEST_F(PatchApply, TheOutputNameSkipsATakenName) {
  Entries(Old, New, NewFromOld());
  Load();
  CreateDirectoryA(app.c_str(), nullptr);
  std::string base = app + "new.$$A";
  ASSERT_TRUE(w32test::WriteFileBytes(base, Old.data(), Old.size()));
  ASSERT_TRUE(w32test::WriteFileBytes(app + "new.$AA", "someone else's", 14));
  ASSERT_EQ(Apply(base, 20, 60), 0) << Wide.errorCode;
  EXPECT_EQ(ReportedPercent, 60u);  // progress moved through the file's share of the bar
  EXPECT_TRUE(Contents(base) == New);
  EXPECT_EQ(Contents(app + "new.$AA"), "someone else's");
  EXPECT_FALSE(w32test::FileExists(app + "new.$AB"));
}

TEST_F(PatchApply, FailuresLeaveNoOutputAndTheBaseAsItWas) {
  std::string small = Old.substr(0, 1000);
  Patch beyond;  // a copy that runs past the base's end
  beyond.Copy(10, 995);
  Patch noLiterals;
  noLiterals.Copy(4, 0);
  noLiterals.ins += char(0x80);
  Patch cut;  // a copy count without its second byte
  cut.ins = std::string(1, '\0') + char(5);
  Patch wrong;  // rebuilds something else than the entry's contents
  wrong.Copy(100, 0);
  Patch before;  // a copy from before the base's start
  before.Copy(4, -1);
  const std::string output = "<output>", target = "<target>";
  struct Case {
    const char* name;
    Patch patch;
    int code;
    std::string subject;
  } cases[] = {
      {"beyond", beyond, ErrorReadData, target},
      {"before", before, ErrorReadData, target},
      {"no literals", noLiterals, ErrorWriteFile, output},
      {"cut", cut, ErrorChecksum, target},
      {"wrong", wrong, ErrorChecksum, target},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Entries(small, small.substr(0, 50) + "x", c.patch);
    Load();
    CreateDirectoryA(app.c_str(), nullptr);
    std::string base = app + "new.$$A";
    ASSERT_TRUE(w32test::WriteFileBytes(base, small.data(), small.size()));
    EXPECT_EQ(Apply(base, 0, 100), c.code);
    EXPECT_EQ(Wide.errorCode, c.code);
    std::string subject = c.subject == output ? app + "new.$AA" : app + "new.dll";
    EXPECT_EQ(std::string(Wide.errorSubject), subject);
    EXPECT_TRUE(Contents(base) == small);
    EXPECT_EQ(Matching(app + "*.$A?"), 0);
  }
}

// A stream record's size is a claim: records that claim 256 MiB, or the 4 GiB a size
// field can hold, with a few bytes behind them take no more memory than those bytes. A
// stored stream whose bytes the data does not hold cannot be read; a packed one that
// decodes to less than its claim is damage, which the rebuilt file's checksum shows.
TEST_F(PatchApply, ClaimedStreamSizesTakeOnlyTheMemoryOfTheirBytes) {
  // Memory the process has touched: what a block costs once it is filled.
  auto peak = [] {
    PROCESS_MEMORY_COUNTERS c = {};
    c.cb = sizeof c;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return uint64_t(c.PeakWorkingSetSize);
  };
  // Sound streams of a few hundred KB, packed and stored, grow their blocks piece by
  // piece and rebuild their file exactly.
  Patch longer;
  for (int i = 0; i < 70000; ++i) longer.Copy(2, 0);  // 140,000 instruction bytes, packed
  std::string literals = fixture::Pattern(200000, 3);
  longer.Insert(literals);  // stored
  Entries(Old, Old.substr(0, 140000) + literals, longer);
  Load();
  CreateDirectoryA(app.c_str(), nullptr);
  ASSERT_TRUE(w32test::WriteFileBytes(app + "new.$$A", Old.data(), Old.size()));
  ASSERT_EQ(Apply(app + "new.$$A", 0, 100), 0) << Wide.errorCode;
  EXPECT_TRUE(Contents(app + "new.$$A") == Old.substr(0, 140000) + literals);

  std::string small = Old.substr(0, 1000);
  Patch copy;
  copy.Copy(100, 0);
  std::string packedIns = fixture::Stored(copy.ins);
  auto head = [](uint32_t size, bool packed, uint32_t packedSize) {
    uint8_t h[9];
    uint32_t n = WritePatchRecordHeader(h, size, packed, packedSize);
    return std::string(reinterpret_cast<char*>(h), n);
  };
  const std::string noLiterals = head(0, false, 0);
  struct Case {
    const char* name;
    std::string stream;
    int code;
    bool subjectIsVolume;
  } cases[] = {
      {"stored, 256 MiB", head(256u << 20, false, 0) + copy.ins + noLiterals, ErrorReadData, true},
      {"stored, 4 GiB", head(0xFFFFFFF0u, false, 0) + copy.ins + noLiterals, ErrorReadData, true},
      {"packed, 4 GiB",
       head(0xFFFFFFF0u, true, uint32_t(packedIns.size())) + packedIns + noLiterals, ErrorChecksum,
       false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Entries(small, small.substr(0, 100) + "x", copy);
    archive.entries[1].stream = c.stream;
    Load();
    CreateDirectoryA(app.c_str(), nullptr);
    std::string base = app + "new.$$A";
    ASSERT_TRUE(w32test::WriteFileBytes(base, small.data(), small.size()));
    uint64_t before = peak();
    EXPECT_EQ(Apply(base, 0, 100), c.code);
    EXPECT_LT(peak() - before, uint64_t(16) << 20);
    EXPECT_EQ(Wide.errorCode, c.code);
    EXPECT_EQ(std::string(Wide.errorSubject),
              c.subjectIsVolume ? folder + "SETUP.D01" : app + "new.dll");
    EXPECT_TRUE(Contents(base) == small);
    EXPECT_EQ(Matching(app + "*.$A?"), 0);
  }
}

TEST_F(PatchApply, AMissingBaseOrVolumeIsReported) {
  Entries(Old, New, NewFromOld());
  Load();
  std::string base = app + "new.$$A";
  EXPECT_EQ(Apply(base, 0, 100), ErrorOpenFile);
  EXPECT_EQ(Wide.errorCode, ErrorOpenFile);
  EXPECT_EQ(std::string(Wide.errorSubject), base);

  TearDown();
  SetUp();
  Entries(Old, New, NewFromOld());
  archive.volumeStarts = {uint32_t(fixture::Stored(Old).size())};  // the patch lies in SETUP.D01
  Load();
  ASSERT_TRUE(DeleteFileA((folder + "SETUP.D01").c_str()));
  CreateDirectoryA(app.c_str(), nullptr);
  ASSERT_TRUE(w32test::WriteFileBytes(base, Old.data(), Old.size()));
  EXPECT_EQ(Apply(base, 0, 100), ErrorReadData);
  EXPECT_EQ(Wide.errorCode, ErrorReadData);
  EXPECT_EQ(std::string(Wide.errorSubject), folder + "SETUP.D01");
  EXPECT_TRUE(Contents(base) == Old);
  EXPECT_EQ(Matching(app + "*.$A?"), 0);
}

TEST_F(PatchApply, AFullDriveLeavesNoOutput) {
  if (!getenv("SW_SMALL_DRIVE"))
    GTEST_SKIP() << "no small drive D: (the rig mounts one only when started as root)";
  // A base of 600 KB fits on the 1 MiB drive; a rebuilt copy of it beside it does not.
  std::string big = fixture::Pattern(600 * 1024, 7);
  Patch whole;
  for (uint32_t at = 0; at < big.size(); at += 60000)
    whole.Copy(big.size() - at < 60000 ? uint32_t(big.size() - at) : 60000, 0);
  Entries(Old, big, whole);
  Load();
  CreateDirectoryA("D:\\Patch", nullptr);
  std::string base = "D:\\Patch\\big.$$A";
  ASSERT_TRUE(w32test::WriteFileBytes(base, big.data(), big.size()));
  lstrcpyA(Wide.errorSubject, "as it was");
  EXPECT_NE(Apply(base, 0, 100), 0);
  EXPECT_TRUE(Wide.errorCode == ErrorDiskFull || Wide.errorCode == ErrorWriteFile)
      << Wide.errorCode;
  if (Wide.errorCode == ErrorDiskFull) {
    EXPECT_STREQ(Wide.errorSubject, "as it was");
  }
  EXPECT_FALSE(w32test::FileExists("D:\\Patch\\big.$AA"));
  EXPECT_TRUE(Contents(base) == big);
  DeleteFileA(base.c_str());
}

}  // namespace
