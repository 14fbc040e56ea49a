#pragma once
// Files built into the setwright program (cmake/embed_files.cmake writes the tables).
#include <cstddef>
#include <string_view>

namespace sw {

struct EmbeddedFile {
  const char* stem;  // the file's name without its folder and extension
  const unsigned char* bytes;
  size_t size;
  std::string_view Text() const { return {reinterpret_cast<const char*>(bytes), size}; }
};

// The built-in catalogues: builder/catalogues/<code>.toml, in the order of their codes.
extern const EmbeddedFile kCatalogueFiles[];
extern const size_t kCatalogueFilesCount;

}  // namespace sw
