// Fuzz target: the patch applier on streams as the input gives them. Bytes 0-1 split the
// rest into a base file and the streams, byte 2 (in 255ths) the streams into the
// instruction and the literal stream; they are applied to the base. The result stays
// within its bound, and a refusal says why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/patch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t split = 3 + (size_t(data[0] | data[1] << 8) % (size - 2));
  // Exactly sized buffers, so that a read past their ends is caught.
  const sw::Bytes base(data + 3, data + split);
  const size_t cut = split + size_t(data[2]) * (size - split) / 255;
  const sw::Bytes instructions(data + split, data + cut), literals(data + cut, data + size);
  const uint64_t bound = 1 << 20;
  sw::Bytes out;
  std::string error;
  if (sw::RebuildFromPatch(base, instructions, literals, bound, &out, &error)) {
    if (out.size() > bound) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();  // every refusal says why
  }
  return 0;
}
