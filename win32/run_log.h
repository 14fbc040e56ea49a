#pragma once
// The log a Windows program writes when its command line asks for one (/LOG=file): one
// line at a time, each handed to the system as it is written, so that a program that
// crashes leaves the lines of everything it did before. Texts are written as they are,
// in the system's code page. Without an open log every call does nothing. Header-only,
// so that the setup program and the uninstaller share it.
#include <windows.h>
#include <stdarg.h>

// Null while no log is open: a variable that starts at zero takes no bytes in the program
// file.
inline HANDLE RunLogHandle;

// Creates (or replaces) the log file; false when it cannot be created. Others may read
// it while it is written, so that a script can follow it.
inline bool OpenRunLog(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  RunLogHandle = file == INVALID_HANDLE_VALUE ? nullptr : file;
  return RunLogHandle;
}

inline void CloseRunLog() {
  if (RunLogHandle) CloseHandle(RunLogHandle);
  RunLogHandle = nullptr;
}

// One line, formatted by wsprintfA: at most 1023 characters (bound every "%s").
__attribute__((noinline)) inline void Log(const char* format, ...) {
  if (!RunLogHandle) return;
  char line[1024 + 2];
  va_list arguments;
  va_start(arguments, format);
  int n = wvsprintfA(line, format, arguments);
  va_end(arguments);
  line[n++] = '\r';
  line[n++] = '\n';
  DWORD written;
  WriteFile(RunLogHandle, line, DWORD(n), &written, nullptr);
}
