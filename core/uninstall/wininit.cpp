#include "core/uninstall/wininit.h"

namespace {
struct Out {
  char* p;
  uint32_t cap, len;
  bool ok;
  void Add(const char* s, uint32_t n) {
    if (!ok || n > cap - len) {
      ok = false;
      return;
    }
    for (uint32_t i = 0; i < n; ++i) p[len + i] = s[i];
    len += n;
  }
  void Add(const char* s) {
    uint32_t n = 0;
    while (s[n]) ++n;
    Add(s, n);
  }
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Offset just past the "[Rename]" header line, or -1.
int64_t AfterRenameHeader(const char* ini, uint32_t n) {
  static const char name[] = "[rename]";
  uint32_t line = 0;
  while (line < n) {
    uint32_t at = line;
    while (at < n && (ini[at] == ' ' || ini[at] == '\t')) ++at;
    uint32_t k = 0;
    while (k < 8 && at + k < n && Lower(ini[at + k]) == name[k]) ++k;
    uint32_t end = line;
    while (end < n && ini[end] != '\n') ++end;
    if (k == 8) return end < n ? end + 1 : -2 - int64_t(end);  // -2-end: header is the last line
    line = end + 1;
  }
  return -1;
}
}  // namespace

uint32_t WininitAddDeletion(char* out, uint32_t cap, const char* ini, uint32_t iniLength, const char* path) {
  if (!path[0]) return 0;
  for (const char* c = path; *c; ++c)
    if (*c == '\r' || *c == '\n') return 0;
  Out o{out, cap, 0, true};
  int64_t at = AfterRenameHeader(ini, iniLength);
  if (at >= 0) {
    o.Add(ini, uint32_t(at));
  } else if (at == -1) {
    o.Add(ini, iniLength);
    if (iniLength && ini[iniLength - 1] != '\n') o.Add("\r\n");
    o.Add("[Rename]\r\n");
    at = iniLength;
  } else {  // the header ends the file without a line break
    o.Add(ini, iniLength);
    o.Add("\r\n");
    at = iniLength;
  }
  o.Add("NUL=");
  o.Add(path);
  o.Add("\r\n");
  o.Add(ini + at, iniLength - uint32_t(at));
  return o.ok ? o.len : 0;
}
