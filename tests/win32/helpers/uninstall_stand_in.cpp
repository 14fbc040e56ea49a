// Stands in for an earlier installation's uninstaller (the tests append an uninstall log
// to a copy of it): appends one line to the file that SW_UNINSTALL_RECORD names: its file
// name, its arguments, and, when started as a copy (/COPYOF=), " from <its folder>" and
// " (held)" when the file it is a copy of cannot be opened for writing meanwhile; takes
// 1.5 s when its name holds "slow"; ends with 3 (a damaged log) when the name holds
// "fails", else with 0. It carries the marker of an uninstaller that takes /COPYOF=.
#include <windows.h>
#include <string.h>

#include "core/uninstall/command_line.h"

int main(int argc, char** argv) {
  char path[MAX_PATH], self[MAX_PATH];
  if (!GetEnvironmentVariableA("SW_UNINSTALL_RECORD", path, MAX_PATH)) return 1;
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  char* cut = strrchr(self, '\\');
  const char* name = cut ? cut + 1 : self;
  char line[2048];
  lstrcpynA(line, name, sizeof line);
  const char* original = nullptr;
  for (int i = 1; i < argc; ++i) {
    lstrcatA(line, " ");
    lstrcatA(line, argv[i]);
    if (!strncmp(argv[i], "/COPYOF=", 8)) original = argv[i] + 8;
  }
  if (original) {
    HANDLE write = CreateFileA(original, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    bool held = write == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    if (write != INVALID_HANDLE_VALUE) CloseHandle(write);
    *cut = 0;
    lstrcatA(line, " from ");
    lstrcatA(line, self);
    if (held) lstrcatA(line, " (held)");
  }
  lstrcatA(line, "\n");
  HANDLE out =
      CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(out, line, DWORD(lstrlenA(line)), &written, nullptr);
  CloseHandle(out);
  const char* real = original ? strrchr(original, '\\') + 1 : name;
  if (strstr(real, "slow")) Sleep(1500);
  (void)*static_cast<const volatile char*>(UninstallCopyMarker);
  return strstr(real, "fails") ? 3 : 0;
}
