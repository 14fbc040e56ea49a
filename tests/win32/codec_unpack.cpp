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
#include "core/archive/records.h"
#include "core/codec/checksum.h"
#include "core/codec/content_check.h"
#include "core/codec/lzma.h"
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
// Offsets are positions in the one file; as with the real reader, no read can be placed
// at the data's end or beyond (there is no next volume).
static std::vector<uint32_t> FakeSeeks;
int SeekData(uint32_t offset) {
  FakeSeeks.push_back(offset);
  if (offset >= GetFileSize(FakeData, nullptr)) return ErrorReadData;
  SetFilePointer(FakeData, LONG(offset), nullptr, FILE_BEGIN);
  return 0;
}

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

// LZMA2 data, one decoder for the whole installation: a solid block's files taken in turn
// go on from one another, also when another read moved the data reader in between, and
// also once the decoder holds the whole rest of the stream, which ends with the data; a
// file taken alone (or again) starts the stream anew and passes over the files before it.
// The stream is three stored chunks, larger together than the decoder's input buffer,
// the last two without a new dictionary.
TEST_F(Unpack, LzmaBlocksGoOnFromFileToFile) {
  Bytes stream, plain3;
  uint32_t x = 777;
  for (int chunk = 0; chunk < 3; ++chunk) {
    uint32_t n = 60000 + 1111 * chunk;
    stream.push_back(chunk ? 0x02 : 0x01);
    stream.push_back(uint8_t((n - 1) >> 8));
    stream.push_back(uint8_t(n - 1));
    for (uint32_t i = 0; i < n; ++i) {
      x = x * 1103515245 + 12345;
      stream.push_back(uint8_t(x >> 16));
      plain3.push_back(uint8_t(x >> 16));
    }
  }
  stream.push_back(0x00);
  ASSERT_GT(stream.size(), uint32_t(LzmaInputSize));
  // Something else in front, so that the data reader has a place to be moved to.
  Bytes file(5000, 'F');
  file.insert(file.end(), stream.begin(), stream.end());
  std::string data = folder + "lzma.bin";
  ASSERT_TRUE(w32test::WriteFileBytes(data, file.data(), file.size()));
  FileEntry e = {};
  e.dataOffset = 5000;
  e.packedSize = uint32_t(stream.size());
  // Four files: 50,000 bytes, 1 byte, all but the last 100 bytes, those; the first ends
  // inside the first chunk, the third in the last.
  const uint32_t total = uint32_t(plain3.size());
  const uint32_t at[] = {0, 50000, 50001, total - 100}, size[] = {50000, 1, total - 50101, 100};
  HANDLE in = OpenRead(data);
  FakeData = in;
  FakeFails = false;
  std::string output = folder + "lzma.out";
  auto take = [&](int k) {
    HANDLE out = CreateFileA(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // The check sees the file's bytes alone, not those passed over.
    ContentCheck check;
    ContentCheckStart(&check, nullptr);
    UnpackResult r = UnpackLzma(out, &e, at[k], size[k], 65536, &check);
    CloseHandle(out);
    std::string got;
    EXPECT_TRUE(w32test::ReadFileBytes(output, &got));
    return r.decoded && r.readFailure == 0 && r.writeResult == 0 &&
           ContentChecksum(&check) == ChecksumUpdate(0, got.data(), got.size()) &&
           Bytes(got.begin(), got.end()) ==
               Bytes(plain3.begin() + at[k], plain3.begin() + at[k] + size[k]);
  };
  FakeSeeks.clear();
  EXPECT_TRUE(take(0));
  SetFilePointer(in, 10, nullptr, FILE_BEGIN);  // a patch's read, say
  EXPECT_TRUE(take(1));
  EXPECT_TRUE(take(2));
  SetFilePointer(in, 10, nullptr, FILE_BEGIN);
  EXPECT_TRUE(take(3));  // the decoder holds the rest: nothing is read, nowhere sought
  // The reads of the stream began at its start, then where it had read to, until it had
  // all of it.
  ASSERT_EQ(FakeSeeks.size(), 3u);
  EXPECT_EQ(FakeSeeks[0], 5000u);
  EXPECT_EQ(FakeSeeks[1], 5000u + uint32_t(LzmaInputSize));
  EXPECT_EQ(FakeSeeks[2], FakeSeeks[1]);
  // Alone, or again: from the start.
  EXPECT_TRUE(take(1));
  EXPECT_TRUE(take(0));
  EXPECT_EQ(FakeSeeks[3], 5000u);
  EXPECT_EQ(FakeSeeks[4], 5000u);
  // Damage: a stream that holds fewer bytes than the file asks for (read anew: the same
  // offset is the same stream, which the decoder would otherwise go on in).
  ReleaseLzma();
  e.packedSize -= 30000;
  HANDLE out = CreateFileA(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_FALSE(UnpackLzma(out, &e, at[2], size[2], 65536, nullptr).decoded);
  CloseHandle(out);
  CloseHandle(in);
  ReleaseLzma();
}

// The 32-bit LZMA decoder, as the setup program has it, on streams nobody here wrote: the
// LZMA2 blocks of the host's .xz files and of the Debian packages in apt's cache (through
// Wine's Z: drive), each checked against the size and the CRC-64 its xz container records.
uint64_t Crc64(const uint8_t* data, size_t size) {
  uint64_t crc = ~0ull;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xC96C5795D7870F42ull & (0 - (crc & 1)));
  }
  return ~crc;
}

uint64_t Vli(const uint8_t*& p, const uint8_t* end) {
  uint64_t v = 0;
  for (int i = 0; i < 9 && p < end; ++i) {
    v |= uint64_t(*p & 0x7F) << (7 * i);
    if (!(*p++ & 0x80)) break;
  }
  return v;
}

TEST_F(Unpack, HostXzStreamsDecodeToTheirChecks) {
  std::vector<std::string> files = {"Z:\\usr\\share\\gettext\\archive.dir.tar.xz"};
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA("Z:\\var\\cache\\apt\\archives\\*.deb", &found);
  for (int n = 0; find != INVALID_HANDLE_VALUE && n < 400; ++n) {
    if (n % 40 == 0 && found.nFileSizeLow < (6u << 20) && !found.nFileSizeHigh)
      files.push_back(std::string("Z:\\var\\cache\\apt\\archives\\") + found.cFileName);
    if (!FindNextFileA(find, &found)) break;
  }
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  int checked = 0;
  for (const std::string& path : files) {
    std::string bytes;
    if (!w32test::ReadFileBytes(path, &bytes)) continue;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* end = b + bytes.size();
    // A package's data member (else its control member), or the file itself.
    const uint8_t* xz = b;
    if (bytes.compare(0, 8, "!<arch>\n") == 0) {
      xz = nullptr;
      for (const uint8_t* at = b + 8; at + 60 <= end;) {
        size_t size = strtoul(reinterpret_cast<const char*>(at + 48), nullptr, 10);
        if (memcmp(at, "control.tar.xz", 14) == 0) xz = at + 60;
        if (memcmp(at, "data.tar.xz", 11) == 0) xz = at + 60;
        at += 60 + size + (size & 1);
      }
    }
    // Stream header (check type 4: CRC-64), then the first block's header with both
    // sizes and one filter, LZMA2.
    if (!xz || end - xz < 64 ||
        memcmp(xz,
               "\xFD"
               "7zXZ",
               6) != 0 ||
        xz[7] != 4)
      continue;
    const uint8_t* h = xz + 12;
    const uint8_t* data = h + (h[0] + 1) * 4;
    if ((h[1] & 0xC3) != 0xC0 || data > end) continue;
    const uint8_t* p = h + 2;
    uint64_t packed = Vli(p, data), unpacked = Vli(p, data);
    if (*p++ != 0x21 || *p++ != 1 || *p > 39 || unpacked > (24u << 20)) continue;
    uint32_t dictionary = (2u | (*p & 1)) << (*p / 2 + 11);
    const uint8_t* check = data + ((packed + 3) & ~3ull);
    if (check + 8 > end) continue;
    std::string stream = folder + "xz.bin", output = folder + "xz.out";
    ASSERT_TRUE(w32test::WriteFileBytes(stream, data, size_t(packed)));
    HANDLE in = OpenRead(stream);
    FakeData = in;
    FakeFails = false;
    FileEntry e = {};
    e.packedSize = uint32_t(packed);
    HANDLE out = CreateFileA(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_TRUE(UnpackLzma(out, &e, 0, uint32_t(unpacked), dictionary, nullptr).decoded) << path;
    CloseHandle(out);
    CloseHandle(in);
    ReleaseLzma();  // the next stream may want another dictionary
    std::string plain;
    ASSERT_TRUE(w32test::ReadFileBytes(output, &plain));
    uint64_t expect = 0;
    for (int k = 7; k >= 0; --k) expect = expect << 8 | check[k];
    EXPECT_EQ(plain.size(), unpacked) << path;
    EXPECT_EQ(Crc64(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), expect) << path;
    ++checked;
  }
  if (!checked) GTEST_SKIP() << "no .xz file or Debian package reachable on Z:";
  RecordProperty("streams", checked);
}
