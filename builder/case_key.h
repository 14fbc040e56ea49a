#pragma once
// Names as the system compares them: for hashed look-ups, A to Z in upper case, and the
// name ended at a NUL as SameText ends it there (two names have the same key exactly when
// SameText finds them the same); and the ends of names.
#include <algorithm>
#include <string>
#include <string_view>

#include "core/text/ascii_case.h"

namespace sw {

inline std::string CaseKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    if (!c) break;
    key += AsciiUpper(c);
  }
  return key;
}

// True when `name` ends with `end`, the case of A to Z aside (".exe", ".txt").
inline bool EndsWithNoCase(std::string_view name, std::string_view end) {
  return name.size() >= end.size() &&
         std::equal(end.begin(), end.end(), name.end() - end.size(),
                    [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); });
}

}  // namespace sw
