// Stands in for an earlier installation's uninstaller (the tests append an uninstall log
// to a copy of it): appends one line, its file name and its arguments, to the file that
// SW_UNINSTALL_RECORD names; takes 1.5 s when its name holds "slow"; ends with 3 (a
// damaged log) when its name holds "fails", else with 0.
#include <windows.h>
#include <string.h>

int main(int argc, char** argv) {
  char path[MAX_PATH], self[MAX_PATH];
  if (!GetEnvironmentVariableA("SW_UNINSTALL_RECORD", path, MAX_PATH)) return 1;
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const char* name = strrchr(self, '\\') ? strrchr(self, '\\') + 1 : self;
  char line[1024];
  lstrcpynA(line, name, sizeof line);
  for (int i = 1; i < argc; ++i) {
    lstrcatA(line, " ");
    lstrcatA(line, argv[i]);
  }
  lstrcatA(line, "\n");
  HANDLE out =
      CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(out, line, DWORD(lstrlenA(line)), &written, nullptr);
  CloseHandle(out);
  if (strstr(name, "slow")) Sleep(1500);
  return strstr(name, "fails") ? 3 : 0;
}
