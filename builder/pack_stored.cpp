#include "builder/pack_stored.h"

// Stored blocks (kind 7): a header byte (the 4 header bits, the rest of the byte
// skipped), a 16-bit length and the bytes. An empty stream is one final fixed-code block
// holding only the end code.
std::vector<uint8_t> PackStream(std::span<const uint8_t> data, int) {
  std::vector<uint8_t> out;
  if (data.empty()) return {0x0D, 0x00};
  for (size_t at = 0; at < data.size();) {
    size_t n = std::min<size_t>(65535, data.size() - at);
    bool last = at + n == data.size();
    out.push_back(last ? 0x0F : 0x07);
    out.push_back(uint8_t(n));
    out.push_back(uint8_t(n >> 8));
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
    at += n;
  }
  return out;
}
