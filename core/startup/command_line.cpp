#include "core/startup/command_line.h"

#include "core/text/ascii_case.h"

namespace {

bool EndsWord(char c) { return !c || c == ' ' || c == '-' || c == '/'; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// When the option at p is the word `name` (upper case) followed by `next`, or by the end
// of a word when `next` is 0, the text after it; otherwise null.
const char* Word(const char* p, const char* name, char next) {
  while (*name)
    if (AsciiUpper(*p++) != *name++) return nullptr;
  if (next ? *p != next : !EndsWord(*p) && *p != '"') return nullptr;
  return next ? p + 1 : p;
}

}  // namespace

const char* ReadOptionValue(const char* p, char end, char* out, uint32_t size, bool* fits) {
  if (end == ' ' && *p == '"') end = *p++;
  uint32_t n = 0;
  for (; *p && *p != end; ++p) {
    if (n + 1 < size)
      out[n++] = *p;
    else
      *fits = false;
  }
  out[n] = 0;
  return *p == '"' ? p + 1 : p;
}

namespace {

// True when `p` holds no closing quote: a quoted item opened before `p` runs to the end.
bool Unterminated(const char* p) {
  while (*p && *p != '"') ++p;
  return !*p;
}

// The root of a drive: "\\" or "C:" (and "C:\\" and the like: trailing separators are not
// counted). "C:" alone names the current folder of drive C, a place no one means to
// install to either. (A trailing 0x5C may be the second byte of a double-byte letter; no
// root ends in one.)
bool IsRoot(const char* folder) {
  uint32_t n = 0;
  while (folder[n]) ++n;
  while (n && IsSeparator(folder[n - 1])) --n;
  return !n || (n == 2 && folder[1] == ':');
}

}  // namespace

const char* CommandLineFaultText(uint8_t fault) {
  switch (fault) {
    case CommandValueTooLong:
      return "a value is too long";
    case CommandUnterminatedQuote:
      return "a quote is not closed";
    case CommandEmptyValue:
      return "an option has an empty value";
    case CommandFolderIsRoot:
      return "the folder is the root of a drive";
    default:
      return "";
  }
}

// Out of line: inlined into its callers it makes the setup program's image larger.
__attribute__((noinline)) void ParseCommandLine(const char* text, CommandLine* out) {
  if (!text) return;
  const char* p = text;
  while (*p == ' ') ++p;
  for (;;) {
    // The options of unattended installs may also stand inside quotes of their own, as
    // programs quote an argument that holds a space: "/DIR=C:\Program Files\App".
    bool quoted = *p == '"' && (p[1] == '-' || p[1] == '/');
    if (quoted) ++p;
    if (*p != '-' && *p != '/') break;
    ++p;
    const char* after;
    char* value = nullptr;
    uint32_t size = CommandPathSize;
    if ((after = Word(p, "QUIET", 0)) || (after = Word(p, "VERYSILENT", 0)) ||
        (after = Word(p, "Q", 0))) {
      out->quiet = true;
    } else if ((after = Word(p, "?", 0))) {
      out->help = true;
    } else if ((after = Word(p, "OVERWRITEREADONLY", 0))) {
      out->overwriteReadOnly = true;
    } else if ((after = Word(p, "REPLACEATRESTART", 0))) {
      out->replaceAtRestart = true;
    } else if ((after = Word(p, "DIR", '='))) {
      value = out->folder;
    } else if ((after = Word(p, "LOG", '='))) {
      value = out->log;
    } else if ((after = Word(p, "LANG", '='))) {
      value = out->language;
      size = CommandLanguageSize;
    } else {
      // The options of the relaunch, by their first letter; a quoted item that is none of
      // the options above ends the parsing, as any quoted item did before them.
      char letter = AsciiUpper(*p);
      if (!letter || quoted) break;
      after = ++p;
      if (letter == 'D' && AsciiUpper(p[0]) == 'E' && AsciiUpper(p[1]) == 'L')
        out->removableMedia = true;
      if (letter == 'S') {
        while (*after == ' ') ++after;
        bool ignored = true;
        after = ReadOptionValue(after, ' ', out->source, CommandPathSize, &ignored);
        out->hasSource = true;
      }
    }
    uint8_t fault = CommandLineSound;
    if (value) {
      bool fits = true;
      bool open = quoted ? Unterminated(after) : *after == '"' && Unterminated(after + 1);
      after = ReadOptionValue(after, quoted ? '"' : ' ', value, size, &fits);
      fault = open                                    ? CommandUnterminatedQuote
              : !fits                                 ? CommandValueTooLong
              : !*value                               ? CommandEmptyValue
              : value == out->folder && IsRoot(value) ? CommandFolderIsRoot
                                                      : CommandLineSound;
      // A value that cannot be followed is never used as it stood.
      if (fault) *value = 0;
    } else if (quoted) {
      while (*after && *after != '"') ++after;
      if (*after)
        ++after;
      else
        fault = CommandUnterminatedQuote;
    }
    if (!out->fault) out->fault = fault;
    p = after;
    while (!EndsWord(*p)) ++p;
    while (*p == ' ') ++p;
  }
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
