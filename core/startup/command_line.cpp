#include "core/startup/command_line.h"

#include "core/text/ascii_case.h"

bool ParseCommandLine(const char* text, char* sourcePath) {
  bool removable = false;
  if (!text) return false;
  const char* p = text;
  while (*p == ' ') ++p;
  while (*p == '-' || *p == '/') {
    char letter = AsciiUpper(*++p);
    if (!letter) break;
    ++p;
    if (letter == 'D' && AsciiUpper(p[0]) == 'E' && AsciiUpper(p[1]) == 'L') removable = true;
    if (letter == 'S') {
      while (*p == ' ') ++p;
      char end = ' ';
      if (*p == '"') end = *p++;
      uint32_t n = 0;
      for (; *p && *p != end; ++p)
        if (n + 1 < CommandPathSize) sourcePath[n++] = *p;
      sourcePath[n] = 0;
      if (*p == '"') ++p;
    }
    while (*p && *p != ' ' && *p != '-' && *p != '/') ++p;
    while (*p == ' ') ++p;
  }
  return removable;
}

// A network path ("\\server\...") never has ":" as its second character.
void CutToDriveRoot(char* path) {
  if (path[0] && path[1] == ':' && path[2]) path[3] = 0;
}

bool IsRelaunchCopy(const char* ownPath, const char* tempFolder) {
  uint32_t k = 0;
  while (tempFolder[k]) ++k;
  while (k && tempFolder[k - 1] == '\\') --k;
  if (!k || !SameLetters(ownPath, tempFolder, k) || ownPath[k] != '\\') return false;
  const char* name = ownPath + k + 1;
  if (!SameLetters(name, "_inst", 5)) return false;
  const char* p = name + 5;
  uint32_t digits = 0, number = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) number = number * 10 + uint32_t(*p - '0');
  // The relaunch writes the number without leading zeros.
  if (!digits || digits > 3 || number > 998 || (digits > 1 && name[5] == '0')) return false;
  return SameText(p, ".exe");
}
