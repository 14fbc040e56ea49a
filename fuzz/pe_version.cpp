// Fuzz target: the builder's reader of version resources in program and library files.
#include "builder/pe_version.h"

#include <stddef.h>
#include <stdint.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto v = sw::ReadFileVersion(std::span<const uint8_t>(data, size), &error);
  if (!v && error.empty()) __builtin_trap();  // every refusal says why
  return 0;
}
