#include "builder/encoder/pack.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "builder/encoder/transcode.h"
#include "core/codec/inflate.h"

std::vector<uint8_t> PackStored(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(data.size() + 3 * (data.size() / 65535 + 1));
  size_t at = 0;
  do {
    size_t n = std::min<size_t>(65535, data.size() - at);
    bool last = at + n == data.size();
    out.push_back(last ? 0x0F : 0x07);
    out.push_back(uint8_t(n));
    out.push_back(uint8_t(n >> 8));
    out.insert(out.end(), data.begin() + at, data.begin() + at + n);
    at += n;
  } while (at < data.size());
  return out;
}

namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

bool Verify(const std::vector<uint8_t>& packed, std::span<const uint8_t> data) {
  std::vector<uint8_t> back(data.size());
  size_t used = 0;
  return UnpackBuffer(packed.data(), packed.size(), back.data(), back.size(), &used) && used == packed.size() &&
         std::memcmp(back.data(), data.data(), data.size()) == 0;
}

}  // namespace

std::vector<uint8_t> PackStream(std::span<const uint8_t> data, int level) {
  if (data.empty()) return {0x0D, 0x00};  // one final fixed-code block holding only the end code
  if (level <= 0) return PackStored(data);
  // The deflate encoder's token choice, block splitting and code lengths carry over
  // unchanged; only the framing is rewritten.
  int deflateLevel = level >= 9 ? 12 : level;
  std::unique_ptr<libdeflate_compressor, CompressorFree> c(libdeflate_alloc_compressor(deflateLevel));
  std::vector<uint8_t> out;
  if (c) {
    std::vector<uint8_t> raw(libdeflate_deflate_compress_bound(c.get(), data.size()));
    size_t n = libdeflate_deflate_compress(c.get(), data.data(), data.size(), raw.data(), raw.size());
    size_t used = 0;
    if (n && TranscodeDeflate({raw.data(), n}, out, &used) && used == n &&
        out.size() < data.size() + 3 * (data.size() / 65535 + 1) && Verify(out, data))
      return out;
  }
  return PackStored(data);
}
