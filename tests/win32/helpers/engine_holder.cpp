// engine_holder.exe PATH [share0|read|library]: holds a file the way a running program
// does, until the test releases it. Opened without sharing (share0, the default), shared
// for reading (read), or loaded as a library (library). Signals the named event
// "engine_holder_ready" once the file is held and waits (at most 60 s) for
// "engine_holder_release". Exit code 0, or 1 when the file cannot be held.
#include <windows.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* mode = argc > 2 ? argv[2] : "share0";
  HANDLE file = INVALID_HANDLE_VALUE;
  HMODULE library = nullptr;
  if (!lstrcmpA(mode, "library")) {
    library = LoadLibraryA(argv[1]);
    if (!library) return 1;
  } else {
    DWORD share = !lstrcmpA(mode, "read") ? FILE_SHARE_READ : 0;
    file = CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
  }
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "engine_holder_ready");
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "engine_holder_release");
  SetEvent(ready);
  WaitForSingleObject(release, 60000);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (library) FreeLibrary(library);
  return 0;
}
