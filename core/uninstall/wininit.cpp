#include "core/uninstall/wininit.h"

#include "core/text/ascii_case.h"

namespace {
uint32_t Length(const char* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

void Put(char* out, uint32_t* at, const char* s, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[*at + i] = s[i];
  *at += n;
}
}  // namespace

uint32_t WininitAddDeletion(char* out, uint32_t cap, const char* ini, uint32_t iniLength,
                            const char* path) {
  uint32_t pathLength = Length(path);
  if (!pathLength) return 0;
  for (uint32_t i = 0; i < pathLength; ++i)
    if (path[i] == '\r' || path[i] == '\n') return 0;
  // The new line goes at the end of the first [Rename] section, after the lines already
  // there: the system carries them out in order, and a file replaced at the restart must
  // be replaced before it is deleted. A section that ends the file gets a line break
  // first; without a section, one is appended.
  static const char NewSection[] = "\r\n[Rename]\r\n";
  bool lineBreakAtEnd = !iniLength || ini[iniLength - 1] == '\n';
  uint32_t at = iniLength;
  const char* between = NewSection + (lineBreakAtEnd ? 2 : 0);
  bool inSection = false;
  for (uint32_t line = 0; line < iniLength;) {
    uint32_t start = line, end = line;
    while (start < iniLength && (ini[start] == ' ' || ini[start] == '\t')) ++start;
    while (end < iniLength && ini[end] != '\n') ++end;
    if (start < end && ini[start] == '[') {
      if (inSection) {
        at = line;  // the next section's header
        break;
      }
      inSection = end - start >= 8 && SameLetters(ini + start, "[RENAME]", 8);
      if (inSection) between = lineBreakAtEnd ? "" : "\r\n";
    }
    line = end + 1;
  }
  if (at < iniLength) between = "";
  uint32_t betweenLength = Length(between);
  uint64_t total = uint64_t(iniLength) + betweenLength + 4 + pathLength + 2;
  if (total > cap) return 0;
  uint32_t n = 0;
  Put(out, &n, ini, at);
  Put(out, &n, between, betweenLength);
  Put(out, &n, "NUL=", 4);
  Put(out, &n, path, pathLength);
  Put(out, &n, "\r\n", 2);
  Put(out, &n, ini + at, iniLength - at);
  return n;
}
