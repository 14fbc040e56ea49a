#pragma once
// The archive loader: reads the setup archive that follows the program image into
// memory blocks at start-up. The loaded archive lives unchanged until the end of the run.
#include "core/archive/archive.h"

// The loaded archive: dialog table, pictures, setup flags, per-language blocks with
// their LanguageFolder buffers, LanguageCount (languageCount), StartPage, the default
// language, and the data start with L0 for the data reader.
extern LoadedArchive Archive;

// Loads the archive of the file named by ProgramPath; true when it is loaded and
// complete. On false the start-up ends the program (an incomplete archive has shown
// text (6, 31) when that text is not empty).
bool ArchiveLoader();
// Releases every block of the loaded archive and the LanguageFolder buffers.
void ReleaseArchive();
