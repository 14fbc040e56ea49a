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

// True when `ownPath` is the temporary copy a relaunch from a removable disk makes:
// "_inst<number>.exe" (number 0 to 998, case of the letters ignored) directly in
// `tempFolder` (given with or without its trailing "\"). Only that copy deletes itself
// at the next restart: a /DEL typed by hand never schedules any other file.
bool IsRelaunchCopy(const char* ownPath, const char* tempFolder);
