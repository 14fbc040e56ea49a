// Fuzz target: the matcher of [[file]] source patterns over an arbitrary pattern and path
// (split at the first line feed). Its table stays linear in both, whatever the number of
// "**"; a path without wildcards matches itself.
#include <stddef.h>
#include <stdint.h>

#include <string_view>

#include "builder/globs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t cut = in.find('\n');
  std::string_view pattern = in.substr(0, cut);
  std::string_view path = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
  sw::PathMatches(pattern, path);
  sw::NameMatches(pattern, path);
  bool literal = !sw::IsPattern(path) && path.find("**") == std::string_view::npos &&
                 path.find_first_not_of('/') != std::string_view::npos;
  if (literal && !sw::PathMatches(path, path)) __builtin_trap();
  return 0;
}
