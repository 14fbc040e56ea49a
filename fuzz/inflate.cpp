// Decoder under arbitrary input: every sink kind, with and without a budget. The first
// byte picks the variant and the announced size; the rest is the packed stream.
#include "core/codec/inflate.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Takes everything, like a file (bounded, so a long stream cannot exhaust memory).
struct CountingSink : OutputSink {
  size_t total = 0;
  uint8_t last = 0;
  bool IsReady() override { return true; }
  bool Write(const uint8_t* data, uint32_t length) override {
    if (length > InflateArea) __builtin_trap();
    total += length;
    if (length) last = data[length - 1];
    return total < (size_t(64) << 20);
  }
};

Inflater* Shared() {
  static Inflater* inflater = new Inflater;
  return inflater;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t mode = data[0];
  const uint8_t* packed = data + 1;
  size_t packedSize = size - 1;
  uint32_t budget = (mode & 1) ? uint32_t(packedSize) - (packedSize && (mode >> 6 & 1)) : 0;
  MemoryInput input(packed, packedSize);
  Inflater* inflater = Shared();
  inflater->Open(&input, budget);
  if (mode & 2) {
    size_t announced = size_t(mode >> 2 & 15) * 4099;
    std::vector<uint8_t> out(announced + 1, 0xA5);
    MemorySink sink(out.data(), announced);
    inflater->Decode(&sink);
    if (out[announced] != 0xA5) __builtin_trap();  // written past the announced size
  } else {
    CountingSink sink;
    inflater->Decode(&sink);
  }
  inflater->Close();
  if (input.At() < packed || input.At() > packed + packedSize) __builtin_trap();
  if (budget && size_t(input.At() - packed) > budget) __builtin_trap();
  return 0;
}
