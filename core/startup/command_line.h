#pragma once
// The setup program's command line and the drive test of its own path; portable, so the
// native tests and the fuzzer run them.
#include <stdint.h>

enum : uint32_t { CommandPathSize = 260, CommandLanguageSize = 64 };

// Why the options of an unattended install cannot be followed: the first fault found. The
// value it concerns is left empty, never used as it stood (a quiet run ends with 87).
enum CommandLineFault : uint8_t {
  CommandLineSound = 0,
  // A value of "/DIR=", "/LANG=" or "/LOG=" did not fit its buffer: a cut folder or log
  // path would name another file.
  CommandValueTooLong,
  // A quoted value, or an option in quotes of its own, lacks its closing quote: where it
  // was meant to end is not known.
  CommandUnterminatedQuote,
  // "/DIR=", "/LANG=" or "/LOG=" with nothing after the "=" (or only "").
  CommandEmptyValue,
  // "/DIR=" names the root of a drive as written ("C:\", "C:", "\", trailing separators
  // aside): an installation there would mix its files, and its removal, with the whole
  // drive's. (A network share's root, and a folder that only the running system resolves
  // to a root, the setup refuses when it applies the options.)
  CommandFolderIsRoot,
};

// What a command line asks for. Texts are NUL-terminated; "" when the option was not
// given.
struct CommandLine {
  // The relaunch from removable media (the only use the command line had before the
  // options below): "/S" followed by the file that holds the archive (quoted, or up to
  // the next space; spaces may come between; at most 259 characters kept), and "/DEL..."
  // for removable-media mode.
  bool hasSource;
  char source[CommandPathSize];
  bool removableMedia;

  // Unattended installs. Each is a whole word in any case: "/QUIET", "/VERYSILENT" or
  // "/Q"; "/?"; "/DIR=", "/LANG=" and "/LOG=" with a value quoted or up to the next
  // space. Each may also stand in quotes of its own ("/DIR=C:\Program Files\App").
  // (There is no "/SILENT": it reads as "/S" with the file "ILENT".)
  bool quiet;              // no wizard, no box, fixed answers
  bool help;               // show the box listing the options
  bool overwriteReadOnly;  // "/OVERWRITEREADONLY": a quiet run replaces write-protected files
  bool replaceAtRestart;   // "/REPLACEATRESTART": a quiet run replaces busy files at the restart
  // "/DIR=": the install folder, without trailing "\" or "/". It is never a root (see
  // CommandFolderIsRoot); whether it is the system's own folder (Windows, System) the
  // running system decides, not this parser.
  char folder[CommandPathSize];
  char language[CommandLanguageSize];  // "/LANG=": a language's name or number (0 = first)
  char log[CommandPathSize];           // "/LOG=": the file the run is logged to
  uint8_t fault;                       // CommandLineFault
};

// The fault in a few words, for the run's log ("" for CommandLineSound).
const char* CommandLineFaultText(uint8_t fault);

// Parses the text after the program's name into `out`, which starts zero-filled. Options
// begin with "-" or "/"; other options are skipped up to the next space, "-" or "/"; the
// first plain word ends the parsing. A null or empty text changes nothing.
void ParseCommandLine(const char* text, CommandLine* out);

// Reads an option's value into `out` of `size` bytes: up to `end`, or, when `end` is a
// space and the value begins with a double quote, up to the next double quote (or the
// end of the text). Returns the text after it (after its closing quote); *fits is
// cleared when characters were left out. The uninstaller reads its /LOG= with it too.
const char* ReadOptionValue(const char* p, char end, char* out, uint32_t size, bool* fits);

// Leaves in `path` the root whose drive type decides the relaunch: a network path
// ("\\...") or a path without "X:\" stays whole, any other is cut to its first three
// characters.
void CutToDriveRoot(char* path);

// True when `ownPath` is the temporary copy a relaunch from a removable disk makes:
// "_inst<number>.exe" (number 0 to 998, case of the letters ignored) directly in
// `tempFolder` (given with or without its trailing "\"). Only that copy deletes itself
// at the next restart: a /DEL typed by hand never schedules any other file.
bool IsRelaunchCopy(const char* ownPath, const char* tempFolder);
