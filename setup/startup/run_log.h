#pragma once
// The run's log (/LOG=file): one line per step and per file, in the system's code page.
// Each line is handed to the system as it is written, so a setup that crashes leaves the
// lines of everything it did before. Without a log every call does nothing.
#include "install/file_job.h"

// Creates (or replaces) the log file; false when it cannot be created.
bool OpenRunLog(const char* path);
void CloseRunLog();
// One line, formatted by wsprintfA: at most 1024 characters (bound every "%s").
void Log(const char* format, ...);
// "<outcome>: <path>", for instance "replaced: C:\App\app.exe".
void LogFile(FileOutcome outcome, const char* path);
// "error <code> (<what>): <subject>", for instance "error 20 (disk full): D:\App\big.$$A".
void LogError(int code, const char* subject);
