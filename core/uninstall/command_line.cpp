#include "core/uninstall/command_line.h"

#include "core/startup/command_line.h"
#include "core/text/ascii_case.h"

namespace {

bool Space(char c) { return c == ' ' || c == '\t'; }

// A quoted value into out; moves *p past its closing quote. False when there is none,
// it is empty, or it does not fit.
bool Quoted(const char** p, char* out) {
  const char* s = *p;
  if (*s != '"') return false;
  ++s;
  uint32_t n = 0;
  while (s[n] && s[n] != '"') ++n;
  if (s[n] != '"' || !n || n >= UninstallPathSize) return false;
  for (uint32_t i = 0; i < n; ++i) out[i] = s[i];
  out[n] = 0;
  *p = s + n + 1;
  return true;
}

// The word from w up to n characters is the option `name` (after its "/" or "-").
bool IsOption(const char* w, uint32_t n, const char* name) {
  if (n < 2 || (w[0] != '/' && w[0] != '-')) return false;
  uint32_t k = 0;
  while (name[k]) ++k;
  return n - 1 == k && SameLetters(w + 1, name, k);
}

bool ParseFinish(const char* p, UninstallCommand* out) {
  p += 2;
  while (Space(*p)) ++p;
  uint32_t digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 10; ++p, ++digits)
    out->pid = out->pid * 10 + uint32_t(*p - '0');
  if (!digits) return false;
  while (Space(*p)) ++p;
  if (!Quoted(&p, out->path)) return false;
  while (Space(*p)) ++p;
  if (*p == '"' && !Quoted(&p, out->folder)) return false;
  while (Space(*p)) ++p;
  // The levels (up to 3 digits: a path has fewer); a copy started without them has none.
  for (uint32_t d = 0; *out->folder && *p >= '0' && *p <= '9' && d < 3; ++p, ++d)
    out->levels = out->levels * 10 + uint32_t(*p - '0');
  return true;
}

}  // namespace

const char* UninstallArguments(const char* cmd) {
  if (*cmd == '"') {
    for (++cmd; *cmd && *cmd != '"'; ++cmd) {
    }
    if (*cmd) ++cmd;
  } else {
    while (*cmd && !Space(*cmd)) ++cmd;
  }
  while (Space(*cmd)) ++cmd;
  return cmd;
}

bool ParseUninstallCommand(const char* p, UninstallCommand* out) {
  *out = UninstallCommand{};
  while (Space(*p)) ++p;
  if ((p[0] == '/' || p[0] == '-') && AsciiUpper(p[1]) == 'D' && Space(p[2])) {
    out->mode = UninstallFinishSelfDeletion;
    return ParseFinish(p, out);
  }
  while (*p) {
    while (Space(*p)) ++p;
    // /LOG= and /COPYOF=: their values may hold spaces inside quotes.
    bool quoted = *p == '"';
    const char* o = p + quoted;
    bool option = o[0] == '/' || o[0] == '-';
    if (option && SameLetters(o + 1, "LOG=", 4)) {
      bool fits = true;
      p = ReadOptionValue(o + 5, quoted ? '"' : ' ', out->log, UninstallPathSize, &fits);
      if (!fits) out->log[0] = 0, out->logTooLong = true;
      continue;
    }
    if (option && SameLetters(o + 1, "COPYOF=", 7)) {
      bool fits = true;
      p = ReadOptionValue(o + 8, quoted ? '"' : ' ', out->copyOf, UninstallPathSize, &fits);
      if (!fits) return false;  // a copy told half of where it stands would act elsewhere
      continue;
    }
    const char* w = p;
    while (*p && !Space(*p)) ++p;
    uint32_t n = uint32_t(p - w);
    // /X is the contract with a setup that installs next: it wins over a quiet option.
    if (IsOption(w, n, "X"))
      out->mode = UninstallBeforeReinstall;
    else if (out->mode == UninstallAsk &&
             (IsOption(w, n, "QUIET") || IsOption(w, n, "VERYSILENT") || IsOption(w, n, "Q")))
      out->mode = UninstallQuiet;
  }
  return true;
}
