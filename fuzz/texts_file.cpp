// Fuzz target: the translator's texts file and the catalogue file, over arbitrary text.
// A texts file always reads into a result (problems listed, never thrown); a sound one
// writes a catalogue file that reads back. A catalogue file reads or throws
// std::runtime_error naming its source.
#include "builder/texts_file.h"

#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>

#include "builder/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  sw::TextsFileResult r = sw::ReadTextsFile(text, "xx", sw::BuiltInCatalogue("en"));
  if (r.errors.empty()) {
    try {
      sw::ReadCatalogue(sw::WriteCatalogue(r.catalogue), "xx", "xx.toml");
    } catch (const std::runtime_error&) {
      __builtin_trap();  // a sound texts file must make a sound catalogue
    }
  }
  try {
    sw::ReadCatalogue(text, "xx", "xx.toml");
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()).rfind("xx.toml", 0) != 0) __builtin_trap();
  }
  return 0;
}
