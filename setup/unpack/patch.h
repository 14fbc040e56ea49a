#pragma once
// Rebuilding a file from its base file by the patch stored as a patch entry's data.
#include <stdint.h>

#include "win32/memory.h"

struct FileEntry;

// Reads one stream record at the data reader's position into a new block (none for an
// empty stream): 0, ErrorNoMemory or ErrorReadData (subject: DataFilePath).
int ReadPatchStream(OwnedBlock<uint8_t>* buffer, uint32_t* size);

// Rebuilds `entry`'s file from the file at `basePath` into basePath.$AA (or $AB, ...
// when taken), checks it against the entry's checksum and puts it in the base file's
// place. False with the error code and subject set; no output is left behind then, and
// the base file stays. Progress moves from `progressStart` to `progressEnd` percent.
bool ApplyPatch(const FileEntry* entry, const char* basePath, uint32_t progressStart,
                uint32_t progressEnd);
