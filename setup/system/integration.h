#pragma once
// Telling the system about installed files: shared-file use counts, fonts,
// self-registering libraries, and opening documents with their associated program.
#include <stdint.h>

// Raises the use count of a shared file under SharedDLLs (the key is never created). A
// file that was there before this installation without a count has an unknown user: its
// count starts at 2, so that removing this installation leaves the file in place.
void CountSharedFile(const char* path, bool existedBefore);

// Adds a TrueType font to the running system and enters it under its full name, unless
// that name is registered already (the registration that was there stays as it was).
void RegisterFont(const char* path);

// Loads every self-registering library of the current file list and calls its
// DllRegisterServer; for a product for 64-bit Windows, the native regsvr32 does it.
void SelfRegisterLibraries();

// Opens a document with the program the system associates with it: through the shell,
// else through the open command registered for the extension (which brings its dot).
// Returns the result of the call that ran last.
uintptr_t OpenDocument(const char* document, const char* extension);

// Opens the remembered readme, when it exists.
void ShowReadme();
