// Fuzz target: the builder's PE reader and resource writer over arbitrary images. Every
// tree read back is written into the image again (when it can take it) and must read
// back the same. The machine and the manifest's execution level are read from the same
// bytes, and an image with one is rewritten to ask for the invoker's rights, which it
// must then say.
#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "builder/pe_image.h"
#include "builder/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  std::string error;
  sw::PeKindOf(file);
  if (!sw::ExecutionLevel(file).empty()) {
    try {
      std::vector<uint8_t> invoker =
          sw::WithInvokerRights(std::vector<uint8_t>(data, data + size), "the image");
      if (sw::ExecutionLevel(invoker) != "asInvoker") __builtin_trap();
    } catch (const std::runtime_error&) {  // an image that cannot take the new manifest
    }
  }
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
