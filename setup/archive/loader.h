#pragma once
// The archive loader: reads the setup archive that follows the program image into
// memory blocks at start-up (Archive, base/run_state.h). Loading reads the program file
// only: each language's install folder starts as its stored default, which the start-up
// sequence then resolves (macros, a folder an earlier installation stored).
#include "base/run_state.h"

// Loads the archive of the file named by ProgramPath; true when it is loaded and
// complete. On false the start-up ends the program (an incomplete archive has shown
// text (6, 31) when that text is not empty).
bool ArchiveLoader();
// Releases every block of the loaded archive and the LanguageFolder buffers.
void ReleaseArchive();
