#pragma once
// The decoder's match copy, shared by its two translation units (the fast loop is
// compiled on its own, for speed): each includes its own copy.
#include <stdint.h>

namespace {

// Copies a match of `length` bytes from `distance` bytes back. Runs of 8 bytes may write
// up to 15 bytes beyond the end; the window layout leaves room for that.
inline void CopyRun(uint8_t* dst, const uint8_t* src, uint32_t length, uint32_t distance) {
  uint8_t* end = dst + length;
  if (distance >= 16) {  // most matches are short: two moves, no loop
    __builtin_memcpy(dst, src, 8);
    __builtin_memcpy(dst + 8, src + 8, 8);
    if (length <= 16) return;
    dst += 16;
    src += 16;
  }
  if (distance >= 8) {
    do {
      __builtin_memcpy(dst, src, 8);
      dst += 8;
      src += 8;
    } while (dst < end);
  } else if (distance >= 4) {
    do {
      __builtin_memcpy(dst, src, 4);
      dst += 4;
      src += 4;
    } while (dst < end);
  } else if (distance == 1) {
    uint32_t run = *src * 0x01010101u;
    do {
      __builtin_memcpy(dst, &run, 4);
      dst += 4;
    } while (dst < end);
  } else {
    do *dst++ = *src++;
    while (dst < end);
  }
}

}  // namespace
