// Fuzz target: the TrueType name-table reader over arbitrary bytes.
#include "core/fonts/font_names.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace {
struct Memory {
  const uint8_t* data;
  size_t size;
};
bool ReadMemory(void* context, uint32_t offset, void* out, uint32_t size) {
  const Memory* m = static_cast<const Memory*>(context);
  // Comparing with the bytes left after offset avoids a sum that could wrap: of 12 bytes, 4 asked
  // at 10 exceed the 2 left.
  if (offset > m->size || size > m->size - offset) __builtin_trap();  // the reader must never ask
  memcpy(out, m->data + offset, size);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The uint32_t cast below would cut a larger size.
  if (size > 0xFFFFFFFFu) return 0;
  Memory m{data, size};
  FontSource source{ReadMemory, &m, uint32_t(size)};
  char name[249];
  uint32_t length = FindMacFullName(source, name, sizeof name);
  // Length is tested first so that name[length] stays inside the buffer; strlen then catches a NUL
  // within the name.
  if (length >= sizeof name || name[length] != 0 || strlen(name) != length) __builtin_trap();
  return 0;
}
