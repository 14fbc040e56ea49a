// Fuzzes the uninstall log reader: locating, checking and walking every record of a
// log found at the end of arbitrary bytes, turning the records into paths and reading
// the texts' code page.
#include <stddef.h>
#include <stdint.h>

#include "core/uninstall/log_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  uint32_t n = uint32_t(size);
  uint32_t image = UlogImageEnd(data, n);
  const uint32_t starts[2] = {0u, image > 8 ? image - 8 : 0u};
  for (uint32_t from : starts) {
    UlogLog log;
    if (UlogLocate(data, n, from, &log) != UlogOk) continue;
    char path[260];
    UlogCursor c;
    UlogItem it;
    for (UlogFirstItem(data, log, &c); UlogNextItem(&c, &it);)
      UlogJoinPath(path, sizeof path, "C:\\Apps\\Tool\\", it.folder, it.name);
    UlogShortcut sc;
    for (UlogFirstShortcut(data, log, &c); UlogNextShortcut(&c, &sc);)
      UlogJoinPath(path, sizeof path, "C:\\Apps\\Tool", sc.folder, sc.name);
    // Any text may be the one that names the uninstaller's code page.
    UlogText t;
    for (UlogFirstText(data, log, &c); UlogNextText(&c, &t);) UlogCodePageOf(t);
    if (log.hasKey) UlogIsRegistrationKey(log.keyPath);
  }
  return 0;
}
