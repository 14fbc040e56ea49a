#pragma once
// Free space, the space and access test, and folder creation.
#include <stdint.h>

// Set by CheckSpace when an existing destination file was read-only; the first one is
// left as the error subject, for whoever then reports ErrorReadOnlyFile.
extern bool ReadOnlyFilesFound;

// Tests the current file list against InstallFolder's drive: 0, ErrorReadOnlyFile (subject:
// the file) or ErrorDiskSpace.
int CheckSpace();
// The chosen folder, before the space test: InstallFolder becomes the full path it names
// (without a trailing "") and the current directory when it exists; false when it does
// not. CreateInstallFolder then creates it with its missing parents; false when it
// cannot be entered even so.
bool EnterInstallFolder();
bool CreateInstallFolder();
// Free space of the path's drive in kilobytes; 0xFFFFFFFF when it cannot be found.
uint32_t FreeKilobytes(const char* path);
// Cluster size of the path's drive in kilobytes, rounded up; 32 when it cannot be found.
uint32_t ClusterKilobytes(const char* path);
