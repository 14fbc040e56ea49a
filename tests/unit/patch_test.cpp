// Delta patches: the instruction and offset forms, the copy-position rule, damaged
// streams, the stream records, and encoder-to-decoder round trips on real files.
#include "builder/patch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/encoder/pack.h"
#include "core/patch/patch.h"

using Bytes = std::vector<uint8_t>;

namespace {

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// The copy position is set far from 0 so that negative offsets have room.
constexpr int64_t kStart = 3000000;

}  // namespace

TEST(PatchDecode, InstructionForms) {
  struct Case {
    Bytes instructions;
    uint32_t literals, copy;
  } cases[] = {
      {{0x80}, 1, 0},
      {{0x9F}, 32, 0},
      {{0xBF, 0x80}, 1, 33},
      {{0xE0, 0x80}, 3, 2},
      {{0xA0, 0x80}, 1, 2},
      {{0xDF, 0x80}, 2, 33},
      {{0x01, 0x80}, 0, 2},
      {{0x7F, 0x80}, 0, 128},
      {{0x00, 0x00, 0x00, 0x80}, 0, 129},
      {{0x00, 0xFF, 0xFF, 0x80}, 0, 65664},
  };
  Bytes literals(32, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.instructions));
    PatchCursor cursor;
    PatchInstruction op;
    StartPatch(&cursor, c.instructions.data(), uint32_t(c.instructions.size()), literals.data(),
               32);
    ASSERT_EQ(NextPatchOp(&cursor, &op), PatchOp);
    EXPECT_EQ(op.literalCount, c.literals);
    EXPECT_EQ(op.literals, literals.data());
    EXPECT_EQ(op.copyLength, c.copy);
    if (c.copy) {
      EXPECT_EQ(op.copyFrom, 0u);
    }
    EXPECT_EQ(cursor.position, int64_t(c.copy));
    EXPECT_EQ(cursor.literalsLeft, 32 - c.literals);
    EXPECT_EQ(NextPatchOp(&cursor, &op), PatchDone);
  }
}

TEST(PatchDecode, OffsetFormsBothWays) {
  struct Case {
    Bytes field;
    int32_t offset;
  } cases[] = {
      {{0xBF}, -1},
      {{0x80}, 0},
      {{0x9F}, 31},
      {{0xA0}, -32},
      {{0x00, 0x00}, 32},
      {{0x3F, 0xFF}, 16415},
      {{0x7F, 0xFF}, -33},
      {{0x40, 0x00}, -16416},
      {{0xC0, 0x00, 0x00}, 16416},
      {{0xDF, 0xFF, 0xFF}, 2113567},
      {{0xFF, 0xFF, 0xFF}, -16417},
      {{0xE0, 0x00, 0x00}, -2113568},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Bytes instructions = {0x01};  // copy 2
    instructions.insert(instructions.end(), c.field.begin(), c.field.end());
    PatchCursor cursor;
    PatchInstruction op;
    StartPatch(&cursor, instructions.data(), uint32_t(instructions.size()), nullptr, 0);
    cursor.position = kStart;
    ASSERT_EQ(NextPatchOp(&cursor, &op), PatchOp);
    EXPECT_EQ(int64_t(op.copyFrom) - kStart, c.offset);
    EXPECT_EQ(cursor.position, kStart + c.offset + 2);  // relative to the end of this copy next
    uint8_t written[3];
    ASSERT_EQ(WritePatchOffset(written, c.offset), c.field.size());
    EXPECT_EQ(Bytes(written, written + c.field.size()), c.field);
  }
}

// Offsets count from the end of the previous copy: 0 twice takes adjacent ranges, -1
// starts one byte before the end; inserts leave the position alone. A patch of copies
// alone rebuilds with an empty literal stream.
TEST(PatchDecode, CopyPositionsFollowThePreviousCopy) {
  Bytes base = Text("ABCDEFGHIJ");
  struct Case {
    Bytes instructions;
    const char* literals;
    const char* result;
  } cases[] = {
      {{0x01, 0x80, 0x01, 0x80}, "", "ABCD"},
      {{0x01, 0x80, 0x01, 0x80, 0x01, 0xBF}, "", "ABCDDE"},
      {{0x02, 0x80, 0x80, 0xA0, 0x80}, "xy", "ABCxyDE"},       // insert "x"; insert "y", copy 2
      {{0x01, 0x80, 0x03, 0x84, 0x01, 0xB8}, "", "ABGHIJCD"},  // +4, then -8 from the end (10)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    Bytes out;
    std::string error;
    Bytes literals = Text(c.literals);
    ASSERT_TRUE(sw::RebuildFromPatch(base, c.instructions, literals, 100, &out, &error)) << error;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.result);
  }
}

TEST(PatchDecode, DamageStopsAtTheEndsOfBothStreams) {
  struct Case {
    Bytes instructions;
    uint32_t literals;
    int step;
  } cases[] = {
      {{0x00, 0x05}, 4, PatchDamaged},        // the count needs two bytes
      {{0x00, 0x05, 0x00}, 4, PatchDamaged},  // the offset is missing
      {{0x01}, 4, PatchDamaged},
      {{0x01, 0x40}, 4, PatchDamaged},        // two-byte offset cut short
      {{0x01, 0xC0, 0x00}, 4, PatchDamaged},  // three-byte offset cut short
      {{0x84}, 4, PatchDamaged},              // five literals, four left
      {{0xE1}, 2, PatchDamaged},              // three literals, and the offset missing
      {{0x80}, 0, PatchNoLiterals},           // an insert, and no literal stream at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.instructions));
    // Exactly sized copies, so that a read past either end is caught by the sanitizer.
    Bytes instructions = c.instructions;
    Bytes literals(c.literals, 'x');
    PatchCursor cursor;
    PatchInstruction op;
    StartPatch(&cursor, instructions.data(), uint32_t(instructions.size()),
               literals.empty() ? nullptr : literals.data(), c.literals);
    EXPECT_EQ(NextPatchOp(&cursor, &op), c.step);
    EXPECT_EQ(cursor.instructionsLeft, instructions.size());  // nothing consumed
  }
}

TEST(PatchDecode, CopiesOutsideTheBaseAreRefused) {
  Bytes base = Text("ABCDEFGH");
  struct Case {
    Bytes instructions;
    uint64_t maxSize;
  } cases[] = {
      {{0x01, 0xBF}, 100},              // from -1
      {{0x01, 0x86}, 100},              // 6 + 2 = 8: fits, then
      {{0x01, 0x86, 0x01, 0x80}, 100},  // from 8: beyond the end
      {{0x01, 0x40, 0x00}, 100},        // far below 0
      {{0x7F, 0x80}, 1000},             // longer than the base
      {{0x01, 0x80, 0x01, 0x80}, 3},    // longer than the entry's size
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Bytes out;
    std::string error;
    bool ok = sw::RebuildFromPatch(base, cases[i].instructions, {}, cases[i].maxSize, &out, &error);
    EXPECT_EQ(ok, i == 1) << error;
  }
}

namespace {

class BytesSource : public PatchSource {
 public:
  explicit BytesSource(const Bytes& b) : b_(b) {}
  bool Read(void* buffer, uint32_t count) override {
    if (b_.size() - at < count) return false;
    std::memcpy(buffer, b_.data() + at, count);
    at += count;
    return true;
  }
  size_t at = 0;

 private:
  const Bytes& b_;
};

}  // namespace

TEST(PatchRecords, HeaderFieldsAndWidths) {
  struct Case {
    Bytes header;
    uint32_t size, packed;
  } cases[] = {
      {{0x00, 0x00, 0x00}, 0, 0},  // empty: ends after the size field
      {{0x01, 0x00, 0x00}, 0, 0},  // packed but empty: no packed size
      {{0x00, 0x34, 0x12}, 0x1234, 0},
      {{0x02, 0x78, 0x56, 0x34, 0x12}, 0x12345678, 0},
      {{0x01, 0x10, 0x00, 0x08, 0x00}, 16, 8},
      {{0x05, 0x10, 0x00, 0x08, 0x00, 0x01, 0x00}, 16, 0x10008},
      {{0x07, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00}, 0x20000, 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.header));
    Bytes bytes = c.header;
    bytes.push_back(0xEE);  // what follows stays unread
    BytesSource source(bytes);
    PatchRecord r;
    ASSERT_TRUE(ReadPatchRecord(&source, &r));
    EXPECT_EQ(r.size, c.size);
    EXPECT_EQ(r.packedSize, c.packed);
    EXPECT_EQ(source.at, c.header.size());
    // Each cut-short header fails.
    for (size_t n = 0; n < c.header.size(); ++n) {
      Bytes cut(c.header.begin(), c.header.begin() + long(n));
      BytesSource s(cut);
      EXPECT_FALSE(ReadPatchRecord(&s, &r)) << n;
    }
  }
  // The writer picks the shortest widths and never writes a packed size for an empty stream.
  uint8_t out[9];
  EXPECT_EQ(WritePatchRecordHeader(out, 0, true, 5), 3u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(WritePatchRecordHeader(out, 0x10000, true, 0xFFFF), 7u);
  EXPECT_EQ(out[0], 0x03);
  EXPECT_EQ(WritePatchRecordHeader(out, 0x10000, true, 0x10000), 9u);
  EXPECT_EQ(out[0], 0x07);
}

namespace {

// Encodes, writes the records (packed where smaller), reads them back and rebuilds.
void RoundTrip(const Bytes& base, const Bytes& target, size_t* patchSize = nullptr) {
  Bytes data = sw::PatchData(base, target, 9);
  sw::PatchStreams streams;
  std::string error;
  ASSERT_TRUE(sw::ReadPatchStreams(sw::ReadFromMemory(data), 0, &streams, &error)) << error;
  Bytes out;
  ASSERT_TRUE(sw::RebuildFromPatch(base, streams.instructions, streams.literals, target.size(),
                                   &out, &error))
      << error;
  ASSERT_EQ(out.size(), target.size());
  EXPECT_TRUE(out == target);
  if (patchSize) *patchSize = data.size();
}

}  // namespace

TEST(PatchRoundTrip, EditedCopiesAndEdges) {
  Bytes text;
  for (int i = 0; i < 4000; ++i) {
    std::string line = "line " + std::to_string(i * 7919 % 10007) + " of the file\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  Bytes edited = text;
  edited.erase(edited.begin() + 5000, edited.begin() + 5100);
  edited.insert(edited.begin() + 20000, text.begin() + 30000, text.begin() + 31000);  // moved text
  const char* insert = "a new paragraph in the middle";
  edited.insert(edited.begin() + 40000, insert, insert + std::strlen(insert));
  edited[100] ^= 0x55;
  Bytes big(300000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 2654435761u >> 13);

  size_t size = 0;
  RoundTrip(text, edited, &size);
  EXPECT_LT(size, 2000u);      // the edits, not the file
  RoundTrip(big, big, &size);  // one long copy in pieces of at most 65664
  EXPECT_LT(size, 64u);
  RoundTrip({}, text);
  RoundTrip(text, {});
  RoundTrip(Text("abc"), Text("abcabc"));
  Bytes reversed(big.rbegin(), big.rend());
  RoundTrip(big, reversed);
}

// Bases of up to 16 KiB have a hash table of their own size: the fullest one (random
// bytes, every hash value different, half the slots taken) and a sparse one (text) must
// still find every moved block.
TEST(PatchRoundTrip, SmallBasesFindTheirCopies) {
  Bytes noise(16384 + 3);
  uint32_t x = 12345;
  for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 23);
  Bytes text;
  while (text.size() < 9000) {
    std::string line = "entry " + std::to_string(text.size() * 7919 % 10007) + " = value\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  for (const Bytes* base : {&noise, &text}) {
    // The base's eight blocks in reverse order, one byte changed in each.
    const size_t block = base->size() / 8;
    Bytes target;
    for (size_t i = 8; i-- > 0;) {
      target.insert(target.end(), base->begin() + long(i * block),
                    base->begin() + long((i + 1) * block));
      target[target.size() - block / 2] ^= 0x5A;
    }
    size_t size = 0;
    RoundTrip(*base, target, &size);
    EXPECT_LT(size, 200u);
  }
}

// Two builds of the same Windows libraries (the cross compiler's two thread models).
TEST(PatchRoundTrip, RealLibraryVersions) {
  const std::string a = "/usr/lib/gcc/i686-w64-mingw32/12-posix/",
                    b = "/usr/lib/gcc/i686-w64-mingw32/12-win32/";
  int pairs = 0;
  for (const char* name : {"libatomic-1.dll", "libobjc-4.dll", "libgcc_s_dw2-1.dll"}) {
    Bytes base = ReadAll(a + name), target = ReadAll(b + name);
    if (base.empty() || target.empty()) continue;
    SCOPED_TRACE(name);
    ++pairs;
    size_t size = 0;
    RoundTrip(base, target, &size);
    EXPECT_LT(size, PackStream(target).size());  // worth storing as a patch
  }
  if (!pairs) GTEST_SKIP() << "the cross compiler's libraries are not installed";
}

TEST(PatchRecords, PackedSizesMustBeExact) {
  Bytes contents(5000, 'q');
  Bytes record = sw::PatchRecordBytes(contents, 9);
  ASSERT_EQ(record[0] & PatchRecordPacked, PatchRecordPacked);
  Bytes empty = sw::PatchRecordBytes({}, 9);
  Bytes data = record;
  data.insert(data.end(), empty.begin(), empty.end());
  sw::PatchStreams s;
  std::string error;
  ASSERT_TRUE(sw::ReadPatchStreams(sw::ReadFromMemory(data), 0, &s, &error)) << error;
  EXPECT_EQ(s.instructions, contents);
  EXPECT_TRUE(s.literals.empty());
  // One packed byte more than the stream takes: the next record would be misplaced.
  uint32_t packed = uint32_t(record[3] | record[4] << 8);
  Bytes longer = record;
  longer[3] = uint8_t(packed + 1);
  longer[4] = uint8_t((packed + 1) >> 8);
  longer.insert(longer.begin() + 5 + packed, 0);
  longer.insert(longer.end(), empty.begin(), empty.end());
  EXPECT_FALSE(sw::ReadPatchStreams(sw::ReadFromMemory(longer), 0, &s, &error));
  // Cut short anywhere: an error, never a read past the data.
  for (size_t n = 0; n < data.size(); n += 7) {
    Bytes cut(data.begin(), data.begin() + long(n));
    EXPECT_FALSE(sw::ReadPatchStreams(sw::ReadFromMemory(cut), 0, &s, &error)) << n;
  }
}
