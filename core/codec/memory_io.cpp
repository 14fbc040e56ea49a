// The decoder's memory source and sink, and decoding one buffer into another (the tools
// and the tests). A file of its own: the setup program takes only the sink from it.
#include "core/codec/inflate.h"

bool MemorySink::Write(const uint8_t* data, uint32_t length) {
  // What fits goes in; the rest is refused, which stops the decoding.
  size_t n = length <= Left() ? length : Left();
  if (n) __builtin_memcpy(at_, data, n);
  at_ += n;
  return n == length;
}

bool MemoryInput::Read(uint8_t* buffer, uint32_t want, uint32_t* got) {
  size_t n = size_t(end_ - at_);
  if (n > want) n = want;
  if (n) __builtin_memcpy(buffer, at_, n);
  at_ += n;
  *got = uint32_t(n);
  return true;
}

bool UnpackBuffer(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t outSize,
                  size_t* packedUsed) {
  uint8_t spare;
  MemoryInput input(packed, packedSize);
  Inflater inflater;
  inflater.Open(&input, 0);
  uint32_t produced = 0;
  int r = inflater.DecodeInto(out ? out : &spare, out ? uint32_t(outSize) : 0, &produced);
  inflater.Close();
  if (packedUsed) *packedUsed = size_t(input.At() - packed);
  return r == InflateOk && produced == outSize;
}
