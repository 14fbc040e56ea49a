// The LZMA2 decoder against liblzma: streams liblzma makes of real files of this machine
// (programs, libraries, documents, already-compressed data), and the LZMA2 streams inside
// the machine's .xz files and Debian packages, must decode to exactly what liblzma gives;
// pieces, passing over and damage as the setup program meets them.
#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "builder/encoder/lzma_pack.h"
#include "codec_stream.h"
#include "core/codec/lzma.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

Bytes ReadFile(const std::string& path, size_t most = SIZE_MAX) {
  std::ifstream in(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() > most) b.resize(most);
  return b;
}

struct Coding {
  uint32_t dictionary = 1u << 20;
  uint32_t preset = 6;
  uint32_t lc = 3, lp = 0, pb = 2;
};

// liblzma's raw LZMA2 encoding.
Bytes Encode(const Bytes& data, const Coding& c) {
  lzma_options_lzma o;
  lzma_lzma_preset(&o, c.preset);
  o.dict_size = c.dictionary;
  o.lc = c.lc;
  o.lp = c.lp;
  o.pb = c.pb;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes out(lzma_stream_buffer_bound(data.size()));
  size_t n = 0;
  EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &n,
                                   out.size()),
            LZMA_OK);
  out.resize(n);
  return out;
}

// liblzma's raw LZMA2 decoding of a whole stream (false when it refuses it).
bool LiblzmaDecode(const Bytes& stream, uint32_t dictionary, Bytes* out) {
  lzma_options_lzma o;
  lzma_lzma_preset(&o, 6);
  o.dict_size = dictionary;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&s, filters) != LZMA_OK) return false;
  out->clear();
  s.next_in = stream.data();
  s.avail_in = stream.size();
  lzma_ret r;
  do {
    size_t have = out->size();
    out->resize(have + 65536);
    s.next_out = out->data() + have;
    s.avail_out = 65536;
    r = lzma_code(&s, LZMA_FINISH);
    out->resize(have + 65536 - s.avail_out);
  } while (r == LZMA_OK);
  lzma_end(&s);
  return r == LZMA_STREAM_END;
}

// Our decoder with its dictionary, on the heap.
struct Ours {
  explicit Ours(uint32_t dictionary)
      : decoder(std::make_unique<Lzma2Decoder>()),
        dict(new uint8_t[LzmaDictionaryBytes(dictionary)]),
        size(LzmaDictionaryBytes(dictionary)) {}
  void Start(InflateInput* input, uint32_t budget) {
    decoder->Start(input, budget, dict.get(), size);
  }
  std::unique_ptr<Lzma2Decoder> decoder;
  std::unique_ptr<uint8_t[]> dict;
  uint32_t size;
};

// Decodes a whole stream in one Read of `size` bytes: the result, and the bytes.
int DecodeAll(const Bytes& stream, uint32_t dictionary, size_t size, RecordingSink* sink) {
  Ours ours(dictionary);
  MemoryInput input(stream.data(), stream.size());
  ours.Start(&input, uint32_t(stream.size()));
  int r = ours.decoder->Read(uint32_t(size), sink);
  return r ? r : ours.decoder->Finish();
}

// Real files of this machine, several kinds, sorted, a bounded sample of each.
std::vector<std::string> Corpus() {
  struct Kind {
    const char* root;
    bool (*match)(const fs::path&);
    size_t count;
  };
  const Kind kinds[] = {
      {"/usr/bin", [](const fs::path& p) { return p.extension().empty(); }, 6},
      {"/usr/share/wine", [](const fs::path& p) { return p.extension() == ".dll"; }, 4},
      {"/usr/i686-w64-mingw32/lib", [](const fs::path& p) { return p.extension() == ".a"; }, 3},
      {"/usr/share/doc", [](const fs::path& p) { return p.filename() == "copyright"; }, 12},
      {"/usr/include", [](const fs::path& p) { return p.extension() == ".h"; }, 12},
      {"/usr/share/doc", [](const fs::path& p) { return p.extension() == ".gz"; }, 6},
      {"/usr/share/icons", [](const fs::path& p) { return p.extension() == ".png"; }, 4},
  };
  std::vector<std::string> out;
  for (const Kind& k : kinds) {
    std::vector<std::string> found;
    std::error_code ec;
    if (!fs::is_directory(k.root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(
             k.root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (!it->is_symlink(ec) && it->is_regular_file(ec) && k.match(it->path()) &&
          it->file_size(ec) >= 2048)
        found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    for (size_t i = 0; i < k.count && i < found.size(); ++i)
      out.push_back(found[i * found.size() / k.count]);
  }
  return out;
}

// Every file of the corpus, at codings that reach every part of the format: the smallest
// dictionary (it wraps again and again), literal and position contexts at their extremes,
// the fastest level (another match finder) and the default.
TEST(Lzma2Decoder, RealFilesDecodeAsLiblzmaMadeThem) {
  const Coding codings[] = {
      {1u << 20, 6, 3, 0, 2}, {4096, 6, 3, 0, 2},     {65536, 0, 0, 4, 0},
      {65536, 6, 4, 0, 4},    {1u << 16, 9, 1, 3, 1},
  };
  size_t files = 0, bytes = 0;
  for (const std::string& path : Corpus()) {
    Bytes data = ReadFile(path, 3u << 20);
    ++files;
    bytes += data.size();
    for (const Coding& c : codings) {
      Bytes stream = Encode(data, c);
      RecordingSink sink;
      ASSERT_EQ(DecodeAll(stream, c.dictionary, data.size(), &sink), InflateOk)
          << path << " dictionary " << c.dictionary << " preset " << c.preset;
      ASSERT_TRUE(sink.data == data) << path << " dictionary " << c.dictionary;
    }
  }
  EXPECT_GE(files, 30u) << "too few files found on this machine";
  RecordProperty("files", int(files));
  RecordProperty("bytes", int(bytes));
}

// The xz container around an LZMA2 stream, as far as the test needs it: the blocks of
// a .xz file whose only filter is LZMA2, each with its dictionary size.
struct XzBlock {
  size_t data;  // offset of its LZMA2 stream
  uint32_t dictionary;
};

bool ReadVli(const Bytes& b, size_t* at, size_t end, uint64_t* v) {
  *v = 0;
  for (int i = 0; i < 9 && *at < end; ++i) {
    uint8_t c = b[(*at)++];
    *v |= uint64_t(c & 0x7F) << (7 * i);
    if (!(c & 0x80)) return true;
  }
  return false;
}

// The first block header of the xz stream at `start`: false when it is not one the test
// reads (another filter, or no xz stream at all).
bool FirstXzBlock(const Bytes& b, size_t start, XzBlock* block) {
  static const uint8_t magic[6] = {0xFD, '7', 'z', 'X', 'Z', 0};
  if (b.size() < start + 12 + 8 || std::memcmp(b.data() + start, magic, 6) != 0) return false;
  size_t at = start + 12, header = (size_t(b[at]) + 1) * 4;
  if (!b[at] || at + header > b.size()) return false;
  size_t end = at + header - 4;
  uint8_t flags = b[at + 1];
  at += 2;
  uint64_t v;
  if ((flags & 3) != 0) return false;  // one filter only
  if ((flags & 0x40) && !ReadVli(b, &at, end, &v)) return false;
  if ((flags & 0x80) && !ReadVli(b, &at, end, &v)) return false;
  uint64_t id, size;
  if (!ReadVli(b, &at, end, &id) || id != 0x21 || !ReadVli(b, &at, end, &size) || size != 1 ||
      at >= end)
    return false;
  uint8_t d = b[at];
  if (d > 39) return false;
  block->dictionary = (2u | (d & 1)) << (d / 2 + 11);
  block->data = start + 12 + header;
  return true;
}

// xz streams of this machine: its .xz files, and the data members of the Debian packages
// in apt's cache.
std::vector<std::pair<std::string, size_t>> XzStreams() {
  std::vector<std::pair<std::string, size_t>> out;
  std::vector<std::string> files;
  for (const char* root : {"/usr/share", "/usr/lib", "/var/cache/apt/archives"}) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::string e = it->path().extension().string();
      if (!it->is_symlink(ec) && it->is_regular_file(ec) && (e == ".xz" || e == ".deb") &&
          it->file_size(ec) < (8u << 20))
        files.push_back(it->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  const size_t most = 40;
  for (size_t i = 0; i < files.size() && out.size() < most;
       i += std::max<size_t>(1, files.size() / most)) {
    Bytes b = ReadFile(files[i], 4096);
    // A package is an ar archive: its members start behind 60-byte headers.
    if (b.size() > 8 && std::memcmp(b.data(), "!<arch>\n", 8) == 0) {
      size_t at = 8;
      while (at + 60 <= b.size()) {
        std::string name(reinterpret_cast<const char*>(b.data() + at), 16);
        size_t size = std::strtoul(reinterpret_cast<const char*>(b.data() + at + 48), nullptr, 10);
        if (name.rfind("data.tar.xz", 0) == 0 || name.rfind("control.tar.xz", 0) == 0)
          out.push_back({files[i], at + 60});
        at += 60 + size + (size & 1);
      }
    } else {
      out.push_back({files[i], 0});
    }
  }
  return out;
}

// LZMA2 streams that other programs made: each block's stream must decode to what
// liblzma makes of the whole xz stream, block after block, and end where it says.
TEST(Lzma2Decoder, MachineXzStreamsDecodeLikeLiblzma) {
  size_t checked = 0;
  for (const auto& [path, start] : XzStreams()) {
    Bytes file = ReadFile(path);
    XzBlock block;
    if (!FirstXzBlock(file, start, &block)) continue;
    // liblzma on the whole xz stream.
    lzma_stream s = LZMA_STREAM_INIT;
    ASSERT_EQ(lzma_stream_decoder(&s, UINT64_MAX, 0), LZMA_OK);
    Bytes expect(64u << 20);
    s.next_in = file.data() + start;
    s.avail_in = file.size() - start;
    s.next_out = expect.data();
    s.avail_out = expect.size();
    lzma_ret r = lzma_code(&s, LZMA_FINISH);
    expect.resize(expect.size() - s.avail_out);
    lzma_end(&s);
    if (r != LZMA_STREAM_END) continue;  // larger than the test's buffer, or not xz
    // Ours on the first block (a single-block stream holds it all; a multi-block one
    // holds as much as liblzma's first part).
    Ours ours(block.dictionary);
    MemoryInput input(file.data() + block.data, file.size() - block.data);
    ours.Start(&input, 0);
    RecordingSink sink;
    while (ours.decoder->Read(65536, &sink) == InflateOk) {
    }
    ASSERT_EQ(ours.decoder->Finish(), InflateOk) << path;
    ASSERT_GT(sink.data.size(), 0u) << path;
    ASSERT_LE(sink.data.size(), expect.size()) << path;
    ASSERT_TRUE(std::equal(sink.data.begin(), sink.data.end(), expect.begin())) << path;
    ++checked;
  }
  if (!checked) GTEST_SKIP() << "no .xz files or Debian packages on this machine";
  RecordProperty("streams", int(checked));
}

// Text with repeats near and far, noise that does not shrink (stored chunks), runs.
Bytes Mixed(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  static const char* words[] = {"setup ", "archive ", "volume ", "window ", "\r\n", "D01 "};
  while (b.size() < n) {
    switch (rng() % 6) {
      case 0:
      case 1: {
        const char* w = words[rng() % 6];
        b.insert(b.end(), w, w + strlen(w));
        break;
      }
      case 2:
        b.insert(b.end(), rng() % 300, uint8_t(rng()));
        break;
      case 3:
        if (rng() % 40 == 0)  // a stretch of noise long enough for stored chunks
          for (int i = 70000 + rng() % 9; i > 0; --i) b.push_back(uint8_t(rng()));
        break;
      default:
        if (b.size() > 1000) {
          size_t from = rng() % (b.size() - 500), len = 3 + rng() % 400;
          for (size_t i = 0; i < len; ++i) b.push_back(b[from + i]);
        }
    }
  }
  b.resize(n);
  return b;
}

// The stream's bytes taken in pieces of every size, each for a sink or passed over, come
// out as they lie in the data; no piece reaches beyond the dictionary.
TEST(Lzma2Decoder, PiecesAndPassingOverKeepTheirPlace) {
  const uint32_t dictionary = 65536;
  Bytes data = Mixed(900000, 3);
  Bytes stream = Encode(data, {dictionary, 6, 3, 0, 2});
  Bytes check;
  ASSERT_TRUE(LiblzmaDecode(stream, dictionary, &check));
  ASSERT_TRUE(check == data);

  std::mt19937 rng(5);
  Ours ours(dictionary);
  MemoryInput input(stream.data(), stream.size());
  ours.Start(&input, uint32_t(stream.size()));
  size_t at = 0;
  while (at < data.size()) {
    uint32_t n =
        uint32_t(std::min<size_t>(data.size() - at, rng() % 3 ? rng() % 5000 : rng() % 300000));
    bool take = rng() % 3 != 0;
    RecordingSink sink;
    ASSERT_EQ(ours.decoder->Read(n, take ? &sink : nullptr), InflateOk) << at;
    if (take) {
      ASSERT_EQ(sink.data.size(), n);
      ASSERT_TRUE(std::equal(sink.data.begin(), sink.data.end(), data.begin() + long(at))) << at;
      for (uint32_t w : sink.writes) EXPECT_LE(w, LzmaDictionaryBytes(dictionary));
    }
    at += n;
    EXPECT_EQ(ours.decoder->Produced(), at);
  }
  EXPECT_EQ(ours.decoder->Finish(), InflateOk);
  EXPECT_EQ(input.At(), stream.data() + stream.size());
}

// The builder's pieces, encoded apart with the data before them as their dictionary,
// are one stream to liblzma and to us: also where a piece starts in data that does not
// shrink, and with a piece that is the whole stream.
TEST(Lzma2Decoder, BuilderPiecesJoinIntoOneStream) {
  LzmaSettings settings;
  settings.dictionary = 65536;
  for (size_t size : {size_t(0), size_t(1), size_t(100000), size_t(1000000)}) {
    Bytes data = Mixed(size, uint32_t(size));
    Bytes stream = PackLzma(data, settings);
    Bytes check;
    ASSERT_TRUE(LiblzmaDecode(stream, settings.dictionary, &check)) << size;
    ASSERT_TRUE(check == data) << size;
    RecordingSink sink;
    ASSERT_EQ(DecodeAll(stream, settings.dictionary, data.size(), &sink), InflateOk) << size;
    ASSERT_TRUE(sink.data == data) << size;
  }
  // Pieces cost little: the whole stream is within a percent of liblzma's in one go.
  Bytes data = Mixed(1000000, 9);
  EXPECT_LT(double(PackLzma(data, settings).size()),
            1.01 * double(Encode(data, {65536, 6, 3, 0, 2}).size()));
}

// A source that fails on its second read.
struct FailingInput : InflateInput {
  MemoryInput inner;
  int reads = 0;
  FailingInput(const Bytes& b) : inner(b.data(), b.size()) {}
  bool Read(uint8_t* buffer, uint32_t want, uint32_t* got) override {
    if (++reads > 1) return false;
    return inner.Read(buffer, want < 100 ? want : 100, got);
  }
  void GiveBack(uint32_t count) override { inner.GiveBack(count); }
};

struct RefusingSink : OutputSink {
  bool IsReady() override { return true; }
  bool Write(const uint8_t*, uint32_t) override { return false; }
};

// Damage and misuse: every case ends with its result, never with a read or write outside
// the input, the dictionary or the sink's bytes (the sanitizer build runs this too).
TEST(Lzma2Decoder, DamagedStreamsAreRefused) {
  const uint32_t dictionary = 65536;
  Bytes data = Mixed(300000, 11);
  const Bytes good = Encode(data, {dictionary, 6, 3, 0, 2});
  ASSERT_GE(good[0], 0xE0);  // an LZMA chunk that resets everything, with its properties
  auto with = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* name;
    Bytes stream;
    size_t size;  // bytes to read before Finish
    int result;
  };
  const Case cases[] = {
      {"no input", {}, 1, InflateBadData},
      {"the end mark only, nothing asked", {0x00}, 0, InflateOk},
      {"the end mark before the bytes asked", {0x00}, 1, InflateBadData},
      {"a stored chunk without a new dictionary first",
       {0x02, 0x00, 0x00, 'a', 0x00},
       1,
       InflateBadData},
      {"a stored chunk with one", {0x01, 0x00, 0x00, 'a', 0x00}, 1, InflateOk},
      {"control byte 3", {0x03, 0x00, 0x00, 'a', 0x00}, 1, InflateBadData},
      {"control byte 0x7F", {0x7F, 0x00, 0x00, 'a', 0x00}, 1, InflateBadData},
      {"an LZMA chunk without a new dictionary first", with(0, uint8_t(0x80 | (good[0] & 0x1F))),
       data.size(), InflateBadData},
      {"an LZMA chunk without properties after a new dictionary",
       [&] {
         Bytes b = {0x01, 0x00, 0x00, 'a'};
         b.push_back(uint8_t(0xA0 | (good[0] & 0x1F)));
         b.insert(b.end(), good.begin() + 1, good.begin() + 5);
         b.insert(b.end(), good.begin() + 6, good.end());
         return b;
       }(),
       data.size() + 1, InflateBadData},
      {"properties 225", with(5, 225), data.size(), InflateBadData},
      {"lc + lp above 4 (lc 4, lp 1)", with(5, 4 + 9 * 1), data.size(), InflateBadData},
      {"a range coder whose first byte is not 0", with(6, 1), data.size(), InflateBadData},
      {"a chunk's packed size one short", with(4, uint8_t(good[4] - 1)), data.size(),
       InflateBadData},
      {"a chunk's packed size one long", with(4, uint8_t(good[4] + 1)), data.size(),
       InflateBadData},
      {"a chunk's output size one long", with(2, uint8_t(good[2] + 1)), data.size(),
       InflateBadData},
      {"cut short by one byte", Bytes(good.begin(), good.end() - 1), data.size(), InflateBadData},
      {"cut inside the first chunk", Bytes(good.begin(), good.begin() + 1000), data.size(),
       InflateBadData},
      {"a byte behind the end mark",
       [&] {
         Bytes b = good;
         b.push_back(0);
         return b;
       }(),
       data.size(), InflateBadData},
  };
  for (const Case& c : cases) {
    Ours ours(dictionary);
    MemoryInput input(c.stream.data(), c.stream.size());
    ours.Start(&input, uint32_t(c.stream.size()));
    RecordingSink sink;
    int r = ours.decoder->Read(uint32_t(c.size), &sink);
    if (!r) r = ours.decoder->Finish();
    EXPECT_EQ(r, c.result) << c.name;
  }
  // Every byte of a chunk's input changed in turn: refused, or decoded to some bytes.
  for (size_t at = 0; at < 400; ++at) {
    Bytes b = with(at, uint8_t(good[at] ^ 0x5A));
    Ours ours(dictionary);
    MemoryInput input(b.data(), b.size());
    ours.Start(&input, uint32_t(b.size()));
    RecordingSink sink;
    if (!ours.decoder->Read(uint32_t(data.size()), &sink)) ours.decoder->Finish();
  }
}

// A dictionary smaller than the stream's: the matches that reach beyond it are refused,
// not read from outside the dictionary.
TEST(Lzma2Decoder, MatchesBeyondTheDictionaryAreRefused) {
  Bytes data = Mixed(200000, 13);
  Bytes far = Mixed(30000, 14);  // the same 30 KB twice, 60 KB apart
  data.insert(data.begin() + 40000, far.begin(), far.end());
  data.insert(data.begin() + 100000, far.begin(), far.end());
  Bytes stream = Encode(data, {1u << 20, 6, 3, 0, 2});
  RecordingSink sink;
  EXPECT_EQ(DecodeAll(stream, 4096, data.size(), &sink), InflateBadData);
  EXPECT_EQ(DecodeAll(stream, 1u << 20, data.size(), &sink), InflateOk);
}

// A failing source and a refusing sink end the decoding as abandoned; without a budget
// the bytes behind the end mark are given back to the source.
TEST(Lzma2Decoder, SourceAndSinkFailuresAbandonAndUnusedInputIsGivenBack) {
  Bytes data = Mixed(100000, 15);
  Bytes stream = Encode(data, {65536, 6, 3, 0, 2});
  {
    Ours ours(65536);
    FailingInput input(stream);
    ours.Start(&input, 0);
    EXPECT_EQ(ours.decoder->Read(uint32_t(data.size()), nullptr), InflateAbandoned);
  }
  {
    Ours ours(65536);
    MemoryInput input(stream.data(), stream.size());
    ours.Start(&input, 0);
    RefusingSink refusing;
    EXPECT_EQ(ours.decoder->Read(uint32_t(data.size()), &refusing), InflateAbandoned);
  }
  Bytes followed = stream;
  followed.insert(followed.end(), {1, 2, 3, 4, 5});
  Ours ours(65536);
  MemoryInput input(followed.data(), followed.size());
  ours.Start(&input, 0);
  EXPECT_EQ(ours.decoder->Read(uint32_t(data.size()), nullptr), InflateOk);
  EXPECT_EQ(ours.decoder->Finish(), InflateOk);
  EXPECT_EQ(input.At(), followed.data() + stream.size());
}

}  // namespace
