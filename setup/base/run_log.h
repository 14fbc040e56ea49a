#pragma once
// The setup program's lines in the run's log (win32/run_log.h): one per step and per file.
#include "base/file_job.h"
#include "win32/run_log.h"

// "<outcome>: <path>", for instance "replaced: C:\App\app.exe".
void LogFile(FileOutcome outcome, const char* path);
// "error <code> (<what>): <subject>", for instance "error 20 (disk full): D:\App\big.$$A".
void LogError(int code, const char* subject);
