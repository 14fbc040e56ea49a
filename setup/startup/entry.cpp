// Process entry without the C runtime's start-up code: finds the command line behind
// the program name and the show command, then ends the process with WinMain's result.
#include <windows.h>

#include "win32/dll_search.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

extern "C" void __stdcall Entry() {
  RestrictDllSearch();
  char* line = GetCommandLineA();
  if (*line == '"') {
    ++line;
    while (*line && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line > ' ') ++line;
  }
  while (*line && *line <= ' ') ++line;

  STARTUPINFOA startup;
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
  ExitProcess(UINT(WinMain(GetModuleHandleA(nullptr), nullptr, line, show)));
}
