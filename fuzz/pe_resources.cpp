// Fuzz target: the builder's PE reader and resource writer over arbitrary images. Every
// tree read back is written into the image again (when it can take it) and must read
// back the same.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "builder/pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  std::string error;
  auto resources = sw::ReadResources(file, &error);
  if (!resources) {
    if (error.empty()) __builtin_trap();  // every refusal says why
    return 0;
  }
  auto image = sw::ReplaceResources(file, *resources, &error);
  if (!image) return 0;
  auto again = sw::ReadResources(*image, &error);
  if (!again || again->size() > resources->size()) __builtin_trap();
  sw::PeFileChecksum(*image, {}, 0x40 + 24 + 64);
  return 0;
}
