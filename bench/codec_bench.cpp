// Codec figures on a corpus of real files from this machine (programs, Windows DLLs,
// text, already-compressed data): packed size against libdeflate level 12 and zopfli,
// decode speed against zlib and libdeflate; LZMA2 size and decode speed against liblzma;
// each measured side by side in this run.
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "builder/encoder/lzma_pack.h"
#include "builder/encoder/pack.h"
#include "core/codec/checksum.h"
#include "core/codec/inflate.h"
#include "core/codec/lzma.h"

void PatchBench();
void ProjectBench();
void BuildBench();

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

struct Sample {
  std::string path, kind;
  Bytes data;
  Bytes deflate;  // libdeflate level 12, raw
  Bytes packed;   // ours
};

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Regular files under `roots` whose name matches, taken in sorted order until `budget`
// bytes are collected; each file at most `cap` bytes (longer ones are cut).
void Collect(std::vector<Sample>& out, const std::string& kind, std::vector<std::string> roots,
             bool (*match)(const fs::path&), size_t budget, size_t cap) {
  std::vector<std::string> files;
  for (const std::string& root : roots) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (!it->is_symlink(ec) && it->is_regular_file(ec) && match(it->path()) &&
          it->file_size(ec) >= 4096)
        files.push_back(it->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  // Spread over the list rather than taking one folder's files only.
  size_t step = std::max<size_t>(1, files.size() / 400), total = 0;
  for (size_t i = 0; i < files.size() && total < budget; i += step) {
    Bytes d = ReadAll(files[i]);
    if (d.size() > cap) d.resize(cap);
    total += d.size();
    out.push_back({files[i], kind, std::move(d), {}, {}});
  }
}

bool IsProgram(const fs::path& p) { return p.extension().empty(); }
bool IsDll(const fs::path& p) { return p.extension() == ".dll"; }
bool IsText(const fs::path& p) {
  std::string n = p.filename().string(), e = p.extension().string();
  return n == "copyright" || e == ".txt" || e == ".html" || e == ".md" || e == ".h";
}
bool IsCompressed(const fs::path& p) { return p.extension() == ".gz" || p.extension() == ".png"; }

// Seconds to decode every sample once with `decode`.
template <typename F>
double DecodeTime(const std::vector<Sample>& corpus, F decode) {
  auto t0 = Clock::now();
  for (const Sample& s : corpus)
    if (!decode(s)) {
      std::fprintf(stderr, "bench: decode failed on %s\n", s.path.c_str());
      std::exit(1);
    }
  return Seconds(t0, Clock::now());
}

std::vector<Sample> CollectCorpus() {
  std::vector<Sample> corpus;
  Collect(corpus, "programs", {"/usr/bin"}, IsProgram, 10u << 20, 2u << 20);
  Collect(corpus, "dlls",
          {"/usr/lib/gcc/i686-w64-mingw32", "/usr/share/wine", "/usr/i686-w64-mingw32"}, IsDll,
          8u << 20, 2u << 20);
  Collect(corpus, "text", {"/usr/share/doc", "/usr/include"}, IsText, 6u << 20, 1u << 20);
  Collect(corpus, "compressed",
          {"/usr/share/doc", "/usr/share/man", "/usr/share/icons", "/usr/share/pixmaps"},
          IsCompressed, 3u << 20, 1u << 20);
  return corpus;
}

void PutU32(std::FILE* f, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}

// The corpus for bench/decode/decode_bench.cpp (its header describes the records): every
// sample packed at level 9, then the already-compressed samples as stored blocks, then
// every sample as an LZMA2 stream.
int WriteDecodeCorpus(const char* path) {
  std::vector<Sample> corpus = CollectCorpus();
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::fprintf(stderr, "bench: cannot write %s\n", path);
    return 1;
  }
  for (int set = 0; set < 3; ++set)
    for (const Sample& s : corpus) {
      if (set == 1 && s.kind != "compressed") continue;
      Bytes packed = set == 0   ? PackStream(s.data, 9)
                     : set == 1 ? PackStored(s.data)
                                : PackLzma(s.data, LzmaSettings{});
      std::fputc(set, f);
      PutU32(f, uint32_t(s.data.size()));
      PutU32(f, ChecksumUpdate(0, s.data.data(), s.data.size()));
      PutU32(f, uint32_t(packed.size()));
      std::fwrite(packed.data(), 1, packed.size(), f);
    }
  return std::fclose(f) == 0 ? 0 : 1;
}

// Seconds of the best of `rounds` rounds for each decoder, taking turns.
template <typename... F>
std::vector<double> BestTimes(int rounds, const std::vector<Sample>& corpus, F... decoders) {
  std::vector<double> best(sizeof...(decoders), 1e30);
  for (int r = 0; r < rounds; ++r) {
    size_t i = 0;
    ((best[i] = std::min(best[i], DecodeTime(corpus, decoders)), ++i), ...);
  }
  return best;
}

// liblzma's raw LZMA2 stream of `data` in one go, at the builder's settings.
Bytes LiblzmaStream(const Bytes& data) {
  lzma_options_lzma o;
  lzma_lzma_preset(&o, 6);
  o.dict_size = LzmaSettings{}.dictionary;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes out(data.size() + data.size() / 16 + 4096);
  size_t used = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &used,
                             out.size()) != LZMA_OK) {
    std::fprintf(stderr, "bench: liblzma failed to encode\n");
    std::exit(1);
  }
  out.resize(used);
  return out;
}

// A sink that copies into a buffer, as liblzma's output does.
struct CopySink : OutputSink {
  uint8_t* at;
  bool IsReady() override { return true; }
  bool Write(const uint8_t* data, uint32_t n) override {
    std::memcpy(at, data, n);
    at += n;
    return true;
  }
};

// The builder's LZMA2 streams against liblzma's at the same settings: each sample alone,
// and the whole corpus as one solid stream (ours in pieces, liblzma in one go); then the
// setup program's decoder against liblzma's on the samples, taking turns.
void LzmaFigures(const std::vector<Sample>& corpus) {
  size_t ours = 0, theirs = 0, total = 0;
  std::vector<Bytes> oursPacked, theirsPacked;
  Bytes all;
  for (const Sample& s : corpus) {
    oursPacked.push_back(PackLzma(s.data, LzmaSettings{}));
    theirsPacked.push_back(LiblzmaStream(s.data));
    ours += oursPacked.back().size();
    theirs += theirsPacked.back().size();
    total += s.data.size();
    all.insert(all.end(), s.data.begin(), s.data.end());
  }
  size_t oursSolid = PackLzma(all, LzmaSettings{}).size(), theirsSolid = LiblzmaStream(all).size();
  size_t largest = 0;
  for (const Sample& s : corpus) largest = std::max(largest, s.data.size());
  Bytes out(largest), dictionary(LzmaDictionaryBytes(uint32_t(largest)));
  auto decoder = std::make_unique<Lzma2Decoder>();
  double tOurs = 1e30, tTheirs = 1e30;
  for (int r = 0; r < 5; ++r) {
    auto t0 = Clock::now();
    for (size_t i = 0; i < corpus.size(); ++i) {
      MemoryInput input(oursPacked[i].data(), oursPacked[i].size());
      decoder->Start(&input, uint32_t(oursPacked[i].size()), dictionary.data(),
                     uint32_t(dictionary.size()));
      CopySink sink;
      sink.at = out.data();
      if (decoder->Read(uint32_t(corpus[i].data.size()), &sink) != InflateOk ||
          decoder->Finish() != InflateOk ||
          (r == 0 && std::memcmp(out.data(), corpus[i].data.data(), corpus[i].data.size()))) {
        std::fprintf(stderr, "bench: our LZMA2 decoder failed on %s\n", corpus[i].path.c_str());
        std::exit(1);
      }
    }
    tOurs = std::min(tOurs, Seconds(t0, Clock::now()));
    t0 = Clock::now();
    for (size_t i = 0; i < corpus.size(); ++i) {
      lzma_options_lzma o;
      lzma_lzma_preset(&o, 6);
      o.dict_size = uint32_t(dictionary.size());
      lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
      size_t inAt = 0, outAt = 0;
      if (lzma_raw_buffer_decode(filters, nullptr, theirsPacked[i].data(), &inAt,
                                 theirsPacked[i].size(), out.data(), &outAt,
                                 corpus[i].data.size()) != LZMA_OK ||
          outAt != corpus[i].data.size()) {
        std::fprintf(stderr, "bench: liblzma failed to decode %s\n", corpus[i].path.c_str());
        std::exit(1);
      }
    }
    tTheirs = std::min(tTheirs, Seconds(t0, Clock::now()));
  }
  std::printf(
      "lzma2 (8 MB dictionary): ours %zu bytes, liblzma %zu; solid: ours %zu, liblzma %zu\n", ours,
      theirs, oursSolid, theirsSolid);
  std::printf("lzma2 decode MB/s: ours %.1f, liblzma %.1f\n", total / 1e6 / tOurs,
              total / 1e6 / tTheirs);
  std::printf("lzma_size_vs_liblzma=%.4f\n", double(ours) / double(theirs));
  std::printf("lzma_solid_size_vs_liblzma=%.4f\n", double(oursSolid) / double(theirsSolid));
  std::printf("lzma_decode_speed_vs_liblzma=%.3f\n", tTheirs / tOurs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "write-decode-corpus") == 0)
    return WriteDecodeCorpus(argv[2]);
  bool quick = argc > 1 && std::strcmp(argv[1], "quick") == 0;  // no zopfli
  // First, while this process is small: a build's peak memory is read from the child's
  // resource usage, which counts the pages the child shared with this process before exec.
  BuildBench();  // bench/build_bench.cpp
  std::vector<Sample> corpus = CollectCorpus();

  size_t total = 0;
  for (const Sample& s : corpus) total += s.data.size();
  std::printf("corpus: %zu files, %.1f MB\n", corpus.size(), total / 1e6);

  // Sizes: libdeflate 12 and ours over the whole corpus.
  libdeflate_compressor* c12 = libdeflate_alloc_compressor(12);
  size_t sizeLd = 0, sizeOurs = 0;
  auto t0 = Clock::now();
  for (Sample& s : corpus) {
    s.deflate.resize(libdeflate_deflate_compress_bound(c12, s.data.size()));
    s.deflate.resize(libdeflate_deflate_compress(c12, s.data.data(), s.data.size(),
                                                 s.deflate.data(), s.deflate.size()));
    sizeLd += s.deflate.size();
  }
  double ldSeconds = Seconds(t0, Clock::now());
  t0 = Clock::now();
  for (Sample& s : corpus) {
    s.packed = PackStream(s.data, 9);
    sizeOurs += s.packed.size();
  }
  double oursSeconds = Seconds(t0, Clock::now());
  libdeflate_free_compressor(c12);
  std::printf("libdeflate 12: %zu bytes (%.1f MB/s)\n", sizeLd, total / 1e6 / ldSeconds);
  std::printf("ours level 9:  %zu bytes (%.1f MB/s)\n", sizeOurs, total / 1e6 / oursSeconds);
  const char* kinds[] = {"programs", "dlls", "text", "compressed"};
  for (const char* k : kinds) {
    size_t a = 0, b = 0, n = 0;
    for (const Sample& s : corpus)
      if (s.kind == k) a += s.packed.size(), b += s.deflate.size(), n += s.data.size();
    std::printf("  %-10s %8.1f KB -> ours %8.1f KB, libdeflate 12 %8.1f KB (ratio %.4f)\n", k,
                n / 1e3, a / 1e3, b / 1e3, double(a) / double(b));
  }

  // zopfli is slow: a subset, every n-th file, about 1.5 MB.
  size_t subsetTarget = quick ? 0 : 400000,
         step = std::max<size_t>(1, total / std::max<size_t>(subsetTarget, 1)), zopfliSize = 0,
         oursSubset = 0, subsetBytes = 0;
  double zopfliSeconds = 0, oursSubsetSeconds = 0;
  {
    size_t acc = 0;
    ZopfliOptions options;
    ZopfliInitOptions(&options);
    for (const Sample& s : corpus) {
      acc += s.data.size();
      if (acc < step || subsetBytes >= subsetTarget) continue;
      acc = 0;
      size_t len = std::min<size_t>(s.data.size(), 128u << 10);
      unsigned char* out = nullptr;
      size_t outSize = 0;
      auto z0 = Clock::now();
      ZopfliCompress(&options, ZOPFLI_FORMAT_DEFLATE, s.data.data(), len, &out, &outSize);
      zopfliSeconds += Seconds(z0, Clock::now());
      free(out);
      zopfliSize += outSize;
      auto o0 = Clock::now();
      oursSubset += PackStream(std::span<const uint8_t>(s.data.data(), len), 9).size();
      oursSubsetSeconds += Seconds(o0, Clock::now());
      subsetBytes += len;
    }
  }
  std::printf(
      "zopfli subset: %.2f MB, zopfli %zu bytes (%.2f MB/s), ours %zu bytes (%.2f MB/s, %.1fx "
      "faster)\n",
      subsetBytes / 1e6, zopfliSize, subsetBytes / 1e6 / zopfliSeconds, oursSubset,
      subsetBytes / 1e6 / oursSubsetSeconds, zopfliSeconds / oursSubsetSeconds);

  // Decode speed: the same tokens, as raw deflate for zlib and libdeflate and as our
  // packed stream for ours.
  size_t maxOut = 0;
  for (const Sample& s : corpus) maxOut = std::max(maxOut, s.data.size());
  Bytes out(maxOut);
  // The three decoders take turns, so that a busy machine slows all of them alike;
  // the best round of each counts.
  auto ours = [&](const Sample& s) {
    return UnpackBuffer(s.packed.data(), s.packed.size(), out.data(), s.data.size(), nullptr);
  };
  z_stream z{};
  inflateInit2(&z, -15);
  auto zlib = [&](const Sample& s) {
    inflateReset(&z);
    z.next_in = const_cast<uint8_t*>(s.deflate.data());
    z.avail_in = uInt(s.deflate.size());
    z.next_out = out.data();
    z.avail_out = uInt(s.data.size());
    return inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == s.data.size();
  };
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  auto ldec = [&](const Sample& s) {
    return libdeflate_deflate_decompress(d, s.deflate.data(), s.deflate.size(), out.data(),
                                         s.data.size(), nullptr) == LIBDEFLATE_SUCCESS;
  };
  double tOurs = 1e30, tZlib = 1e30, tLd = 1e30;
  for (int r = 0; r < 9; ++r) {
    tOurs = std::min(tOurs, DecodeTime(corpus, ours));
    tZlib = std::min(tZlib, DecodeTime(corpus, zlib));
    tLd = std::min(tLd, DecodeTime(corpus, ldec));
  }

  // Already-compressed data as the builder stores it (stored blocks), and zlib on the
  // same bytes in deflate's stored blocks.
  std::vector<Sample> stored;
  libdeflate_compressor* c0 = libdeflate_alloc_compressor(0);
  for (const Sample& s : corpus) {
    if (s.kind != "compressed") continue;
    Sample t{s.path, s.kind, s.data, {}, PackStored(s.data)};
    t.deflate.resize(libdeflate_deflate_compress_bound(c0, t.data.size()));
    t.deflate.resize(libdeflate_deflate_compress(c0, t.data.data(), t.data.size(), t.deflate.data(),
                                                 t.deflate.size()));
    stored.push_back(std::move(t));
  }
  libdeflate_free_compressor(c0);
  std::vector<double> storedTimes = BestTimes(9, stored, ours, zlib);
  size_t storedTotal = 0;
  for (const Sample& s : stored) storedTotal += s.data.size();

  inflateEnd(&z);
  libdeflate_free_decompressor(d);
  double mb = total / 1e6, oursSpeed = mb / tOurs, zl = mb / tZlib, ld = mb / tLd;
  std::printf("decode MB/s: ours %.1f, zlib %.1f, libdeflate %.1f\n", oursSpeed, zl, ld);
  std::printf("stored decode MB/s (%.1f MB): ours %.1f, zlib %.1f\n", storedTotal / 1e6,
              storedTotal / 1e6 / storedTimes[0], storedTotal / 1e6 / storedTimes[1]);
  std::printf("size_vs_zopfli measured on the %.2f MB subset above\n", subsetBytes / 1e6);

  std::printf("decode_speed_vs_zlib=%.3f\n", oursSpeed / zl);
  std::printf("decode_speed_vs_libdeflate=%.3f\n", oursSpeed / ld);
  std::printf("stored_decode_vs_zlib=%.3f\n", storedTimes[1] / storedTimes[0]);
  std::printf("size_vs_libdeflate12=%.4f\n", double(sizeOurs) / double(sizeLd));
  std::printf("size_vs_zopfli_level9=%.4f\n", double(oursSubset) / double(zopfliSize));
  LzmaFigures(corpus);
  PatchBench();    // bench/patch_bench.cpp
  ProjectBench();  // bench/project_bench.cpp
  return 0;
}
