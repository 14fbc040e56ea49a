#pragma once
// Where the system keeps its folders, as both Windows programs look them up. Header-only.
#include <windows.h>
#include <shlobj.h>

// The path of a special folder (CSIDL_...) into `out` (MAX_PATH bytes); false when the
// system does not know it.
static inline bool SpecialFolder(int csidl, char* out) {
  LPITEMIDLIST list;
  if (SHGetSpecialFolderLocation(nullptr, csidl, &list) != S_OK) return false;
  bool ok = SHGetPathFromIDListA(list, out) != 0;
  CoTaskMemFree(list);
  return ok;
}

// The text value `name` of HKLM\Software\Microsoft\Windows\CurrentVersion, where the
// system names its Program Files and Common Files folders ("ProgramFilesDir", ...), into
// `out` (`cap` bytes, NUL-terminated; empty when false), read in the registry's `view`
// (0: the one this program sees); false when it is missing or no text.
static inline bool CurrentVersionText(const char* name, char* out, DWORD cap, REGSAM view = 0) {
  *out = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_READ | view, &key) != ERROR_SUCCESS)
    return false;
  DWORD size = cap - 1, type = 0;
  LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
  RegCloseKey(key);
  bool ok = status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size < cap;
  out[ok ? size : 0] = 0;
  return ok;
}
