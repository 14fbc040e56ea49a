#include "core/archive/macros.h"

#include "core/text/ascii_case.h"

int FindMacro(const char* name, uint32_t n) {
  for (int m = 0; m < MacroCount; ++m) {
    const char* known = MacroTexts[m];
    uint32_t length = 0;
    while (known[length]) ++length;
    if (length == n && SameLetters(name, known, n)) return m;
  }
  return MacroUnknown;
}

bool NextMacro(const char* text, const char** open, const char** close) {
  const char* p = text;
  while (*p && *p != '#') ++p;
  if (!*p) return false;
  const char* q = p + 1;
  while (*q && *q != '#') ++q;
  if (!*q) return false;
  *open = p;
  *close = q;
  return true;
}
