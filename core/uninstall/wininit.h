#pragma once
// Deletions at the next restart on the 9x family: lines "NUL=<short path>" in section
// [Rename] of WININIT.INI. The profile functions cannot write the same key twice, so the
// setup program and the uninstaller edit the file's text (win32/wininit.h).
#include <stdint.h>

// Writes into out (cap bytes) the text of ini (iniLength bytes) with the line
// "NUL=" + path added at the end of the first "[Rename]" section (case of the name
// ignored), after the lines already there, since the system carries them out in order;
// without a section, "[Rename]" and the line are appended. Returns the new length, or 0
// when it does not fit or path is empty or holds a line break.
uint32_t WininitAddDeletion(char* out, uint32_t cap, const char* ini, uint32_t iniLength,
                            const char* path);
