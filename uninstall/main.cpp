// The uninstaller: reads the log appended to its own file and removes what the setup
// program recorded there.
#include <windows.h>

int WINAPI UninstallMain(HINSTANCE) { return 0; }

extern "C" void __stdcall Entry() { ExitProcess(UINT(UninstallMain(GetModuleHandleA(nullptr)))); }
