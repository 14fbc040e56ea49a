#pragma once
// Names as the system compares them, for hashed look-ups: A to Z in upper case, and the
// name ended at a NUL as SameText ends it there. Two names have the same key exactly when
// SameText finds them the same.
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

}  // namespace sw
