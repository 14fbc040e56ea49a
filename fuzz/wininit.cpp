// Fuzz target: adding a deletion to the text of a WININIT.INI file as the system left it.
// The first byte chooses the output's room, the rest is the file; the path is fixed.
#include "core/uninstall/wininit.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!size) return 0;
  uint32_t room = uint32_t(size - 1) + data[0];
  // Exactly the file's bytes and exactly the output's room, so ASan sees any access
  // beyond either.
  std::vector<char> ini(data + 1, data + size), out(room ? room : 1);
  static const char path[] = "C:\\WINDOWS\\TEMP\\_INST0.EXE";
  uint32_t n = WininitAddDeletion(out.data(), room, ini.data(), uint32_t(ini.size()), path);
  if (!n) return 0;
  // The result is the file with one line more: longer, and holding the line.
  const uint32_t line = 4 + sizeof path - 1 + 2;
  if (n > room || n < ini.size() + line) __builtin_trap();
  bool found = false;
  for (uint32_t i = 0; !found && i + line <= n; ++i)
    found = !memcmp(out.data() + i, "NUL=", 4) &&
            !memcmp(out.data() + i + 4, path, sizeof path - 1) &&
            !memcmp(out.data() + i + 4 + sizeof path - 1, "\r\n", 2);
  if (!found) __builtin_trap();
  return 0;
}
