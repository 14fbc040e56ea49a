// The archive's chunk walk and records, against archives laid out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "archive_writer.h"
#include "builder/archive_reader.h"
#include "core/archive/entry_names.h"
#include "core/codec/inflate.h"
#include "core/text/ascii_case.h"
#include "hostile_archives.h"

using namespace archtest;

namespace {

constexpr uint32_t kStub = 64;

LanguageSpec English() {
  LanguageSpec s;
  s.lists.resize(11);
  s.lists[6] = {"Tool Setup", "", "", "", "", "", "", "", "", "err %s"};
  s.lists[6].resize(32);
  s.lists[6][31] = "incomplete";
  s.lists[7] = {"< Back", "Next >", "Cancel"};
  return s;
}

Bytes OneEntryList(const std::string& name) {
  EntrySpec e;
  e.strings[0] = name;
  return FileListBytes({FileEntryBytes(e)});
}

// A setup: stub image, the given chunks, then the DataBlock.
Bytes MakeSetup(const std::vector<Bytes>& chunks, const std::vector<uint8_t>& data = {1, 2, 3}) {
  Bytes b = StubImage(kStub);
  for (const auto& c : chunks) b.raw(c);
  b.raw(DataBlockChunk(data));
  return b;
}

Bytes Basic() {
  return MakeSetup({Chunk(ChunkSetupFlags, Bytes().u32(0x11)),
                    Chunk(ChunkLanguageBlock, LanguageBlockBytes(English())),
                    Chunk(ChunkFileList, OneEntryList("a.txt"))});
}

struct Loaded {
  sw::SetupFile file;
  bool opened = false;
  explicit Loaded(const Bytes& b) {
    std::string error;
    opened = file.OpenBytes(b, "/nonexistent/SETUP.EXE", &error);
  }
  const LoadedArchive& a() const { return file.archive(); }
};

}  // namespace

TEST(ArchiveWalk, LoadsABasicArchive) {
  Loaded l(Basic());
  ASSERT_TRUE(l.opened);
  EXPECT_EQ(l.file.status(), ArchiveOk);
  EXPECT_TRUE(l.a().complete);
  EXPECT_EQ(l.a().languageCount, 1);
  EXPECT_EQ(l.a().setupFlags, 0x11u);
  EXPECT_EQ(l.a().startPage, 0xFFFF);
  EXPECT_EQ(l.a().dataLength, 3u);
  EXPECT_EQ(l.a().dataStart, uint32_t(Basic().size() - 7));
  FileListView files = LanguageFiles(&l.a(), 0);
  ASSERT_EQ(files.count, 1u);
  EXPECT_STREQ(GetEntryString(files.first, 0), "a.txt");
  EXPECT_STREQ(LanguageText(&l.a().languages[0].record, 7, 1), "Next >");
  EXPECT_STREQ(l.a().languages[0].record.defaultFolder, "C:\\Tool");
}

// Completeness: the DataBlock must end exactly at the end of the file, unless a
// SinglePageSelection was read; the walk must reach a DataBlock header in any case.
TEST(ArchiveWalk, Completeness) {
  Bytes sps = Chunk(ChunkSinglePageSelection, Bytes().u16(3).u16(0));
  Bytes lang = Chunk(ChunkLanguageBlock, LanguageBlockBytes(English()));
  Bytes zeroData = Chunk(ChunkDataBlock, Bytes());
  struct Case {
    const char* name;
    Bytes bytes;
    int status;
    bool complete;
  } cases[] = {
      {"exact", Basic(), ArchiveOk, true},
      {"one byte appended",
       [] {
         Bytes b = Basic();
         b.u8(0);
         return b;
       }(),
       ArchiveOk, false},
      {"one byte cut",
       [] {
         Bytes b = Basic();
         b.pop_back();
         return b;
       }(),
       ArchiveOk, false},
      {"DataBlock length 0",
       [&] {
         Bytes b = StubImage(kStub);
         b.raw(lang).raw(zeroData);
         return b;
       }(),
       ArchiveOk, false},
      {"DataBlock length 0 after SinglePageSelection",
       [&] {
         Bytes b = StubImage(kStub);
         b.raw(lang).raw(sps).raw(zeroData);
         return b;
       }(),
       ArchiveOk, true},
      {"cut, with SinglePageSelection",
       [&] {
         Bytes b = MakeSetup({lang, sps});
         b.pop_back();
         return b;
       }(),
       ArchiveOk, true},
      {"no DataBlock, with SinglePageSelection",
       [&] {
         Bytes b = StubImage(kStub);
         b.raw(lang).raw(sps);
         return b;
       }(),
       ArchiveReadFailed, true},
      {"file shorter than the stub size plus a header", StubImage(kStub), ArchiveReadFailed, false},
  };
  for (const auto& c : cases) {
    Loaded l(c.bytes);
    ASSERT_TRUE(l.opened) << c.name;
    EXPECT_EQ(l.file.status(), c.status) << c.name;
    EXPECT_EQ(l.a().complete, c.complete) << c.name;
  }
  Loaded s(MakeSetup({lang, sps}));
  EXPECT_EQ(s.a().startPage, 3);
}

// A signed setup ends in its certificate table: complete when the table follows the data
// (after at most the padding to 8 bytes) and runs to the end of the file; every other
// arrangement is judged by the file's size as an unsigned setup is.
TEST(ArchiveWalk, CompletenessOfSignedSetups) {
  auto setup = [](size_t dataSize) {
    Bytes b = PeStubImage(0x200);
    b.raw(Chunk(ChunkLanguageBlock, LanguageBlockBytes(English())));
    b.raw(DataBlockChunk(std::vector<uint8_t>(dataSize, 7)));
    return b;
  };
  // Data sizes that leave the data ending 8-aligned (pad 0) and not (pad 1 to 7).
  const size_t aligned = 8 - setup(0).size() % 8;
  struct Case {
    const char* name;
    size_t dataSize;
    std::function<void(Bytes*)> sign;
    bool complete;
  } cases[] = {
      {"table right behind the data", aligned, [](Bytes* b) { AppendCertificateTable(b, 0, 1024); },
       true},
      {"table behind 3 bytes of padding", aligned + 5,
       [](Bytes* b) { AppendCertificateTable(b, 3, 64); }, true},
      {"table behind 7 bytes of padding", aligned + 1,
       [](Bytes* b) { AppendCertificateTable(b, 7, 64); }, true},
      {"8 bytes before the table", aligned, [](Bytes* b) { AppendCertificateTable(b, 8, 64); },
       false},
      {"bytes appended after the table", aligned,
       [](Bytes* b) {
         AppendCertificateTable(b, 0, 64);
         b->u8(0);
       },
       false},
      {"table short of the end", aligned,
       [](Bytes* b) {
         AppendCertificateTable(b, 0, 64);
         b->put32(0x40 + PeSecurityEntryField + 4, 56);
       },
       false},
      {"table beginning inside the data", aligned,
       [](Bytes* b) {
         size_t end = b->size();
         AppendCertificateTable(b, 0, 64, int64_t(end - 8));
         b->put32(0x40 + PeSecurityEntryField + 4, 72);
       },
       false},
      {"table smaller than its header", aligned,
       [](Bytes* b) {
         b->zeros(4);
         b->put32(0x40 + PeSecurityEntryField, uint32_t(b->size() - 4));
         b->put32(0x40 + PeSecurityEntryField + 4, 4);
       },
       false},
      {"four directory entries, no security entry", aligned,
       [](Bytes* b) {
         AppendCertificateTable(b, 0, 64);
         b->put32(0x40 + PeDirectoryCountField, 4);
       },
       false},
      {"no PE header", aligned,
       [](Bytes* b) {
         AppendCertificateTable(b, 0, 64);
         (*b)[0x40] = 'X';
       },
       false},
      {"unsigned, bytes appended", aligned, [](Bytes* b) { b->zeros(64); }, false},
      {"unsigned", aligned, [](Bytes*) {}, true},
  };
  for (const auto& c : cases) {
    Bytes b = setup(c.dataSize);
    size_t dataEnd = b.size();
    c.sign(&b);
    Loaded l(b);
    ASSERT_TRUE(l.opened) << c.name;
    EXPECT_EQ(l.file.status(), ArchiveOk) << c.name;
    EXPECT_EQ(l.a().complete, c.complete) << c.name;
    if (c.complete && b.size() != dataEnd)
      EXPECT_EQ(l.a().signatureStart, (dataEnd + 7) / 8 * 8) << c.name;
    else
      EXPECT_EQ(l.a().signatureStart, 0u) << c.name;
  }
}

TEST(ArchiveWalk, SkipsUnknownAndEmptyChunks) {
  Bytes lang = Chunk(ChunkLanguageBlock, LanguageBlockBytes(English()));
  Bytes b =
      MakeSetup({Chunk(0x1238, Bytes().u32(7), ChunkPacked), Chunk(0x123C, Bytes().u8(1)),
                 Chunk(0x5555, Bytes().zeros(9), 0xFFFF), Chunk(ChunkSetupFlags, Bytes().u32(0x10)),
                 Chunk(ChunkSetupFlags, Bytes()),           // length 0: ignored
                 Chunk(ChunkSinglePageSelection, Bytes()),  // length 0: ignored
                 Chunk(ChunkFileList, Bytes()),  // length 0: ignored, even before a language
                 lang});
  Loaded l(b);
  EXPECT_EQ(l.file.status(), ArchiveOk);
  EXPECT_EQ(l.a().setupFlags, 0x10u);
  EXPECT_FALSE(l.a().singlePageSelection);
  EXPECT_TRUE(l.a().complete);
  // Bytes behind the DataBlock are never read as chunks (here: they only spoil the size).
  Bytes tail = b;
  tail.raw(Chunk(ChunkSetupFlags, Bytes().u32(1)));
  Loaded t(tail);
  EXPECT_EQ(t.file.status(), ArchiveOk);
  EXPECT_EQ(t.a().setupFlags, 0x10u);
  EXPECT_FALSE(t.a().complete);
}

// The progress page's pacing and the platform, extensions: each read only within its
// chunk; a chunk too short for it is passed over, and the chunks behind it are read all
// the same.
TEST(ArchiveWalk, FixedExtensionChunks) {
  Bytes lang = Chunk(ChunkLanguageBlock, LanguageBlockBytes(English()));
  Bytes flags = Chunk(ChunkSetupFlags, Bytes().u32(0x10));
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    uint16_t budget, delay;
    uint32_t platform;
  } cases[] = {
      {"absent", {lang, flags}, 0, 0, 0},
      {"budget and delay",
       {Chunk(ChunkProgressPacing, Bytes().u16(50).u16(10)), lang, flags},
       50,
       10,
       0},
      {"longer: the rest is passed over",
       {Chunk(ChunkProgressPacing, Bytes().u16(40).u16(5).u32(9)), lang, flags},
       40,
       5,
       0},
      {"too short", {Chunk(ChunkProgressPacing, Bytes().u16(50)), lang, flags}, 0, 0, 0},
      {"platform", {lang, Chunk(ChunkPlatform, Bytes().u32(PlatformX64)), flags}, 0, 0, 1},
      {"platform, longer",
       {Chunk(ChunkPlatform, Bytes().u32(6).u32(0xFFFF)), lang, flags},
       0,
       0,
       PlatformUserScope | PlatformAllUsersShortcuts},
      {"platform, the later counts",
       {Chunk(ChunkPlatform, Bytes().u32(1)), lang, Chunk(ChunkPlatform, Bytes().u32(4)), flags},
       0,
       0,
       4},
      {"platform, too short", {Chunk(ChunkPlatform, Bytes().u16(1)), lang, flags}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Loaded l(MakeSetup(c.chunks));
    EXPECT_EQ(l.file.status(), ArchiveOk) << c.name;
    EXPECT_EQ(l.a().pacing.budgetMs, c.budget) << c.name;
    EXPECT_EQ(l.a().pacing.delayMs, c.delay) << c.name;
    EXPECT_EQ(l.a().platform, c.platform) << c.name;
    EXPECT_EQ(l.a().setupFlags, 0x10u) << c.name;
    EXPECT_TRUE(l.a().complete) << c.name;
  }
}

// A language's code page, as the walk records it for the setup program and the tools:
// from the chunk behind its block, the bytes behind the code page passed over; a chunk
// that records none (too short, packed, 0) is passed over, as is one before any
// language, without a word.
TEST(ArchiveWalk, LanguageCodePage) {
  Bytes lang = Chunk(ChunkLanguageBlock, LanguageBlockBytes(English()));
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    uint32_t first, second;  // the two languages' code pages
  } cases[] = {
      {"absent", {lang, lang}, 0, 0},
      {"each behind its block", {lang, CodePageChunk(1250), lang, CodePageChunk(932)}, 1250, 932},
      {"longer: the rest is passed over",
       {lang, Chunk(ChunkLanguageCodePage, Bytes().u16(1251).u32(7)), lang},
       1251,
       0},
      {"too short", {lang, Chunk(ChunkLanguageCodePage, Bytes().u8(0xE2)), lang}, 0, 0},
      {"packed", {lang, Chunk(ChunkLanguageCodePage, Bytes().u16(1250), ChunkPacked), lang}, 0, 0},
      {"the later counts, one recording none does not",
       {lang, CodePageChunk(1250), CodePageChunk(1251), CodePageChunk(0), lang},
       1251,
       0},
      {"before the first block", {CodePageChunk(1250), lang, lang}, 0, 0},
      {"behind an empty block, which opens no language",
       {lang, Chunk(ChunkLanguageBlock, Bytes()), CodePageChunk(1253), lang},
       1253,
       0},
  };
  for (const auto& c : cases) {
    Loaded l(MakeSetup(c.chunks));
    ASSERT_EQ(l.file.status(), ArchiveOk) << c.name;
    EXPECT_EQ(l.a().languageCount, 2) << c.name;
    EXPECT_EQ(l.file.CodePage(0), c.first) << c.name;
    EXPECT_EQ(l.file.CodePage(1), c.second) << c.name;
    EXPECT_EQ(l.file.CodePage(2), 0u) << c.name;
    EXPECT_TRUE(l.a().complete) << c.name;
  }
}

// The data codec: LZMA2 with its dictionary, later fields passed over; a chunk this
// program cannot follow refuses the archive (its files could not be unpacked).
TEST(ArchiveWalk, DataCodec) {
  Bytes lang = Chunk(ChunkLanguageBlock, LanguageBlockBytes(English()));
  auto codec = [](uint8_t c, uint32_t dictionary) { return Bytes().u8(c).u32(dictionary); };
  struct Case {
    const char* name;
    Bytes chunk;
    int status;
    uint8_t codec;
    uint32_t dictionary;
  } cases[] = {
      {"LZMA2", Chunk(ChunkDataCodec, codec(CodecLzma2, 8u << 20)), ArchiveOk, CodecLzma2,
       8u << 20},
      {"longer: the rest is passed over", Chunk(ChunkDataCodec, codec(CodecLzma2, 4096).u32(7)),
       ArchiveOk, CodecLzma2, 4096},
      {"packed streams, as without it", Chunk(ChunkDataCodec, codec(CodecPackedStream, 0)),
       ArchiveOk, CodecPackedStream, 0},
      {"the largest dictionary", Chunk(ChunkDataCodec, codec(CodecLzma2, 64u << 20)), ArchiveOk,
       CodecLzma2, 64u << 20},
      {"a dictionary beyond it", Chunk(ChunkDataCodec, codec(CodecLzma2, (64u << 20) + 1)),
       ArchiveBadCodec, 0, 0},
      {"no dictionary", Chunk(ChunkDataCodec, codec(CodecLzma2, 0)), ArchiveBadCodec, 0, 0},
      {"an unknown codec", Chunk(ChunkDataCodec, codec(2, 4096)), ArchiveBadCodec, 0, 0},
      {"too short", Chunk(ChunkDataCodec, Bytes().u8(CodecLzma2).u16(0)), ArchiveBadCodec, 0, 0},
      {"packed", Chunk(ChunkDataCodec, codec(CodecLzma2, 4096), ChunkPacked), ArchiveBadCodec, 0,
       0},
  };
  for (const auto& c : cases) {
    Loaded l(MakeSetup({c.chunk, lang}));
    EXPECT_EQ(l.file.status(), c.status) << c.name;
    if (c.status != ArchiveOk) continue;
    EXPECT_EQ(l.a().codec.codec, c.codec) << c.name;
    EXPECT_EQ(l.a().codec.dictionary, c.dictionary) << c.name;
  }
  Loaded without(MakeSetup({lang}));
  EXPECT_EQ(without.a().codec.codec, CodecPackedStream);
}

// Where each entry's contents lie in its stream: behind the entry before it that shares
// the stream, at the start of a stream of its own; entries without contents of their own
// (folders, files beside the setup, patches, the uninstaller) take no part and do not break
// a block.
TEST(ArchiveRecords, StreamCursorFollowsTheList) {
  auto entry = [](uint32_t offset, uint32_t packed, uint32_t size, uint8_t kind = KindLoggedFile,
                  uint8_t flags = 0) {
    EntrySpec e;
    e.dataOffset = offset;
    e.packedSize = packed;
    e.fileSize = size;
    e.entryKind = kind;
    e.entryFlags = flags;
    return FileEntryBytes(e);
  };
  Bytes list = FileListBytes({
      entry(0, 50, 700, KindLoggedFile, IsUninstaller),  // its own stream: 0
      entry(50, 900, 100),                               // a block: 0
      entry(50, 900, 0),                                 // 100 (empty)
      entry(0, 0, 0, KindFolder),                        // no part
      entry(50, 900, 30, KindKeptFile),                  // 100
      entry(2000, 80, 10, KindSourceFile),               // no part
      entry(50, 900, 5),                                 // 130
      entry(950, 40, 7000, KindLoggedFile, IsPatch),     // no part
      entry(990, 60, 300),                               // another stream: 0
      entry(50, 900, 9),                                 // the first again, not behind: 0
  });
  const uint32_t expect[] = {0, 0, 100, 0, 100, 0, 130, 0, 0, 0};
  ASSERT_TRUE(CheckFileList(list.data(), uint32_t(list.size())));
  FileListView files = FileListOf(list.data());
  StreamCursor cursor{};
  const FileEntry* e = files.first;
  for (uint32_t i = 0; i < files.count; ++i, e = NextEntry(e))
    EXPECT_EQ(AdvanceStreamCursor(&cursor, e), expect[i]) << i;
}

TEST(ArchiveWalk, PackedSetupFlagsAreReadAsTheyStand) {
  Loaded l(MakeSetup({Chunk(ChunkSetupFlags, Bytes().u32(0x01), ChunkPacked),
                      Chunk(ChunkLanguageBlock, LanguageBlockBytes(English()))}));
  EXPECT_EQ(l.file.status(), ArchiveOk);
  EXPECT_EQ(l.a().setupFlags, 1u);
}

TEST(ArchiveWalk, LaterChunksReplaceEarlierAndLanguagesTakeTheirLists) {
  Bytes t1 = Bytes().u32(4).u8(0xAA);
  Bytes t2 = Bytes().u32(4).u8(0xBB).u8(0xCC);
  LanguageSpec de = English();
  de.languageName = "Deutsch";
  Loaded l(MakeSetup({Chunk(ChunkDialogTable, t1), Chunk(ChunkDialogTable, t2),
                      Chunk(ChunkLanguageBlock, LanguageBlockBytes(English())),
                      Chunk(ChunkLanguageBlock, LanguageBlockBytes(de)),
                      Chunk(ChunkFileList, FileListBytes({FileEntryBytes({}), FileEntryBytes({})})),
                      Chunk(ChunkRegistryEntryList, Bytes().u16(0))}));
  ASSERT_EQ(l.file.status(), ArchiveOk);
  EXPECT_EQ(l.a().dialogTable.size, 6u);
  EXPECT_EQ(static_cast<uint8_t*>(l.a().dialogTable.data)[4], 0xBB);
  EXPECT_EQ(l.a().languageCount, 2);
  EXPECT_EQ(LanguageFiles(&l.a(), 0).count, 0u);
  EXPECT_EQ(LanguageFiles(&l.a(), 1).count, 2u);
  EXPECT_NE(l.a().languages[1].registryList.data, nullptr);
  EXPECT_STREQ(l.a().languages[1].record.languageName, "Deutsch");
}

// Each language's digests belong to its own list, entry by entry; a language without the
// chunk has none (its files are checked by their checksums alone).
TEST(ArchiveWalk, DigestsBelongToTheirLanguagesEntries) {
  Bytes lang = Chunk(ChunkLanguageBlock, LanguageBlockBytes(English()));
  Bytes digests;
  for (int i = 0; i < int(2 * FileDigestSize); ++i) digests.u8(uint8_t(i));
  Loaded l(MakeSetup(
      {Chunk(ChunkFileDigests, Bytes().zeros(FileDigestSize)),  // no language's: passed over
       lang, Chunk(ChunkFileList, OneEntryList("a")), lang,
       Chunk(ChunkFileDigests, digests),  // before its list: the walk's order does not matter
       Chunk(ChunkFileList, FileListBytes({FileEntryBytes({}), FileEntryBytes({})}))}));
  ASSERT_EQ(l.file.status(), ArchiveOk);
  EXPECT_EQ(EntryDigest(&l.a(), 0, 0), nullptr);
  ASSERT_NE(EntryDigest(&l.a(), 1, 1), nullptr);
  EXPECT_EQ(EntryDigest(&l.a(), 1, 0)[0], 0);
  EXPECT_EQ(EntryDigest(&l.a(), 1, 1)[0], FileDigestSize);
  EXPECT_EQ(EntryDigest(&l.a(), 1, 2), nullptr);
  EXPECT_EQ(EntryDigest(&l.a(), 2, 0), nullptr);
  EXPECT_EQ(EntryDigest(&l.a(), -1, 0), nullptr);
  EXPECT_EQ(l.file.Digest(l.file.Entry(1, 1)), EntryDigest(&l.a(), 1, 1));
  EXPECT_EQ(l.file.Digest(l.file.Entry(0, 0)), nullptr);
}

// Archives that would make the loader store or read outside its tables are refused.
TEST(ArchiveWalk, RefusesMalformedArchives) {
  Bytes lang = Chunk(ChunkLanguageBlock, LanguageBlockBytes(English()));
  EntrySpec patch;
  patch.entryFlags = IsPatch;
  patch.baseEntryIndex = 1;  // the list holds only the patch itself
  EntrySpec shortEntry;
  Bytes badEntry = FileEntryBytes(shortEntry);
  badEntry.put32(0, 0x24);  // entrySize too small for its six texts
  Bytes packedShort = Chunk(ChunkPanelBitmap, Bytes().u16(1), ChunkPacked);
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    int status;
  } cases[] = {
      {"seventh language", {lang, lang, lang, lang, lang, lang, lang}, ArchiveTooManyLanguages},
      {"list before the first language",
       {Chunk(ChunkFileList, OneEntryList("x")), lang},
       ArchiveNoLanguage},
      {"default language not below the count",
       {lang, Chunk(ChunkSinglePageSelection, Bytes().u16(0xFFFF).u16(1))},
       ArchiveBadDefaultLanguage},
      {"no language at all", {}, ArchiveBadDefaultLanguage},
      {"short language block",
       {Chunk(ChunkLanguageBlock, Bytes().zeros(0x50))},
       ArchiveBadLanguageBlock},
      {"entry too short for its texts",
       {lang, Chunk(ChunkFileList, FileListBytes({badEntry}))},
       ArchiveBadFileList},
      {"count beyond the entries",
       {lang, Chunk(ChunkFileList,
                    [] {
                      Bytes b = OneEntryList("a");
                      b.put32(0, 2);
                      return b;
                    }())},
       ArchiveBadFileList},
      {"registry record cut",
       {lang, Chunk(ChunkRegistryEntryList, Bytes().u16(1).u32(2).u8(0).text("Software"))},
       ArchiveBadEntryList},
      {"patch without base",
       {lang, Chunk(ChunkFileList, FileListBytes({FileEntryBytes(patch)}))},
       ArchiveBadPatchBase},
      {"packed chunk shorter than its size field", {lang, packedShort}, ArchiveBadPacked},
      {"a digest too few",
       {lang, Chunk(ChunkFileList, FileListBytes({FileEntryBytes({}), FileEntryBytes({})})),
        Chunk(ChunkFileDigests, Bytes().zeros(FileDigestSize))},
       ArchiveBadDigests},
      {"a digest too many",
       {lang, Chunk(ChunkFileList, OneEntryList("a")),
        Chunk(ChunkFileDigests, Bytes().zeros(2 * FileDigestSize))},
       ArchiveBadDigests},
      {"a digest cut short",
       {lang, Chunk(ChunkFileList, OneEntryList("a")),
        Chunk(ChunkFileDigests, Bytes().zeros(FileDigestSize + 31))},
       ArchiveBadDigests},
      {"digests of a language without files",
       {lang, Chunk(ChunkFileDigests, Bytes().zeros(FileDigestSize))},
       ArchiveBadDigests},
      {"stored payload beyond the file",
       {lang,
        [] {
          Bytes c = Chunk(ChunkPanelBitmap, Bytes().u8(1));
          c.put32(4, 1u << 30);
          return c;
        }()},
       ArchiveReadFailed},
  };
  for (const auto& c : cases) {
    Loaded l(MakeSetup(c.chunks));
    ASSERT_TRUE(l.opened) << c.name;
    EXPECT_EQ(l.file.status(), c.status) << c.name;
    EXPECT_LE(l.a().languageCount, int(MaxLanguages)) << c.name;
  }
}

TEST(LanguageTexts, BoundsAndDamage) {
  LanguageSpec s = English();
  s.lists[0] = {"Welcome", "", "third"};
  s.absentLists = std::vector<bool>(11, false);
  s.absentLists[7] = true;
  Bytes block = LanguageBlockBytes(s);
  Language lang;
  ASSERT_TRUE(RelocateLanguage(block.data(), uint32_t(block.size()), &lang));
  EXPECT_STREQ(LanguageText(&lang, 0, 0), "Welcome");
  EXPECT_STREQ(LanguageText(&lang, 0, 1), "");       // an empty text keeps its place
  EXPECT_STREQ(LanguageText(&lang, 0, 2), "third");  // count - 1
  EXPECT_STREQ(LanguageText(&lang, 0, 3), "");       // count
  EXPECT_STREQ(LanguageText(&lang, 7, 0), "");       // absent list
  EXPECT_STREQ(LanguageText(&lang, 11, 0), "");
  EXPECT_STREQ(LanguageText(nullptr, 0, 0), "");
  EXPECT_STREQ(LanguageText(&lang, 6, 31), "incomplete");

  // A list whose count claims more texts than the record holds is clipped to its texts.
  Bytes tail = Bytes().zeros(LanguageBlockSize);
  tail.put32(0x28, LanguageBlockSize);
  tail.u16(5).text("one").text("two");
  tail.push_back('x');                          // an unterminated third text at the very end
  tail.put32(0x08, uint32_t(tail.size() - 1));  // languageName points at the unterminated text
  tail.put32(0x04, 100000);                     // uninstallName outside the record
  ASSERT_TRUE(RelocateLanguage(tail.data(), uint32_t(tail.size()), &lang));
  EXPECT_EQ(StringListSize(lang.stringLists[0], lang.end), 2u);
  EXPECT_STREQ(LanguageText(&lang, 0, 1), "two");
  EXPECT_STREQ(LanguageText(&lang, 0, 2), "");
  EXPECT_STREQ(LanguageText(&lang, 0, 4), "");
  EXPECT_EQ(lang.languageName, nullptr);
  EXPECT_EQ(lang.uninstallName, nullptr);
  EXPECT_EQ(lang.defaultFolder, nullptr);

  // A list offset at the record's last byte has no room for its count.
  tail.put32(0x28, uint32_t(tail.size() - 1));
  ASSERT_TRUE(RelocateLanguage(tail.data(), uint32_t(tail.size()), &lang));
  EXPECT_EQ(lang.stringLists[0], nullptr);
}

TEST(RootKeys, Table) {
  EXPECT_EQ(RootKeySlot(0), 0);
  EXPECT_EQ(RootKeySlot(3), 3);
  EXPECT_EQ(RootKeySlot(4), -1);
  EXPECT_EQ(RootKeySlot(15), -1);
  EXPECT_EQ(RootKeySlot(16), 1);
  EXPECT_EQ(RootKeySlot(0xFFFFFFFF), 1);
}

TEST(DialogTable, TemplateSpans) {
  Bytes t = Bytes().u32(8).u32(12).u32(0).u32(0);
  uint32_t off = 0, len = 0;
  ASSERT_TRUE(DialogTemplateSpan(t.data(), uint32_t(t.size()), 1, &off, &len));
  EXPECT_EQ(off, 12u);
  EXPECT_EQ(len, 4u);  // to the end of the payload
  EXPECT_FALSE(DialogTemplateSpan(t.data(), uint32_t(t.size()), 4, &off, &len));  // no table entry
  t.put32(0, 16);
  EXPECT_FALSE(
      DialogTemplateSpan(t.data(), uint32_t(t.size()), 0, &off, &len));  // offset at the end
  Bytes big = Bytes().u32(4).zeros(20000);
  ASSERT_TRUE(DialogTemplateSpan(big.data(), uint32_t(big.size()), 0, &off, &len));
  EXPECT_EQ(len, DialogTemplateMax);
}

// Where the texts of an entry begin depends on the blocks it carries; padding and
// further texts inside entrySize are stepped over.
TEST(FileEntries, BlocksStringsAndPadding) {
  struct Case {
    uint8_t flags;
    uint32_t stringsAt;
  } cases[] = {{0, 0x24},
               {CheckVersion, 0x38},
               {CheckLanguage, 0x38},
               {CheckVersion | CheckLanguage, 0x38},
               {HasFileTimes, 0x3C},
               {CheckLanguage | HasFileTimes, 0x50}};
  for (const auto& c : cases) {
    EntrySpec s;
    s.entryFlags = c.flags;
    s.versionMS = 0x00050002;
    s.versionLanguage = 0x0409;
    s.times[4] = 0xAABBCCDD;
    s.strings = {"bin\\tool.exe", "Tool", "Tool", "-x", "Tool", "-y", "extra"};
    s.padding = 7;
    EntrySpec second;
    second.strings[0] = "second";
    Bytes list = FileListBytes({FileEntryBytes(s), FileEntryBytes(second)});
    ASSERT_TRUE(CheckFileList(list.data(), uint32_t(list.size())));
    FileListView v = FileListOf(list.data());
    ASSERT_EQ(v.count, 2u);
    EXPECT_EQ(EntryStringsOffset(v.first), c.stringsAt);
    EXPECT_STREQ(GetEntryString(v.first, StringTargetName), "bin\\tool.exe");
    EXPECT_STREQ(GetEntryString(v.first, StringDesktopShortcutArgs), "-y");
    EXPECT_STREQ(GetEntryString(v.first, 6), "extra");
    EXPECT_STREQ(GetEntryString(v.first, 8), "");  // beyond the entry's texts
    EXPECT_STREQ(GetEntryString(NextEntry(v.first), 0), "second");
    EXPECT_EQ(EntryAt(v, 1), NextEntry(v.first));
    EXPECT_EQ(EntryAt(v, 2), nullptr);
    const VersionBlock* ver = EntryVersion(v.first);
    EXPECT_EQ(ver != nullptr, (c.flags & (CheckVersion | CheckLanguage)) != 0);
    if (ver) {
      EXPECT_EQ(ver->versionLanguage, 0x0409u);
    }
    const FileTimesBlock* times = EntryFileTimes(v.first);
    EXPECT_EQ(times != nullptr, (c.flags & HasFileTimes) != 0);
    if (times) {
      EXPECT_EQ(times->lastWrite.low, 0xAABBCCDDu);
    }
  }
  Bytes empty = Bytes().u32(0);
  EXPECT_TRUE(CheckFileList(empty.data(), 4));
  EXPECT_EQ(FileListOf(empty.data()).first, nullptr);
}

TEST(FileEntries, PatchBaseInAnotherLanguage) {
  EntrySpec base;
  base.strings[0] = "base.dll";
  EntrySpec patch;
  patch.entryFlags = IsPatch;
  patch.languageIndex = 0;
  patch.baseEntryIndex = 1;
  Loaded l(
      MakeSetup({Chunk(ChunkLanguageBlock, LanguageBlockBytes(English())),
                 Chunk(ChunkFileList, FileListBytes({FileEntryBytes({}), FileEntryBytes(base)})),
                 Chunk(ChunkLanguageBlock, LanguageBlockBytes(English())),
                 Chunk(ChunkFileList, FileListBytes({FileEntryBytes(patch)}))}));
  ASSERT_EQ(l.file.status(), ArchiveOk);
  const FileEntry* p = LanguageFiles(&l.a(), 1).first;
  const FileEntry* b = PatchBaseEntry(&l.a(), p);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(GetEntryString(b, 0), "base.dll");
}

// The index of target names the after-install step looks file references up in: the
// same answers as a walk of the list (the first entry whose name is SameText), for names
// that differ in case, in bit 5 outside A to Z, by a prefix, or not at all.
TEST(FileEntries, TargetNameIndexFindsWhatTheWalkFinds) {
  std::vector<std::string> names = {"Setup.INI",
                                    "setup.ini",
                                    "",
                                    "a",
                                    "A",
                                    "ab",
                                    "[x]",
                                    "{x}",
                                    "\xC1.txt",
                                    "\xE1.txt",
                                    "data\\tool.cfg",
                                    "DATA\\TOOL.CFG",
                                    "zz",
                                    "setup.in",
                                    "setup.inix"};
  std::srand(7);
  for (int i = 0; i < 300; ++i) {
    std::string n;
    for (int k = std::rand() % 4; k >= 0; --k) n += "aAbB_["[std::rand() % 6];
    names.push_back(n);
  }
  std::vector<Bytes> entries;
  for (const auto& n : names) {
    EntrySpec e;
    e.strings[0] = n;
    e.entryFlags = entries.size() % 3 ? HasFileTimes : 0;  // names at other offsets
    entries.push_back(FileEntryBytes(e));
  }
  Bytes list = FileListBytes(entries);
  ASSERT_TRUE(CheckFileList(list.data(), uint32_t(list.size())));
  FileListView v = FileListOf(list.data());
  std::vector<FileEntry*> table;
  for (FileEntry* e = v.first; table.size() < v.count; e = NextEntry(e)) table.push_back(e);
  SortByTargetName(table.data(), v.count);
  auto walk = [&](const char* name) -> FileEntry* {
    FileEntry* e = v.first;
    for (uint32_t i = 0; i < v.count; ++i, e = NextEntry(e))
      if (SameText(GetEntryString(e, 0), name)) return e;
    return nullptr;
  };
  std::vector<std::string> asked = names;
  for (const char* n : {"SETUP.INI", "b", "[X]", "{X}", "setup.ini ", "\xC1.TXT", "q", "~"})
    asked.push_back(n);
  for (const auto& n : asked)
    EXPECT_EQ(FindByTargetName(table.data(), v.count, n.c_str()), walk(n.c_str())) << n;
  EXPECT_EQ(FindByTargetName(table.data(), 0, "a"), nullptr);
}

TEST(EntryLists, IniRegistryAndFileEditRecords) {
  Bytes ini = Bytes().u16(2);
  ini.u8(OnlyIfAbsent).text("setup.ini").text("Main").text("Path").text("#InstallDir#");
  ini.u8(0).text("#WinDir#\\x.ini").text("S").text("K").text("");
  RecordCursor c = OpenRecordList(ini.data(), uint32_t(ini.size()));
  IniEntry ie;
  ASSERT_TRUE(NextIniEntry(&c, &ie));
  EXPECT_EQ(ie.flags, OnlyIfAbsent);
  EXPECT_STREQ(ie.file, "setup.ini");
  EXPECT_STREQ(ie.value, "#InstallDir#");
  ASSERT_TRUE(NextIniEntry(&c, &ie));
  EXPECT_STREQ(ie.key, "K");
  EXPECT_FALSE(NextIniEntry(&c, &ie));
  EXPECT_TRUE(CheckRecordList(ListIni, ini.data(), uint32_t(ini.size())));
  EXPECT_FALSE(CheckRecordList(ListIni, ini.data(), uint32_t(ini.size() - 1)));

  Bytes reg = Bytes().u16(1);
  reg.u32(2).u8(1).text("Software\\Tool").text("").text("#InstallDir#\\tool.exe");
  c = OpenRecordList(reg.data(), uint32_t(reg.size()));
  RegistryEntry re;
  ASSERT_TRUE(NextRegistryEntry(&c, &re));
  EXPECT_EQ(re.root, 2u);
  EXPECT_EQ(re.flags, 1);
  EXPECT_STREQ(re.name, "");
  EXPECT_STREQ(re.value, "#InstallDir#\\tool.exe");

  Bytes edit = Bytes().u16(2);
  edit.u32(uint32_t(-1)).u32(3).zeros(5).text("a.cfg").text("X=1").u8(0).u8(0xFF).u8('k');
  edit.u32(0).u32(0).zeros(5).text("b.cfg").text("Y");
  c = OpenRecordList(edit.data(), uint32_t(edit.size()));
  FileEditEntry fe;
  ASSERT_TRUE(NextFileEditEntry(&c, &fe));
  EXPECT_EQ(fe.offset, EditAfterPattern);
  EXPECT_EQ(fe.patternLength, 3u);
  EXPECT_EQ(0, std::memcmp(fe.pattern, "\0\xFFk", 3));
  ASSERT_TRUE(NextFileEditEntry(&c, &fe));
  EXPECT_EQ(fe.offset, 0);
  EXPECT_STREQ(fe.file, "b.cfg");
  // A pattern that claims more bytes than the record holds.
  edit.put32(6, 1000);
  EXPECT_FALSE(CheckRecordList(ListFileEdit, edit.data(), uint32_t(edit.size())));
}

// Packed chunks: U, then a packed stream; decoded into exactly U bytes. A stream that
// fails to decode, or decodes to fewer bytes than U, refuses the archive.
Bytes plain_(const Bytes& lang) { return Chunk(ChunkLanguageBlock, lang); }

TEST(ArchiveWalk, PackedChunks) {
  Bytes lang = LanguageBlockBytes(English());
  auto packedChunk = [](uint16_t id, const Bytes& content, uint32_t claimed) {
    Bytes p;
    p.u32(claimed).raw(StoredStream(content));
    return Chunk(id, p, ChunkPacked);
  };
  Bytes title = Bytes().text("Title");
  Loaded ok(MakeSetup({packedChunk(ChunkLanguageBlock, lang, uint32_t(lang.size())),
                       packedChunk(ChunkBackgroundTitle, title, uint32_t(title.size()))}));
  ASSERT_EQ(ok.file.status(), ArchiveOk);
  EXPECT_EQ(ok.a().languages[0].block.size, lang.size());
  EXPECT_STREQ(LanguageText(&ok.a().languages[0].record, 7, 2), "Cancel");
  EXPECT_STREQ(static_cast<const char*>(ok.a().backgroundTitle.data), "Title");

  // A title chunk without its NUL is dropped rather than read past its block.
  Loaded unterminated(
      MakeSetup({plain_(lang), Chunk(ChunkBackgroundTitle, Bytes().u8('T').u8('i'))}));
  EXPECT_EQ(unterminated.file.status(), ArchiveOk);
  EXPECT_EQ(unterminated.a().backgroundTitle.data, nullptr);

  Bytes plain = Chunk(ChunkLanguageBlock, lang);
  Bytes bad = Bytes().u32(6).u8(0x00).u8(0x00);  // block kind 0: invalid
  struct Case {
    const char* name;
    Bytes chunk;
  } cases[] = {{"stream longer than U", packedChunk(ChunkBackgroundTitle, title, 3)},
               {"stream shorter than U", packedChunk(ChunkBackgroundTitle, title, 9)},
               {"invalid block kind", Chunk(ChunkBackgroundTitle, bad, ChunkPacked)}};
  for (const auto& c : cases) {
    Loaded l(MakeSetup({plain, c.chunk}));
    EXPECT_EQ(l.file.status(), ArchiveBadPacked) << c.name;
    EXPECT_EQ(l.a().backgroundTitle.data, nullptr) << c.name;
  }
}

namespace {

// The walk over bytes in memory, keeping count of what it allocates.
class CountingSource : public ArchiveSource {
 public:
  explicit CountingSource(const Bytes& bytes) : bytes_(bytes) {}
  bool Read(void* dest, uint32_t size) override {
    if (pos_ > bytes_.size() || bytes_.size() - pos_ < size) return false;
    std::memcpy(dest, bytes_.data() + pos_, size);
    pos_ += size;
    return true;
  }
  bool Seek(uint32_t position) override {
    pos_ = position;
    return true;
  }
  uint32_t Position() override { return uint32_t(pos_); }
  bool Size(uint64_t* size) override {
    *size = bytes_.size();
    return true;
  }
  bool Unpack(void* dest, uint32_t size, uint32_t packedLength) override {
    size_t avail = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
    return UnpackBuffer(bytes_.data() + pos_, std::min<size_t>(packedLength, avail),
                        static_cast<uint8_t*>(dest), size, nullptr);
  }
  void* Alloc(uint32_t size) override {
    total += size;
    return std::malloc(size ? size : 1);
  }
  void Release(void* block) override { std::free(block); }
  uint64_t total = 0;  // bytes allocated, in all

 private:
  const Bytes& bytes_;
  size_t pos_ = 0;
};

struct Walked {
  CountingSource source;
  LoadedArchive archive{};
  int status;
  explicit Walked(const Bytes& b) : source(b) { status = WalkArchive(&source, kStub, &archive); }
  ~Walked() { ReleaseArchiveBlocks(&source, &archive); }
};

}  // namespace

// Size fields are claims: the walk allocates only what the packed bytes can really decode
// to, and never more than ArchiveLoadLimit in all, however many chunks claim it.
TEST(ArchiveWalk, AllocatesOnlyWhatThePackedDataHolds) {
  const uint16_t kinds[] = {ChunkPanelBitmap, ChunkBackgroundBitmap, ChunkDialogTable,
                            ChunkUninstallerImage};
  const uint32_t k256MiB = 256u << 20, k24MiB = 24u << 20;
  // The language, then `count` packed chunks of the kinds above, each claiming `claim`.
  auto chunks = [&](int count, uint32_t claim, const Bytes& stream) {
    std::vector<Bytes> c = {PlainLanguage()};
    for (int i = 0; i < count; ++i) c.push_back(PackedChunk(kinds[i], claim, stream));
    return c;
  };
  Bytes tiny = StoredStream(Bytes().u8('x'));
  Bytes bomb = ZeroStream(k256MiB);  // really decodes to 256 MiB
  Bytes slice = ZeroStream(k24MiB);
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    int status;
    uint64_t mostAllocated;  // in all
  } cases[] = {
      {"claims of 256 MiB with a one-byte stream", chunks(4, k256MiB, tiny), ArchiveBadPacked,
       1u << 20},
      {"four streams that decode to 256 MiB each", chunks(4, k256MiB, bomb), ArchiveTooLarge,
       1u << 20},
      {"three of 24 MiB, beyond the limit together", chunks(3, k24MiB, slice), ArchiveTooLarge,
       ArchiveLoadLimit},
      {"one of 24 MiB", chunks(1, k24MiB, slice), ArchiveOk, k24MiB + (1u << 20)},
  };
  for (const auto& c : cases) {
    Walked w(HostileSetup(kStub, c.chunks, Bytes().u8(1)));
    EXPECT_EQ(w.status, c.status) << c.name << ": " << ArchiveStatusText(w.status);
    EXPECT_LE(w.source.total, c.mostAllocated) << c.name;
  }
}

// 500,000 patch entries that all name the last entry as their base: the walk checks
// each base once, in constant time, rather than walking the list for every entry.
TEST(ArchiveWalk, PatchBasesOfALongListAreCheckedInLinearTime) {
  const uint32_t kFlood = 500000;
  uint32_t dataSize;
  Bytes data;
  Bytes list = PatchFloodList(kFlood, &dataSize, &data);
  Walked w(HostileSetup(kStub, {PlainLanguage(), Chunk(ChunkFileList, list)}, data));
  ASSERT_EQ(w.status, ArchiveOk) << ArchiveStatusText(w.status);
  EXPECT_EQ(LanguageFiles(&w.archive, 0).count, kFlood);
}
