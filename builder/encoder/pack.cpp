#include "builder/encoder/pack.h"

#include <libdeflate.h>
#include <zopfli/deflate.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// The bytes of a few spans read as one input, for the decoder.
class ChainInput : public InflateInput {
 public:
  explicit ChainInput(std::initializer_list<std::span<const uint8_t>> parts) {
    for (const auto& p : parts)
      if (!p.empty()) parts_[count_++] = p;
  }
  bool Read(uint8_t* buffer, uint32_t want, uint32_t* got) override {
    uint32_t n = 0;
    while (n < want) {
      size_t at = pos_ + n, base = 0, i = 0;
      while (i < count_ && at >= base + parts_[i].size()) base += parts_[i++].size();
      if (i == count_) break;
      size_t take = std::min<size_t>(want - n, parts_[i].size() - (at - base));
      std::memcpy(buffer + n, parts_[i].data() + (at - base), take);
      n += uint32_t(take);
    }
    pos_ += n;
    *got = n;
    return true;
  }
  void GiveBack(uint32_t count) override { pos_ -= count; }
  size_t Position() const { return pos_; }
  size_t Size() const {
    size_t n = 0;
    for (size_t i = 0; i < count_; ++i) n += parts_[i].size();
    return n;
  }

 private:
  std::span<const uint8_t> parts_[4];
  size_t count_ = 0, pos_ = 0;
};

// Compares what the decoder delivers with the bytes it should give.
class CompareSink : public OutputSink {
 public:
  explicit CompareSink(std::span<const uint8_t> expected) : expected_(expected) {}
  bool IsReady() override { return true; }
  bool Write(const uint8_t* data, uint32_t length) override {
    if (length > expected_.size() - at_ || std::memcmp(data, expected_.data() + at_, length) != 0)
      return false;
    at_ += length;
    return true;
  }
  bool Complete() const { return at_ == expected_.size(); }

 private:
  std::span<const uint8_t> expected_;
  size_t at_ = 0;
};

}  // namespace

size_t PackPieceSize(int level) {
  return level >= kMaxCompression ? size_t(256) << 10 : size_t(1) << 20;
}

size_t PackHistorySize(int level) {
  return level >= kMaxCompression ? size_t(InflateWindowSize) : 0;
}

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

  // Whether `packed` decodes, after `history`, to exactly `piece`. The history goes in
  // front as a stored block; a piece that is not the last gets a final empty block.
  bool Decodes(std::span<const uint8_t> window_and_piece, size_t start,
               const std::vector<uint8_t>& packed, bool last) {
    const size_t h = start;
    const uint8_t head[3] = {0x07, uint8_t(h), uint8_t(h >> 8)};
    static const uint8_t kEnd[2] = {0x0D, 0x00};
    ChainInput input({h ? std::span<const uint8_t>(head, 3) : std::span<const uint8_t>(),
                      window_and_piece.first(h), packed,
                      last ? std::span<const uint8_t>() : std::span<const uint8_t>(kEnd, 2)});
    CompareSink sink(window_and_piece);
    check->Open(&input, 0);
    int r = check->Decode(&sink);
    check->Close();
    return r == InflateOk && sink.Complete() && input.Position() == input.Size();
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

  // Zopfli's optimal parse of the piece, its matches reaching into the history.
  bool Zopfli(std::span<const uint8_t> window_and_piece, size_t start, bool last,
              std::vector<uint8_t>* out) {
    ZopfliOptions options;
    ZopfliInitOptions(&options);
    unsigned char bit = 0, *z = nullptr;
    size_t n = 0;
    ZopfliDeflatePart(&options, 2, 1, window_and_piece.data(), start, window_and_piece.size(), &bit,
                      &z, &n);
    size_t used = 0;
    bool ok = z && TranscodeDeflate({z, n}, *out, &used, last) && used == n;
    std::free(z);
    return ok;
  }
};

PiecePacker::PiecePacker(int level) : s_(new State) {
  s_->level = std::clamp(level, 0, kMaxCompression);
  s_->check = std::make_unique<Inflater>();
}

PiecePacker::~PiecePacker() = default;

std::vector<uint8_t> PiecePacker::Pack(std::span<const uint8_t> window_and_piece, size_t start,
                                       bool last) {
  std::span<const uint8_t> piece = window_and_piece.subspan(start);
  if (piece.empty() && last)
    return {0x0D, 0x00};  // one final fixed-code block holding only the end code
  if (s_->level <= 0) return PackStored(piece, last);
  // The deflate encoders' token choice, block splitting and code lengths carry over
  // unchanged; only the framing is rewritten. At level 10 the smaller of zopfli's and
  // libdeflate's best is kept.
  std::vector<uint8_t> candidates[2];
  int count = 0;
  if (s_->level >= kMaxCompression && s_->Zopfli(window_and_piece, start, last, &candidates[count]))
    ++count;
  if (s_->Deflate(piece, last, &candidates[count])) ++count;
  if (count == 2 && candidates[1].size() < candidates[0].size())
    std::swap(candidates[0], candidates[1]);
  for (int i = 0; i < count; ++i)
    if (candidates[i].size() < StoredSize(piece.size()) &&
        s_->Decodes(window_and_piece, start, candidates[i], last))
      return std::move(candidates[i]);
  return PackStored(piece, last);
}

int PiecePacker::Level() const { return s_->level; }

std::vector<uint8_t> PackStream(std::span<const uint8_t> data, int level) {
  PiecePacker packer(level);
  return PackStream(data, packer);
}

std::vector<uint8_t> PackStream(std::span<const uint8_t> data, PiecePacker& packer) {
  const size_t piece = PackPieceSize(packer.Level()), history = PackHistorySize(packer.Level());
  std::vector<uint8_t> out;
  size_t at = 0;
  do {
    size_t n = std::min(piece, data.size() - at), h = std::min(history, at);
    std::vector<uint8_t> p = packer.Pack(data.subspan(at - h, h + n), h, at + n == data.size());
    out.insert(out.end(), p.begin(), p.end());
    at += n;
  } while (at < data.size());
  return out;
}
