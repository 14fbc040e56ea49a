// Patch streams under arbitrary input. The input is the data at a patch entry's offset:
// both stream records are read from it (packed or stored) and the file is rebuilt from
// them against the input itself as the base. The first byte also splits the input into a
// raw instruction stream and literal stream that are walked directly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "builder/patch.h"
#include "core/patch/patch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input(data, data + size);
  const sw::DataRead read = sw::ReadFromMemory(input);
  sw::PatchStreams streams;
  std::string error;
  if (sw::ReadPatchStreams(read, 0, &streams, &error)) {
    sw::Bytes out;
    sw::RebuildFromPatch(input, streams.instructions, streams.literals, 1 << 20, &out, &error);
  }

  if (!size) return 0;
  // Exactly sized buffers, so that any read past their ends is caught.
  size_t split = 1 + (size_t(data[0]) * (size - 1)) / 255;
  std::vector<uint8_t> ins(data + 1, data + split), lit(data + split, data + size);
  PatchCursor cursor;
  PatchInstruction op;
  StartPatch(&cursor, ins.empty() ? nullptr : ins.data(), uint32_t(ins.size()),
             lit.empty() ? nullptr : lit.data(), uint32_t(lit.size()));
  int step;
  while ((step = NextPatchOp(&cursor, &op)) == PatchOp) {
    if (op.copyLength > PatchCopyMax) __builtin_trap();
    if (op.literalCount &&
        (op.literals < lit.data() || op.literals + op.literalCount > lit.data() + lit.size()))
      __builtin_trap();
  }
  if (cursor.instructionsLeft > ins.size()) __builtin_trap();
  return 0;
}
