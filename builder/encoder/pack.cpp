#include "builder/encoder/pack.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

#include "builder/encoder/compare_sink.h"
#include "builder/encoder/transcode.h"
#include "core/codec/inflate.h"

namespace {

constexpr size_t kStoredBlockMax = 65535;
constexpr size_t kFreshCompressorAfter = size_t(64) << 10;

// Stored blocks for `n` bytes: a byte of header and two of length each.
size_t StoredSize(size_t n) { return n + 3 * ((n + kStoredBlockMax - 1) / kStoredBlockMax); }

// Level 9 is libdeflate's best; 1-8 map to its levels of the same number.
int DeflateLevel(int level) { return level >= 9 ? 12 : level; }

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

size_t PackPieceSize(int) { return size_t(1) << 20; }

std::vector<uint8_t> PackStored(std::span<const uint8_t> data, bool last) {
  std::vector<uint8_t> out;
  out.reserve(StoredSize(data.size()) + 3);
  size_t at = 0;
  do {
    size_t n = std::min(kStoredBlockMax, data.size() - at);
    bool final = last && at + n == data.size();
    out.push_back(final ? 0x0F : 0x07);
    out.push_back(uint8_t(n));
    out.push_back(uint8_t(n >> 8));
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
    at += n;
  } while (at < data.size());
  return out;
}

struct PiecePacker::State {
  int level;
  std::unique_ptr<libdeflate_compressor, CompressorFree> deflate;
  std::vector<uint8_t> raw;         // libdeflate's output
  std::unique_ptr<Inflater> check;  // decodes every piece before it is kept

  // Whether `packed` decodes to exactly `piece`; a piece that is not the last gets a final
  // empty block.
  bool Decodes(std::span<const uint8_t> piece, const std::vector<uint8_t>& packed, bool last) {
    std::vector<uint8_t> stream = packed;
    if (!last) stream.insert(stream.end(), {0x0D, 0x00});
    MemoryInput input(stream.data(), stream.size());
    CompareSink sink(piece);
    check->Open(&input, 0);
    int r = check->Decode(&sink);
    check->Close();
    return r == InflateOk && sink.Complete() && input.At() == stream.data() + stream.size();
  }

  bool Deflate(std::span<const uint8_t> piece, bool last, std::vector<uint8_t>* out) {
    if (!deflate) deflate.reset(libdeflate_alloc_compressor(DeflateLevel(level)));
    if (!deflate) return false;
    raw.resize(libdeflate_deflate_compress_bound(deflate.get(), piece.size()));
    size_t n = libdeflate_deflate_compress(deflate.get(), piece.data(), piece.size(), raw.data(),
                                           raw.size());
    // The pages a compressor has touched stay with it, and more of them the more data it
    // has seen, up to 9 MB at level 9: one per thread kept at its largest would be most of
    // a build's memory. After a large piece it is made anew (the cost is in the noise).
    if (piece.size() >= kFreshCompressorAfter) deflate.reset();
    size_t used = 0;
    return n && TranscodeDeflate({raw.data(), n}, *out, &used, last) && used == n;
  }
};

PiecePacker::PiecePacker(int level) : s_(new State) {
  s_->level = std::clamp(level, 0, kMaxCompression);
  s_->check = std::make_unique<Inflater>();
}

PiecePacker::~PiecePacker() = default;

std::vector<uint8_t> PiecePacker::Pack(std::span<const uint8_t> piece, bool last) {
  if (piece.empty() && last)
    return {0x0D, 0x00};  // one final fixed-code block holding only the end code
  if (s_->level <= 0) return PackStored(piece, last);
  // The deflate encoder's token choice, block splitting and code lengths carry over
  // unchanged; only the framing is rewritten.
  std::vector<uint8_t> packed;
  if (s_->Deflate(piece, last, &packed) && packed.size() < StoredSize(piece.size()) &&
      s_->Decodes(piece, packed, last))
    return packed;
  return PackStored(piece, last);
}

int PiecePacker::Level() const { return s_->level; }

std::vector<uint8_t> PackStream(std::span<const uint8_t> data, int level) {
  PiecePacker packer(level);
  return PackStream(data, packer);
}

std::vector<uint8_t> PackStream(std::span<const uint8_t> data, PiecePacker& packer) {
  const size_t piece = PackPieceSize(packer.Level());
  std::vector<uint8_t> out;
  size_t at = 0;
  do {
    size_t n = std::min(piece, data.size() - at);
    std::vector<uint8_t> p = packer.Pack(data.subspan(at, n), at + n == data.size());
    out.insert(out.end(), p.begin(), p.end());
    at += n;
  } while (at < data.size());
  return out;
}
