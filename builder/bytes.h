/*
 * Appends integers, spans and text to one growing vector, low byte first whatever the host's own
 * order, and reads 16- and 32-bit values back the same way. A field whose value comes later is
 * appended as a placeholder and overwritten by a patch call.
 */
#pragma once
// Little-endian byte assembly for the records the builder writes.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
 public:
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void Raw(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void Raw(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
  // A text with its terminating NUL.
  void Text(std::string_view s) {
    Raw(s);
    U8(0);
  }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  // Pads with zeros up to a multiple of a, which must not be 0: at size 5, Align(4) adds three
  // bytes.
  void Align(size_t a) {
    while (out_.size() % a) U8(0);
  }
  // Overwrites bytes already appended and never grows the buffer, so at + 4 must not exceed
  // Size().
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = uint8_t(v >> (8 * i));
  }
  void PatchU16(size_t at, uint16_t v) {
    out_[at] = uint8_t(v);
    out_[at + 1] = uint8_t(v >> 8);
  }
  size_t Size() const { return out_.size(); }
  Bytes& Data() { return out_; }
  Bytes Take() { return std::move(out_); }

 private:
  Bytes out_;
};

inline uint16_t ReadU16(std::span<const uint8_t> b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}
inline uint32_t ReadU32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

}  // namespace sw
