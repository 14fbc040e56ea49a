#include "system/version_library.h"

#include "win32/dll_search.h"

// The functions of VersionLibrary, one after another.
static const char VersionFunctionNames[] =
    "GetFileVersionInfoSizeA\0GetFileVersionInfoA\0VerQueryValueA\0VerFindFileA";

const VersionLibrary* Version() {
  static VersionLibrary library;
  static int state;  // 0 not tried yet, 1 loaded, -1 not to be had
  if (!state) {
    state = -1;
    if (HMODULE module = LoadSystemLibrary("version.dll")) {
      state = 1;
      const char* name = VersionFunctionNames;
      for (void*& function : library.functions) {
        if (!(function = reinterpret_cast<void*>(GetProcAddress(module, name)))) state = -1;
        name += lstrlenA(name) + 1;
      }
    }
  }
  return state > 0 ? &library : nullptr;
}
