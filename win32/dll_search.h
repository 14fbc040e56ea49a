#pragma once
// Where the Windows programs load DLLs from. The setup program is started from download
// folders, the temporary folder and removable disks, places where anyone can leave a
// DLL; Windows looks for a DLL that is not one of the system's known DLLs in the
// program's own folder first. So the programs import only known DLLs, load any other
// system DLL by its full path in the system folder, and take the program's folder and
// the current folder out of the search for everything the system loads on their behalf.
// Header-only, shared by the setup program and the uninstaller.
#include <windows.h>

#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#endif
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// Called first thing. Both calls are looked up: SetDefaultDllDirectories is missing on
// the 9x family and on NT systems before Windows 8 without its update, SetDllDirectoryA
// before XP SP1.
inline void RestrictDllSearch() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  typedef BOOL(WINAPI * SetDefaultDirectories)(DWORD);
  typedef BOOL(WINAPI * SetDirectory)(LPCSTR);
  if (SetDefaultDirectories set = reinterpret_cast<SetDefaultDirectories>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories"))))
    set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (SetDirectory set = reinterpret_cast<SetDirectory>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA"))))
    set("");  // the current folder out of the search
}

// A system DLL by its full path in the system folder; null when it cannot be loaded.
__attribute__((noinline)) inline HMODULE LoadSystemLibrary(const char* name) {
  char path[MAX_PATH];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  if (!n || n + 1 + lstrlenA(name) >= MAX_PATH) return nullptr;
  path[n] = '\\';
  lstrcpyA(path + n + 1, name);
  return LoadLibraryA(path);
}

// An installed library by its full path, for its registration: the DLLs it imports are
// looked for beside it (the product's own folder) and in the system folder, never in the
// setup's folder. Systems without the search flags refuse them (ERROR_INVALID_PARAMETER)
// and search the library's folder first instead.
inline HMODULE LoadInstalledLibrary(const char* path) {
  HMODULE library = LoadLibraryExA(path, nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library && GetLastError() == ERROR_INVALID_PARAMETER)
    library = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return library;
}
