// The Win32 side of the decoder on real files: reading from a file position, giving
// back unused input, the budgeted read through the data reader, the file sink and its
// write results, and the file checksum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../unit/codec_stream.h"
#include "core/archive/error_codes.h"
// The Win32 tree has no builder library: the deflate rewriter is compiled in here.
#include "builder/encoder/transcode.cpp"  // NOLINT(bugprone-suspicious-include)
#include "core/codec/checksum.h"
#include "unpack/data_reader.h"
#include "unpack/unpack.h"
#include "w32test.h"

// A stand-in data reader over one open file; it can be told to fail.
// With a next volume set, a short read goes on in that file, as the data reader does.
static HANDLE FakeData = INVALID_HANDLE_VALUE, FakeNext = INVALID_HANDLE_VALUE;
static bool FakeFails = false;
static std::vector<uint32_t> FakeRequests;
int ReadData(void* buffer, uint32_t count, uint32_t* got) {
  FakeRequests.push_back(count);
  *got = 0;
  if (FakeFails) return ErrorReadData;
  DWORD n = 0;
  if (!ReadFile(FakeData, buffer, count, &n, nullptr)) n = 0;
  if (n < count && FakeNext != INVALID_HANDLE_VALUE) {
    FakeData = FakeNext;
    FakeNext = INVALID_HANDLE_VALUE;
    DWORD more = 0;
    if (!ReadFile(FakeData, static_cast<uint8_t*>(buffer) + n, count - n, &more, nullptr)) more = 0;
    n += more;
  }
  *got = n;
  return 0;
}
HANDLE DataFile() { return FakeData; }
void UnreadData(uint32_t count) { SetFilePointer(FakeData, -LONG(count), nullptr, FILE_CURRENT); }

namespace {

using Bytes = std::vector<uint8_t>;

// A stream of about 100 KB: stored noise, then a fixed-code block of long matches.
void MakeStream(Bytes* packed, Bytes* plain) {
  StreamWriter w;
  Bytes model;
  uint32_t x = 12345;
  w.Bits(7, 4);
  w.Align();
  w.Bits(30000, 16);
  for (int i = 0; i < 30000; ++i) {
    x = x * 1103515245 + 12345;
    uint8_t b = uint8_t(x >> 16);
    w.Bits(b, 8);
    model.push_back(b);
  }
  w.Bits(5 | 8, 4);
  for (int i = 0; i < 300; ++i) {
    uint32_t length = 3 + (i * 53) % 256, distance = 1 + (i * 7919) % 30000;
    w.FixedMatch(length, distance);
    for (uint32_t k = 0; k < length; ++k) model.push_back(model[model.size() - distance]);
  }
  w.FixedLit(256);
  *packed = w.Done();
  *plain = model;
}

HANDLE OpenRead(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD Position(HANDLE file) { return SetFilePointer(file, 0, nullptr, FILE_CURRENT); }

class Unpack : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeStream(&packed, &plain);
    folder = w32test::ScratchFolder("codec");
    // A record in front, the stream, a record behind.
    Bytes file(100, 'P');
    file.insert(file.end(), packed.begin(), packed.end());
    file.insert(file.end(), 64, 'T');
    input = folder + "input.bin";
    ASSERT_TRUE(w32test::WriteFileBytes(input, file.data(), file.size()));
  }
  std::string folder, input;
  Bytes packed, plain;
};

TEST_F(Unpack, ToMemoryLeavesTheFileRightBehindTheStream) {
  for (uint32_t budget : {0u, 1u}) {
    HANDLE file = OpenRead(input);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetFilePointer(file, 100, nullptr, FILE_BEGIN);
    FakeData = file;
    FakeFails = false;
    FakeRequests.clear();
    Bytes out(plain.size());
    EXPECT_TRUE(
        UnpackToMemory(out.data(), uint32_t(out.size()), file, budget ? uint32_t(packed.size()) : 0)
            .decoded);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(Position(file), 100 + packed.size()) << "budget " << budget;
    if (budget)
      EXPECT_FALSE(FakeRequests.empty());
    else
      EXPECT_TRUE(FakeRequests.empty());
    // The wrong announced size is a failure, never a write past the buffer.
    SetFilePointer(file, 100, nullptr, FILE_BEGIN);
    Bytes small(1000 + 1, 0x5A);
    EXPECT_FALSE(UnpackToMemory(small.data(), 1000, file, 0).decoded);
    EXPECT_EQ(small[1000], 0x5A);
    CloseHandle(file);
  }
  Bytes out(plain.size());
  EXPECT_FALSE(UnpackToMemory(out.data(), uint32_t(out.size()), INVALID_HANDLE_VALUE, 0).decoded);
}

TEST_F(Unpack, GiveBackFollowsTheNextVolume) {
  // The stream runs from one file into the next; the budget is 10 bytes too long, so the
  // last read takes 10 bytes behind the stream, which go back to the second file.
  size_t split = packed.size() / 2 + 123;
  std::string first = folder + "SETUP.EXE", second = folder + "SETUP.D01";
  ASSERT_TRUE(w32test::WriteFileBytes(first, packed.data(), split));
  Bytes rest(packed.begin() + split, packed.end());
  rest.insert(rest.end(), 64, 'T');
  ASSERT_TRUE(w32test::WriteFileBytes(second, rest.data(), rest.size()));
  HANDLE a = OpenRead(first), b = OpenRead(second);
  FakeData = a;
  FakeNext = b;
  FakeFails = false;
  Bytes out(plain.size());
  EXPECT_TRUE(
      UnpackToMemory(out.data(), uint32_t(out.size()), a, uint32_t(packed.size() + 10)).decoded);
  EXPECT_EQ(out, plain);
  EXPECT_EQ(FakeData, b);
  EXPECT_EQ(Position(b), packed.size() - split);
  EXPECT_EQ(Position(a), split);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(Unpack, ToFileAndChecksum) {
  std::string output = folder + "out.$$A";
  HANDLE in = OpenRead(input);
  SetFilePointer(in, 100, nullptr, FILE_BEGIN);
  FakeData = in;
  FakeFails = false;
  HANDLE out = CreateFileA(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  UnpackResult result = UnpackToFile(out, in, uint32_t(packed.size()), nullptr);
  EXPECT_TRUE(result.decoded);
  EXPECT_EQ(result.readFailure, 0);
  EXPECT_EQ(result.writeResult, 0);
  EXPECT_EQ(Position(in), 100 + packed.size());
  CloseHandle(out);
  CloseHandle(in);

  std::string got;
  ASSERT_TRUE(w32test::ReadFileBytes(output, &got));
  EXPECT_EQ(Bytes(got.begin(), got.end()), plain);

  HANDLE check = OpenRead(output);
  EXPECT_EQ(FileChecksum(check), ChecksumUpdate(0, plain.data(), plain.size()));
  CloseHandle(check);
  std::string empty = folder + "empty.bin";
  ASSERT_TRUE(w32test::WriteFileBytes(empty, "", 0));
  check = OpenRead(empty);
  EXPECT_EQ(FileChecksum(check), 0u);
  CloseHandle(check);
}

TEST_F(Unpack, FailuresAreReported) {
  // A sink whose writes fail: write result 2, the unpack fails.
  HANDLE in = OpenRead(input);
  SetFilePointer(in, 100, nullptr, FILE_BEGIN);
  HANDLE readOnly = OpenRead(input);
  UnpackResult result = UnpackToFile(readOnly, in, 0, nullptr);
  EXPECT_FALSE(result.decoded);
  EXPECT_EQ(result.writeResult, SinkWriteFailed);
  CloseHandle(readOnly);

  // A data reader that fails abandons the unpack, and its code comes back.
  SetFilePointer(in, 100, nullptr, FILE_BEGIN);
  FakeData = in;
  FakeFails = true;
  Bytes out(plain.size());
  result = UnpackToMemory(out.data(), uint32_t(out.size()), in, uint32_t(packed.size()));
  EXPECT_FALSE(result.decoded);
  EXPECT_EQ(result.readFailure, ErrorReadData);
  FakeFails = false;

  // An invalid output handle writes nothing but decodes (the caller checks the file).
  SetFilePointer(in, 100, nullptr, FILE_BEGIN);
  result = UnpackToFile(INVALID_HANDLE_VALUE, in, 0, nullptr);
  EXPECT_TRUE(result.decoded);
  EXPECT_EQ(result.writeResult, 0);
  CloseHandle(in);
}

// The 32-bit decoder on streams nobody here wrote: the host's gzip-compressed manual
// pages (through Wine's Z: drive), rewritten into packed streams with their tokens
// unchanged. The gzip trailer's CRC-32 and size say what the decoded bytes must be.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

TEST_F(Unpack, HostGzipStreamsDecodeToTheirChecksums) {
  const char* pattern = "Z:\\usr\\share\\man\\man1\\*.gz";
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern, &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE) << "no manual pages under " << pattern;
  int checked = 0;
  std::string stream = folder + "stream.bin", output = folder + "plain.bin";
  do {
    std::string gz;
    if (!w32test::ReadFileBytes(std::string("Z:\\usr\\share\\man\\man1\\") + found.cFileName, &gz))
      continue;
    size_t start = GzipDataStart(reinterpret_cast<const uint8_t*>(gz.data()), gz.size());
    if (!start) continue;
    Bytes packed;
    size_t used = 0;
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(gz.data()) + start;
    ASSERT_TRUE(TranscodeDeflate({raw, gz.size() - start}, packed, &used)) << found.cFileName;
    if (start + used + 8 > gz.size()) continue;
    const uint8_t* trailer = raw + used;
    uint32_t crc = trailer[0] | trailer[1] << 8 | trailer[2] << 16 | uint32_t(trailer[3]) << 24;
    uint32_t size = trailer[4] | trailer[5] << 8 | trailer[6] << 16 | uint32_t(trailer[7]) << 24;
    ASSERT_TRUE(w32test::WriteFileBytes(stream, packed.data(), packed.size()));

    HANDLE in = OpenRead(stream);
    FakeData = in;
    FakeFails = false;
    HANDLE out = CreateFileA(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_TRUE(UnpackToFile(out, in, uint32_t(packed.size()), nullptr).decoded) << found.cFileName;
    CloseHandle(out);
    SetFilePointer(in, 0, nullptr, FILE_BEGIN);
    Bytes memory(size);
    EXPECT_TRUE(UnpackToMemory(memory.data(), size, in, 0).decoded) << found.cFileName;
    EXPECT_EQ(Position(in), packed.size());
    CloseHandle(in);

    std::string plainFile;
    ASSERT_TRUE(w32test::ReadFileBytes(output, &plainFile));
    EXPECT_EQ(plainFile.size(), size) << found.cFileName;
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(plainFile.data()), plainFile.size()), crc)
        << found.cFileName;
    EXPECT_EQ(Crc32(memory.data(), memory.size()), crc) << found.cFileName;
    ++checked;
  } while (checked < 150 && FindNextFileA(find, &found));
  FindClose(find);
  EXPECT_GE(checked, 100);
}

}  // namespace
