/*
 * Walks the format once, passing over "%%", and fails at a second conversion or at one whose
 * letter does not suit the argument kind; a format without conversions passes.
 */
#include "core/text/format_check.h"

bool FormatTakesOne(const char* format, char conversion) {
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p == '-' || *p == '#' || *p == '0' || *p == '.' || (*p >= '1' && *p <= '9')) ++p;
    bool wide = false;
    if (*p == 'l' || *p == 'h') wide = *p == 'l', ++p;
    char c = *p;
    bool number = c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X';
    bool ok = conversion == 's' ? (c == 's' && !wide) : number;
    if (!ok || ++conversions > 1) return false;
  }
  return true;
}
