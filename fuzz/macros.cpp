// Fuzz target: the macro scan and name lookup the setup expands archive texts with, and the
// builder checks project texts with, over arbitrary text. The pieces between macros and
// the macros themselves put back together give the text; a macro is found by its own
// name in any case of A to Z.
#include "core/archive/macros.h"

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Archive texts are NUL-terminated: give exactly that, so ASan sees a read past it.
  std::vector<char> text(data, data + size);
  text.push_back(0);
  std::string joined;
  const char* p = text.data();
  for (const char *open, *close; NextMacro(p, &open, &close); p = close + 1) {
    if (*open != '#' || *close != '#' || close <= open) __builtin_trap();
    joined.append(p, size_t(close + 1 - p));
    const int m = FindMacro(open + 1, uint32_t(close - open - 1));
    if (m < MacroUnknown || m >= MacroCount) __builtin_trap();
  }
  joined += p;
  if (joined != std::string(text.data())) __builtin_trap();
  for (int m = 0; m < MacroCount; ++m) {
    std::string name = MacroText(m);
    for (char& c : name) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (FindMacro(name.data(), uint32_t(name.size())) != m) __builtin_trap();
  }
  return 0;
}
