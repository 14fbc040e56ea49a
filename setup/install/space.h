#pragma once
// Free space, the space and access test, and folder creation.
#include <stdint.h>

// Set by CheckSpace when an existing destination file was read-only.
extern bool ReadOnlyFilesFound;

// Tests the current file list against InstallFolder's drive: 0, ErrorReadOnlyFile (subject:
// the file) or ErrorDiskSpace.
int CheckSpace();
// Free space of the path's drive in kilobytes; 0xFFFFFFFF when it cannot be found.
uint32_t FreeKilobytes(const char* path);
// Cluster size of the path's drive in kilobytes, rounded up; 32 when it cannot be found.
uint32_t ClusterKilobytes(const char* path);
// Creates every missing folder of `path` up to its last "\" and enters the deepest one:
// 0 when all exist at the end, 1 when one could not be created, -1 without memory.
int CreateFolderPath(const char* path);
