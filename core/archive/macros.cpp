#include "core/archive/macros.h"

#include "core/text/ascii_case.h"

// The names in the order of MacroName, one after the other: no table of pointers in the
// setup's image (and, a literal, no alignment of an array).
#define SW_MACRO_NAMES "Windows\0System\0Program Files\0InstallDir\0SourceDir\0Date\0Common Files"

const char* MacroText(int m) {
  const char* name = SW_MACRO_NAMES;
  while (m-- > 0)
    while (*name++) {
    }
  return name;
}

int FindMacro(const char* name, uint32_t n) {
  const char* known = SW_MACRO_NAMES;
  for (int m = 0; m < MacroCount; ++m) {
    uint32_t length = 0;
    while (known[length]) ++length;
    if (length == n && SameLetters(name, known, n)) return m;
    known += length + 1;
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
