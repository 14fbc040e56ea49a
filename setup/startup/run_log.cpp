#include "startup/run_log.h"

#include <windows.h>
#include <stdarg.h>

namespace {
HANDLE LogHandle = INVALID_HANDLE_VALUE;

// Fixed English words, not the archive's texts: scripts read the log, and the archive's
// texts are in its languages' code pages, not necessarily the system's.
const char* const OutcomeWords[] = {
    "installed", "replaced", "scheduled", "kept newer", "kept language",
    "kept same", "kept busy", "folder", "source",
};
// By error code, from ErrorReadOnlyFile (9) to ErrorFileInUse (22).
const char* const ErrorWords[] = {
    "write-protected", "", "disk space", "no memory", "", "", "cancelled", "cannot open",
    "cannot create", "cannot read data", "cannot write", "disk full", "checksum", "file in use",
};
}  // namespace

bool OpenRunLog(const char* path) {
  // Readable by others while it is written, so that a script can follow it.
  LogHandle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  return LogHandle != INVALID_HANDLE_VALUE;
}

void CloseRunLog() {
  if (LogHandle != INVALID_HANDLE_VALUE) CloseHandle(LogHandle);
  LogHandle = INVALID_HANDLE_VALUE;
}

void Log(const char* format, ...) {
  if (LogHandle == INVALID_HANDLE_VALUE) return;
  char line[1024 + 2];
  va_list arguments;
  va_start(arguments, format);
  int n = wvsprintfA(line, format, arguments);
  va_end(arguments);
  line[n++] = '\r';
  line[n++] = '\n';
  DWORD written;
  WriteFile(LogHandle, line, DWORD(n), &written, nullptr);
}

void LogFile(FileOutcome outcome, const char* path) { Log("%s: %.600s", OutcomeWords[outcome], path); }

void LogError(int code, const char* subject) {
  uint32_t index = uint32_t(code - 9);
  const char* what = index < sizeof ErrorWords / sizeof *ErrorWords ? ErrorWords[index] : "";
  Log("error %d (%s): %.600s", code, what, subject ? subject : "");
}
