// The archive loader, texts and templates under the real Win32 file and heap calls.
#include <windows.h>
#include <gtest/gtest.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "../unit/archive_writer.h"
#include "../unit/hostile_archives.h"
#include "archive/language.h"
#include "archive/loader.h"
#include "archive/stub.h"
#include "base/run_state.h"
#include "robot.h"
#include "w32test.h"

using namespace archtest;

namespace {

LanguageSpec Lang(const std::string& name, const std::string& folder,
                  const std::string& incomplete) {
  LanguageSpec s;
  s.languageName = name;
  s.defaultFolder = folder;
  s.lists.resize(11);
  s.lists[6] = std::vector<std::string>(32);
  s.lists[6][0] = name + " Setup";
  s.lists[6][16] = "Cannot open %s.";
  s.lists[6][17] = "No subject here";
  s.lists[6][31] = incomplete;
  s.lists[7] = {"< Back", "Next >", "Cancel"};
  return s;
}

Bytes Archive2(const std::string& incomplete) {
  Bytes b;
  b.zeros(StubSize());  // the test program's own stub size: 0x12000
  Bytes table = Bytes().u32(8).u32(12).u32(0xAABBCCDD).u32(0x11223344);
  b.raw(Chunk(ChunkDialogTable, table));
  b.raw(Chunk(ChunkSetupFlags, Bytes().u32(SetupBackgroundMode)));
  b.raw(Chunk(ChunkLanguageBlock, LanguageBlockBytes(Lang("English", "C:\\Tool", incomplete))));
  EntrySpec a, c;
  a.strings[0] = "a.txt";
  c.strings[0] = "c.txt";
  b.raw(Chunk(ChunkFileList, FileListBytes({FileEntryBytes(a)})));
  b.raw(Chunk(ChunkLanguageBlock, LanguageBlockBytes(Lang("Deutsch", "C:\\Werkzeug", incomplete))));
  b.raw(Chunk(ChunkFileList, FileListBytes({FileEntryBytes(a), FileEntryBytes(c)})));
  b.raw(DataBlockChunk({1, 2, 3, 4}));
  return b;
}

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateRunBuffers());
    dir_ = w32test::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    ReleaseArchive();
    ReleaseRunBuffers();
  }
  void Write(const Bytes& b) {
    std::string path = dir_ + "SETUP.EXE";
    ASSERT_TRUE(w32test::WriteFileBytes(path, b.data(), b.size()));
    lstrcpyA(Wide.programPath, path.c_str());
  }
  std::string dir_;
};

std::string g_answerFailure;  // what the answering thread missed, or ""

DWORD WINAPI AnswerBox(void* text) {
  DWORD pid = GetCurrentProcessId();
  if (robot::AnswerMessageBox(pid, static_cast<const char*>(text), "OK")) return 0;
  // Close whatever box is open, so that the test fails rather than hangs.
  g_answerFailure = robot::LastError();
  robot::AnswerMessageBox(pid, "", "OK");
  return 1;
}

}  // namespace

TEST_F(Loader, LoadsTwoLanguagesAndSwitchesBetweenThem) {
  Write(Archive2("Incomplete!"));
  ASSERT_TRUE(ArchiveLoader());
  EXPECT_STREQ(Wide.dataFilePath, Wide.programPath);
  EXPECT_EQ(Archive.languageCount, 2);
  EXPECT_EQ(Archive.setupFlags, uint32_t(SetupBackgroundMode));
  EXPECT_EQ(Archive.dataLength, 4u);
  EXPECT_EQ(CurrentLanguage, 0);
  EXPECT_STREQ(GetText(6, 0), "English Setup");
  EXPECT_STREQ(GetText(7, 3), "");
  EXPECT_STREQ(GetText(11, 0), "");
  EXPECT_EQ(CurrentFiles.count, 1u);
  EXPECT_STREQ(Wide.installFolder, "C:\\Tool");

  lstrcpyA(Wide.installFolder, "D:\\Mine");
  SelectLanguage(1);
  EXPECT_STREQ(GetText(6, 0), "Deutsch Setup");
  EXPECT_STREQ(Wide.installFolder, "C:\\Werkzeug");
  ASSERT_EQ(CurrentFiles.count, 2u);
  EXPECT_STREQ(GetEntryString(NextEntry(CurrentFiles.first), 0), "c.txt");
  SelectLanguage(0);
  EXPECT_STREQ(Wide.installFolder, "D:\\Mine");  // the folder typed, not the default
  SelectLanguage(6);                             // no such language: nothing changes
  EXPECT_EQ(CurrentLanguage, 0);

  char text[ErrorTextSize];
  lstrcpyA(Wide.errorSubject, "C:\\x.dll");
  FormatErrorText(text, 16);
  EXPECT_STREQ(text, "Cannot open C:\\x.dll.");
  FormatErrorText(text, 17);
  EXPECT_STREQ(text, "No subject here");

  uint8_t* t = static_cast<uint8_t*>(CopyTemplate(1));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], 0x44);  // template 1 starts at offset 12
  EXPECT_EQ(t[4], 0);     // zero-filled behind the payload
  ReleaseTemplate(t);
  EXPECT_EQ(CopyTemplate(5), nullptr);  // beyond the offset table

  ReleaseArchive();
  EXPECT_EQ(Archive.dialogTable.data, nullptr);
  EXPECT_EQ(CurrentLanguage, -1);
  EXPECT_STREQ(GetText(6, 0), "");
}

TEST_F(Loader, IncompleteArchiveShowsItsTextAndFails) {
  Bytes b = Archive2("The setup is incomplete.");
  b.u8(0);  // one byte appended
  Write(b);
  HANDLE answer = CreateThread(nullptr, 0, AnswerBox, const_cast<char*>("incomplete"), 0, nullptr);
  EXPECT_FALSE(ArchiveLoader());
  EXPECT_EQ(WaitForSingleObject(answer, 120000), WAIT_OBJECT_0);
  CloseHandle(answer);
  EXPECT_EQ(g_answerFailure, "");
  EXPECT_EQ(CurrentLanguage, 0);  // selected so that the text could be found
}

TEST_F(Loader, RefusedArchivesFailWithoutAMessage) {
  // Incomplete with an empty text (6, 31): no box. Cut inside a chunk, no stub file,
  // a seventh language: refused.
  Bytes cut = Archive2("");
  cut.pop_back();
  Write(cut);
  EXPECT_FALSE(ArchiveLoader());
  ReleaseArchive();

  Bytes b = Archive2("x");
  b.resize(StubSize() + 20);
  Write(b);
  EXPECT_FALSE(ArchiveLoader());
  ReleaseArchive();

  Bytes many;
  many.zeros(StubSize());
  for (int i = 0; i < 7; ++i)
    many.raw(Chunk(ChunkLanguageBlock, LanguageBlockBytes(Lang("L", "C:\\", "x"))));
  many.raw(DataBlockChunk({1}));
  Write(many);
  EXPECT_FALSE(ArchiveLoader());
  EXPECT_LE(Archive.languageCount, 6);
  ReleaseArchive();

  lstrcpyA(Wide.programPath, (dir_ + "missing.exe").c_str());
  EXPECT_FALSE(ArchiveLoader());
}

TEST_F(Loader, DecodesPackedChunksFromTheFile) {
  Bytes lang = LanguageBlockBytes(Lang("Packed", "C:\\P", "x"));
  Bytes payload;
  payload.u32(uint32_t(lang.size())).raw(StoredStream(lang));
  Bytes b;
  b.zeros(StubSize());
  b.raw(Chunk(ChunkLanguageBlock, payload, ChunkPacked));
  b.raw(DataBlockChunk({9}));
  Write(b);
  ASSERT_TRUE(ArchiveLoader());
  EXPECT_STREQ(GetText(6, 0), "Packed Setup");
  EXPECT_STREQ(Wide.installFolder, "C:\\P");
  ReleaseArchive();

  // A stream that decodes to fewer bytes than announced refuses the archive.
  Bytes shortPayload;
  shortPayload.u32(uint32_t(lang.size() + 1)).raw(StoredStream(lang));
  Bytes s;
  s.zeros(StubSize());
  s.raw(Chunk(ChunkLanguageBlock, shortPayload, ChunkPacked));
  s.raw(DataBlockChunk({9}));
  Write(s);
  EXPECT_FALSE(ArchiveLoader());
}

// Damaged or hostile sizes: four packed chunks that really decode to 256 MiB each are
// refused before anything is allocated for them, and 500,000 patch entries load in one
// pass; the process's peak memory grows by what the list really holds, not by claims.
TEST_F(Loader, HostileSizesAndLongListsLoadInBoundedMemory) {
  auto peak = [] {
    PROCESS_MEMORY_COUNTERS c = {};
    c.cb = sizeof c;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return uint64_t(c.PeakPagefileUsage);
  };
  Bytes bomb = ZeroStream(256u << 20);
  std::vector<Bytes> chunks = {PlainLanguage()};
  for (uint16_t id :
       {ChunkPanelBitmap, ChunkBackgroundBitmap, ChunkDialogTable, ChunkUninstallerImage})
    chunks.push_back(PackedChunk(id, 256u << 20, bomb));
  Write(HostileSetup(StubSize(), chunks, Bytes().u8(1)));
  uint64_t before = peak();
  EXPECT_FALSE(ArchiveLoader());
  EXPECT_LT(peak() - before, uint64_t(16) << 20);
  ReleaseArchive();

  uint64_t listSize;
  {
    uint32_t dataSize;
    Bytes data;
    Bytes list = PatchFloodList(500000, &dataSize, &data);
    listSize = list.size();
    Write(HostileSetup(StubSize(), {PlainLanguage(), Chunk(ChunkFileList, list)}, data));
  }
  before = peak();
  ASSERT_TRUE(ArchiveLoader());
  EXPECT_EQ(CurrentFiles.count, 500000u);
  EXPECT_LT(peak() - before, listSize + (uint64_t(16) << 20));
}

// The one-file step takes every patch's base through BaseEntry: 100,000 patches naming
// the last entry of their list find it in one pass over the list, not one walk each.
TEST_F(Loader, PatchBasesOfALongListAreFoundInOnePass) {
  const uint32_t count = 100000;
  {
    uint32_t dataSize;
    Bytes data;
    Bytes list = PatchFloodList(count, &dataSize, &data);
    Write(HostileSetup(StubSize(), {PlainLanguage(), Chunk(ChunkFileList, list)}, data));
  }
  ASSERT_TRUE(ArchiveLoader());
  const FileEntry* last = EntryAt(CurrentFiles, count - 1);
  DWORD start = GetTickCount();
  uint32_t found = 0;
  const FileEntry* e = CurrentFiles.first;
  for (uint32_t i = 0; i + 1 < count; ++i, e = NextEntry(e)) found += BaseEntry(e) == last;
  DWORD elapsed = GetTickCount() - start;
  EXPECT_EQ(found, count - 1);
  EXPECT_LT(elapsed, 2000u) << "ms for the bases of " << count << " patches";

  // Other positions and lists than the first patch's: the first entry, none beyond the
  // list, none in a language that does not exist.
  FileEntry probe = *CurrentFiles.first;
  probe.baseEntryIndex = 0;
  EXPECT_EQ(BaseEntry(&probe), CurrentFiles.first);
  probe.baseEntryIndex = count;
  EXPECT_EQ(BaseEntry(&probe), nullptr);
  probe.baseEntryIndex = 0;
  probe.languageIndex = 1;
  EXPECT_EQ(BaseEntry(&probe), nullptr);
}
