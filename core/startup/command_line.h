#pragma once
// The setup program's command line and the drive test of its own path; portable, so the
// native tests and the fuzzer run them.
#include <stdint.h>

enum : uint32_t { CommandPathSize = 260 };

// Parses the text after the program's name. Options begin with "-" or "/", letters in
// any case: "/S" followed by a value (quoted, or up to the next space; spaces may come
// between) replaces `sourcePath` (CommandPathSize bytes, at most 259 characters kept);
// "/DEL..." asks for removable-media mode, the result. Other options are skipped; the
// first plain word ends the parsing. A null or empty text changes nothing.
bool ParseCommandLine(const char* text, char* sourcePath);

// Leaves in `path` the root whose drive type decides the relaunch: a network path
// ("\\...") or a path without "X:\" stays whole, any other is cut to its first three
// characters.
void CutToDriveRoot(char* path);
