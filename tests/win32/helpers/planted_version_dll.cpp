// A DLL that a test plants under the name version.dll beside a program (a download
// folder, the temporary folder). Whoever loads it, its DllMain writes "attached PROGRAM"
// to C:\planted.log; whoever calls one of the version functions it exports (each
// failing), it writes "called FUNCTION PROGRAM". A program bound to it would take its
// answers for the system's.
// <windows.h> without <winver.h> (its guard set first), which would declare the same
// names as imports.
#define VER_H
#include <windows.h>

static void Log(const char* what) {
  char line[MAX_PATH + 64];
  int n = wsprintfA(line, "%s ", what);
  n += int(GetModuleFileNameA(nullptr, line + n, MAX_PATH));
  line[n++] = '\r';
  line[n++] = '\n';
  HANDLE log = CreateFileA("C:\\planted.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(log, line, DWORD(n), &written, nullptr);
  CloseHandle(log);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Log("attached");
  return TRUE;
}

#define FAILING(name, ...)                                          \
  extern "C" __declspec(dllexport) DWORD WINAPI name(__VA_ARGS__) { \
    Log("called " #name);                                           \
    return 0;                                                       \
  }
FAILING(GetFileVersionInfoSizeA, LPCSTR, LPDWORD)
FAILING(GetFileVersionInfoSizeW, LPCWSTR, LPDWORD)
FAILING(GetFileVersionInfoSizeExA, DWORD, LPCSTR, LPDWORD)
FAILING(GetFileVersionInfoSizeExW, DWORD, LPCWSTR, LPDWORD)
FAILING(GetFileVersionInfoA, LPCSTR, DWORD, DWORD, LPVOID)
FAILING(GetFileVersionInfoW, LPCWSTR, DWORD, DWORD, LPVOID)
FAILING(GetFileVersionInfoExA, DWORD, LPCSTR, DWORD, DWORD, LPVOID)
FAILING(GetFileVersionInfoExW, DWORD, LPCWSTR, DWORD, DWORD, LPVOID)
FAILING(VerQueryValueA, LPCVOID, LPCSTR, LPVOID*, PUINT)
FAILING(VerQueryValueW, LPCVOID, LPCWSTR, LPVOID*, PUINT)
FAILING(VerFindFileA, DWORD, LPSTR, LPSTR, LPSTR, LPSTR, PUINT, LPSTR, PUINT)
FAILING(VerFindFileW, DWORD, LPWSTR, LPWSTR, LPWSTR, LPWSTR, PUINT, LPWSTR, PUINT)
FAILING(VerInstallFileA, DWORD, LPSTR, LPSTR, LPSTR, LPSTR, LPSTR, LPSTR, PUINT)
FAILING(VerInstallFileW, DWORD, LPWSTR, LPWSTR, LPWSTR, LPWSTR, LPWSTR, LPWSTR, PUINT)
FAILING(VerLanguageNameA, DWORD, LPSTR, DWORD)
FAILING(VerLanguageNameW, DWORD, LPWSTR, DWORD)
