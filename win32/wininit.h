#pragma once
// The 9x family's list of work for the next start: WININIT.INI in the Windows folder,
// whose [Rename] section the system carries out before it starts ("dst=src" moves,
// "NUL=path" deletes, both short paths). Header-only, for the setup program and the
// uninstaller.
#include <windows.h>

#include "core/uninstall/wininit.h"
#include "win32/file.h"
#include "win32/memory.h"

// The path of WININIT.INI into `ini` (MAX_PATH + 16 bytes); false without a Windows
// folder.
inline bool WininitPath(char* ini) {
  UINT n = GetWindowsDirectoryA(ini, MAX_PATH);
  if (!n || n >= MAX_PATH) return false;
  lstrcatA(ini, ini[n - 1] == '\\' ? "WININIT.INI" : "\\WININIT.INI");
  return true;
}

// Adds the deletion of `shortPath` to the WININIT.INI at `ini`, made when missing.
// Several deletions need several keys "NUL", which the profile functions would merge into
// one, so the file's text is edited (core/uninstall/wininit.h). False when the file
// cannot be read or written, or is 1 MiB or more.
inline bool AddWininitDeletion(const char* ini, const char* shortPath) {
  OwnedFile file(CreateFileA(ini, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) return false;
  DWORD size = GetFileSize(file.get(), nullptr), got = 0, put = 0;
  if (size >= 0x100000) return false;
  DWORD capacity = size + MAX_PATH + 32;
  OwnedBlock<char> text(size + 1), edited(capacity);
  if (!text || !edited || !ReadFile(file.get(), text, size, &got, nullptr) || got != size)
    return false;
  // The edited text only ever grows by its new line, so it covers the old one entirely.
  uint32_t length = WininitAddDeletion(edited, capacity, text, size, shortPath);
  return length && file.SeekTo(0) && WriteFile(file.get(), edited, length, &put, nullptr) &&
         put == length;
}
