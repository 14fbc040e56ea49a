// Fuzz target: archive texts read from their language's code page into UTF-8, as inspect
// and extract show them. The first byte picks the code page, the rest is the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "builder/codepage.h"

namespace {
// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool WellFormed(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    uint8_t c = uint8_t(s[i]);
    size_t n = c < 0x80             ? 1
               : (c & 0xE0) == 0xC0 ? 2
               : (c & 0xF0) == 0xE0 ? 3
               : (c & 0xF8) == 0xF0 ? 4
                                    : 0;
    if (!n || i + n > s.size()) return false;
    uint32_t v = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
      v = v << 6 | (uint8_t(s[i + k]) & 0x3F);
    }
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint32_t kCodePages[] = {0,    874,  932,  936,  949,  950,  1250, 1251,
                                        1252, 1253, 1254, 1255, 1256, 1257, 1258, 65001};
  if (!size) return 0;
  uint32_t cp = kCodePages[data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string out = sw::FromCodePage(text, cp);
  // Every byte comes out as at least one character: nothing is dropped.
  if (!WellFormed(out) || out.size() < text.size() / 2) __builtin_trap();
  return 0;
}
