// Fuzz target: the command-line parser over arbitrary text.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "core/startup/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The platform hands over a NUL-terminated text: give exactly that, so ASan sees any
  // read past the end.
  std::vector<char> text(data, data + size);
  text.push_back(0);
  char path[CommandPathSize];
  memset(path, 0, sizeof path);
  ParseCommandLine(text.data(), path);
  if (strnlen(path, sizeof path) >= sizeof path) __builtin_trap();
  CutToDriveRoot(text.data());
  return 0;
}
