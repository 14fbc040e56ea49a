#include "core/text/ascii_case.h"

bool SameLetters(const char* a, const char* b, uint32_t n) {
  for (; n; --n, ++a, ++b) {
    unsigned x = uint8_t(*a), y = uint8_t(*b);
    // Equal, or the same letter of A to Z in the other case (they differ in bit 5 only).
    if (x != y && ((x ^ y) != 0x20 || (x | 0x20) - 'a' > unsigned('z' - 'a'))) return false;
    if (!x) break;
  }
  return true;
}
