#pragma once
// The version functions of the system's version.dll, which is not one of the known DLLs:
// loaded by its full path in the system folder the first time a file's version or a
// shared file's place is asked for, never imported (win32/dll_search.h).
#include <windows.h>

struct VersionLibrary {
  void* functions[4];  // in the order of VersionFunctionNames (version_library.cpp)

  DWORD FileInfoSize(LPCSTR file, LPDWORD handle) const {
    return reinterpret_cast<DWORD(WINAPI*)(LPCSTR, LPDWORD)>(functions[0])(file, handle);
  }
  BOOL FileInfo(LPCSTR file, DWORD handle, DWORD size, LPVOID data) const {
    return reinterpret_cast<BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID)>(functions[1])(file, handle,
                                                                                       size, data);
  }
  BOOL QueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* value, PUINT length) const {
    return reinterpret_cast<BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT)>(functions[2])(
        block, subBlock, value, length);
  }
  DWORD FindFile(DWORD flags, LPSTR file, LPSTR windowsFolder, LPSTR appFolder, LPSTR currentFolder,
                 PUINT currentLength, LPSTR destFolder, PUINT destLength) const {
    return reinterpret_cast<DWORD(WINAPI*)(DWORD, LPSTR, LPSTR, LPSTR, LPSTR, PUINT, LPSTR, PUINT)>(
        functions[3])(flags, file, windowsFolder, appFolder, currentFolder, currentLength,
                      destFolder, destLength);
  }
};

// Null when version.dll or one of its functions cannot be had: then no file has a
// version to compare and shared files go to the system folder.
const VersionLibrary* Version();
