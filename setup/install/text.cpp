#include "install/text.h"

void AppendText(char* buffer, const char* text, uint32_t capacity) {
  uint32_t n = uint32_t(lstrlenA(buffer));
  if (n + 1 >= capacity) return;
  lstrcpynA(buffer + n, text, int(capacity - n));
}

// True when `format` holds at most one conversion and that one takes the argument kind
// `conversion` stands for; "%%" is a plain percent sign.
static bool TakesOne(const char* format, char conversion) {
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

void FormatOne(char* out, const char* format, char conversion, const void* text,
               uint32_t number) {
  if (!TakesOne(format, conversion)) {
    lstrcpynA(out, format, 1025);
  } else if (conversion == 's') {
    wsprintfA(out, format, text);
  } else {
    wsprintfA(out, format, number);
  }
}
