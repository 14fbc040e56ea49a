// Fuzz target: the patch encoder against the applier. Bytes 0-1 split the rest into a
// base file and a target file; the patch the builder writes for the target against the
// base (its streams stored, and packed) must read back and rebuild exactly the target.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/patch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t split = 2 + (size_t(data[0] | data[1] << 8) % (size - 1));
  const sw::Bytes base(data + 2, data + split), target(data + split, data + size);
  for (int level : {0, 1}) {
    const sw::Bytes patch = sw::PatchData(base, target, level);
    const sw::DataRead read = sw::ReadFromMemory(patch);
    sw::PatchStreams streams;
    std::string error;
    if (!sw::ReadPatchStreams(read, 0, &streams, &error)) __builtin_trap();
    sw::Bytes out;
    if (!sw::RebuildFromPatch(base, streams.instructions, streams.literals, target.size(), &out,
                              &error))
      __builtin_trap();
    if (out != target) __builtin_trap();
  }
  return 0;
}
