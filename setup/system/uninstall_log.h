#pragma once
// Writing the uninstall log into the uninstaller file.
#include <windows.h>
#include <stdint.h>

// Appends the file record of `path` (InstallFolder must end with "\").
void WriteLogRecord(HANDLE log, const char* path, uint8_t flags);
// Appends raw bytes; failures have no effect beyond a log the uninstaller will not accept.
void WriteLogBytes(HANDLE log, const void* bytes, uint32_t size);
// Writes the whole log for the current file list; returns nothing: failures of the file
// are not reported.
void WriteUninstallLog();
