#include "system/shortcuts.h"

#include <shlobj.h>

#include "archive/language.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "core/uninstall/log_format.h"
#include "system/destinations.h"
#include "win32/file.h"

HRESULT MakeShortcut(const char* target, const char* link, const char* arguments, int icon) {
  WCHAR wide[PathSize];
  // Checked before the link object exists, so this return has nothing to release; both strings go
  // into PathSize buffers below.
  if (lstrlenA(link) >= PathSize || lstrlenA(target) >= PathSize) return E_INVALIDARG;
  IShellLinkA* shell = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                    reinterpret_cast<void**>(&shell));
  if (FAILED(result)) return result;
  shell->SetPath(target);
  char folder[PathSize];
  lstrcpyA(folder, target);
  char* slash = nullptr;
  for (char* p = folder; *p; ++p)
    if (*p == '\\') slash = p;
  // The comparison gives the index 0 or 1: "C:\Dir\a.exe" is cut at its last backslash to
  // "C:\Dir", "C:\a.exe" one character later to "C:\".
  if (slash) {
    // A drive root keeps its backslash: "C:" alone would mean that drive's current folder.
    slash[slash == folder + 2 && folder[1] == ':'] = 0;
    shell->SetWorkingDirectory(folder);
  }
  if (arguments && *arguments) shell->SetArguments(arguments);
  if (icon) shell->SetIconLocation(target, icon);
  IPersistFile* file = nullptr;
  result = shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(result)) {
    MultiByteToWideChar(CP_ACP, 0, link, -1, wide, PathSize);
    result = file->Save(wide, TRUE);
    file->Release();
  }
  shell->Release();
  return result;
}

// The folder shortcuts go to: the installing user's `own` (CSIDL_...), or for a setup
// that makes them for all users the machine's `common` one, where the system has it
// (the 9x family may not: the user's then).
static bool ShortcutFolder(int own, int common, char* out) {
  return ((Archive.platform & PlatformAllUsersShortcuts) && SpecialFolder(common, out)) ||
         SpecialFolder(own, out);
}

// Appends `text` to the path in a 260-byte buffer; false when it would not fit.
static bool Append(char* path, const char* text) {
  // With PathSize 260, 250 + 9 characters fit and leave a byte for the NUL; 250 + 10 are refused
  // and the path stays unchanged.
  if (lstrlenA(path) + lstrlenA(text) >= PathSize) return false;
  lstrcatA(path, text);
  return true;
}

void MakeGroupShortcut(const char* target, const char* group, const char* name,
                       const char* arguments, int icon, HANDLE log) {
  int root = CSIDL_PROGRAMS, common = CSIDL_COMMON_PROGRAMS;
  if (SameText(group, "#Start Menu#"))
    root = CSIDL_STARTMENU, common = CSIDL_COMMON_STARTMENU, group = "";
  else if (SameText(group, "#Startup#"))
    root = CSIDL_STARTUP, common = CSIDL_COMMON_STARTUP, group = "";
  char folder[PathSize];
  if (!ShortcutFolder(root, common, folder)) return;
  if (*group) {
    AppendBackslash(folder);
    if (!Append(folder, group)) return;
  }
  StripBackslash(folder);
  if (!SetCurrentDirectoryA(folder)) {
    AppendBackslash(folder);
    CreateFolderPath(folder);
    if (!SetCurrentDirectoryA(folder)) return;
  }
  AppendBackslash(folder);
  int k = lstrlenA(folder);
  char link[PathSize];
  lstrcpyA(link, folder);
  if (!Append(link, name) || !Append(link, ".lnk")) return;
  MakeShortcut(target, link, arguments, icon);
  if (log && log != INVALID_HANDLE_VALUE) {
    uint8_t record[2 + PathSize + 2 + PathSize];
    uint32_t size = UlogPutShortcutRecord(record, sizeof record, link, uint32_t(k - 1), link + k,
                                          uint32_t(lstrlenA(link + k)));
    DWORD written;
    WriteFile(log, record, size, &written, nullptr);
  }
}

void MakeGroupShortcuts(HANDLE log) {
  if (log == INVALID_HANDLE_VALUE) log = nullptr;
  FileListView list = CurrentFiles;
  FileEntry* entry = list.first;
  uint64_t start = 0;
  uint32_t count = 0;
  bool started = false;
  uint8_t header[UlogListHeaderSize];
  DWORD written;
  char* target = Wide.targetPath;
  for (uint32_t i = 0; i < list.count; ++i, entry = NextEntry(entry)) {
    if (!*GetEntryString(entry, StringGroupShortcutName)) continue;
    ResolveDestination(entry, target);
    if (log && !started) {
      start = FilePosition(log);
      UlogPutListHeader(header, sizeof header, UlogIdShortcuts, 0, 0);
      WriteFile(log, header, sizeof header, &written, nullptr);
      started = true;
    }
    uint64_t before = log ? FilePosition(log) : 0;
    MakeGroupShortcut(target, GetEntryString(entry, StringGroupName),
                      GetEntryString(entry, StringGroupShortcutName),
                      GetEntryString(entry, StringGroupShortcutArgs), entry->iconIndex, log);
    // MakeGroupShortcut returns nothing and may give up before its record, so the moved file
    // position is what shows that one was written.
    if (log && FilePosition(log) != before) ++count;
  }
  if (!started) return;
  uint64_t end = FilePosition(log);
  SeekFileTo(log, start);
  // The stored size leaves out the chunk's first 8 bytes: a chunk from 1000 to 1100 stores 92.
  UlogPutListHeader(header, sizeof header, UlogIdShortcuts, uint32_t(end - start - 8), count);
  WriteFile(log, header, sizeof header, &written, nullptr);
  SeekFile(log, 0, FILE_END);
}

bool DesktopShortcutPath(const FileEntry* entry, char* link) {
  const char* name = GetEntryString(entry, StringDesktopShortcutName);
  if (!*name || !ShortcutFolder(CSIDL_DESKTOP, CSIDL_COMMON_DESKTOPDIRECTORY, link)) return false;
  AppendBackslash(link);
  return Append(link, name) && Append(link, ".lnk");
}

void MakeDesktopShortcut(const FileEntry* entry, const char* target) {
  char link[PathSize];
  if (DesktopShortcutPath(entry, link))
    MakeShortcut(target, link, GetEntryString(entry, StringDesktopShortcutArgs), 0);
}
