// Fuzz target: the uninstaller's rules over every record of a log found in arbitrary
// bytes, on a made-up machine. Whatever the log says, only paths inside the places the
// rules name come out, each within its buffer, and no more levels above the install
// folder than the log claims; the first bytes are also read as an install folder (no
// level the rules let go above it is a root or holds a system folder), as a registered
// uninstaller's command, and as a file's tail naming a registration.
#include "core/uninstall/removal_rules.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/uninstall/log_format.h"

namespace {

// A path the rules let through must lie in one of the machine's places.
void CheckPlace(const UlogPlaces& p, UlogAction a, const char* path) {
  if (a == UlogRefused) return;
  bool inside = UlogInside(path, p.installFolder) || !strcmp(path, p.installFolder) ||
                UlogInside(path, p.windowsFolder) || UlogInside(path, p.desktopFolders[0]) ||
                UlogInside(path, p.desktopFolders[1]);
  for (const char* root : p.shortcutRoots) inside = inside || (root && UlogInside(path, root));
  if (!inside) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  UlogPlaces p{};
  p.installFolder = "C:\\Apps\\Tool";
  p.windowsFolder = "C:\\WINDOWS";
  p.systemFolder = "C:\\WINDOWS\\system32";
  p.fontsFolder = "C:\\WINDOWS\\Fonts";
  p.shortcutRoots[0] = "C:\\users\\u\\Start Menu";
  p.desktopFolders[0] = "C:\\users\\u\\Desktop";
  UlogLog log;
  if (UlogLocate(data, uint32_t(size), 0, &log) == UlogOk) {
    char folder[260];
    if (UlogInstallFolder(log, "C:\\Apps\\Tool\\bin\\uninstall.exe", folder, sizeof folder)) {
      p.installFolder = folder;
      // An exact-size buffer for each path, so that ASan sees a write past it.
      std::vector<char> path(260);
      UlogCursor c;
      UlogItem it;
      for (UlogFirstItem(data, log, &c); UlogNextItem(&c, &it);)
        CheckPlace(p, UlogItemAction(p, it, path.data(), uint32_t(path.size())), path.data());
      UlogShortcut sc;
      for (UlogFirstShortcut(data, log, &c); UlogNextShortcut(&c, &sc);)
        CheckPlace(p, UlogShortcutAction(p, sc, path.data(), uint32_t(path.size())), path.data());
      UlogEntry e;
      for (UlogFirstEntry(data, log, &c); UlogNextEntry(&c, &e);) UlogEntryAllowed(e);
      UlogBelongsTo(log, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool");
      if (UlogParentLevels(p, log.parentLevels) > log.parentLevels) abort();
    }
  }
  const char key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool";
  uint32_t tail = UlogKeyTailLength(key);
  if (size >= tail) UlogTailNamesKey(data + size - tail, tail, key);
  // The bytes as an install folder, every level above it claimed: none that goes may be a
  // root or hold one of the machine's folders.
  std::vector<char> folder(data, data + (size < 600 ? size : 600));
  folder.push_back(0);
  p.installFolder = folder.data();
  uint32_t levels = UlogParentLevels(p, 255);
  for (uint32_t cut = uint32_t(strlen(folder.data())); levels; --levels) {
    while (cut && folder[cut - 1] == '\\') --cut;  // the folder's own trailing "\"
    while (cut && folder[cut - 1] != '\\') --cut;
    if (cut < 4) abort();
    folder[--cut] = 0;
    for (const char* kept : {p.windowsFolder, p.shortcutRoots[0], p.desktopFolders[0]})
      if (UlogInside(kept, folder.data())) abort();
  }
  // The bytes as a registered command, up to their first NUL.
  std::vector<char> value(data, data + (size < 400 ? size : 400));
  value.push_back(0);
  std::vector<char> out(260);
  if (UlogUninstallerOfCommand(value.data(), out.data(), uint32_t(out.size())) &&
      !memchr(out.data(), 0, 260))
    abort();
  return 0;
}
