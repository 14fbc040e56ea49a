#pragma once
// Deletions at the next restart on the 9x family: lines "NUL=<short path>" in section
// [Rename] of WININIT.INI. The profile functions cannot write the same key twice, so
// the uninstaller edits the file's text itself.
#include <stdint.h>

// Writes into out (cap bytes) the text of ini (iniLength bytes) with the line
// "NUL=" + path inserted directly after the first "[Rename]" header line (case of the
// name ignored); without one, "[Rename]" and the line are appended. Returns the new
// length, or 0 when it does not fit or path is empty or holds a line break.
uint32_t WininitAddDeletion(char* out, uint32_t cap, const char* ini, uint32_t iniLength, const char* path);
