#pragma once
// Free space, and the space and access test of the chosen install folder.
#include <stdint.h>

// Set by CheckSpace when an existing destination file was read-only; the first one is
// left as the error subject, for whoever then reports ErrorReadOnlyFile.
extern bool ReadOnlyFilesFound;

// Tests the current file list against InstallFolder's drive: 0, ErrorReadOnlyFile (subject:
// the file) or ErrorDiskSpace; for a user's setup first that the folder can be written:
// ErrorCreateFile (subject: the file that could not be made there).
int CheckSpace();
// Free space of the path's drive in kilobytes; 0xFFFFFFFF when it cannot be found.
uint32_t FreeKilobytes(const char* path);
// Cluster size of the path's drive in kilobytes, rounded up; 32 when it cannot be found.
uint32_t ClusterKilobytes(const char* path);
