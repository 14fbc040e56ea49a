/*
 * Computes a rotate-and-add sum whose only state between calls is the seed passed in.
 */
#include "core/codec/checksum.h"

static inline uint32_t RotateLeft1(uint32_t s) { return (s << 1) | (s >> 31); }

uint32_t ChecksumUpdate(uint32_t seed, const void* bytes, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t s = seed;
  size_t words = length / 4;
  for (size_t i = 0; i < words; ++i, p += 4) {
    // Assembled bytewise, so neither the alignment of the data nor the host's byte order matters.
    uint32_t w = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    s = RotateLeft1(s) + w;
  }
  // Here p stands at the 0 to 3 leftover bytes; 7 bytes give one word, then three single steps.
  for (size_t i = 0; i < length % 4; ++i) s = RotateLeft1(s) + p[i];
  return s;
}
