#include "system/integration.h"

#include <windows.h>
#include <shellapi.h>

#include "archive/language.h"
#include "base/run_state.h"
#include "core/archive/records.h"
#include "core/fonts/font_names.h"
#include "system/destinations.h"
#include "win32/dll_search.h"
#include "win32/file.h"
#include "win32/native_view.h"

static const char CurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\";

void CountSharedFile(const char* path, bool existedBefore) {
  char name[64];
  lstrcpyA(name, CurrentVersionKey);
  lstrcatA(name, "SharedDLLs");
  HKEY key;
  if (OpenKey(HKEY_LOCAL_MACHINE, name, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  DWORD number = 0, type = REG_DWORD, size = 4;
  // An existing value keeps its type and size; anything unreadable starts again, at 1,
  // or at 2 for a file that some earlier, uncounting installation had put there.
  if (RegQueryValueExA(key, path, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) ==
      ERROR_SUCCESS) {
    ++number;
  } else {
    number = existedBefore ? 2 : 1, type = REG_DWORD, size = 4;
  }
  RegSetValueExA(key, path, 0, type, reinterpret_cast<BYTE*>(&number), size);
  RegCloseKey(key);
}

static bool ReadFont(void* context, uint32_t offset, void* out, uint32_t size) {
  HANDLE file = static_cast<HANDLE>(context);
  DWORD got = 0;
  return SeekFileTo(file, offset) && ReadFile(file, out, size, &got, nullptr) && got == size;
}

void RegisterFont(const char* path) {
  char name[PathSize];
  name[0] = 0;
  {
    // Closed again before the system opens the font.
    OwnedFile file(OpenForReading(path));
    DWORD high = 0, size = file.IsOpen() ? GetFileSize(file.get(), &high) : INVALID_FILE_SIZE;
    // Reads are checked against the real size; a font of 4 GiB or more is not read.
    if (size != INVALID_FILE_SIZE && !high) {
      FontSource source{ReadFont, file.get(), size};
      FindMacFullName(source, name, PathSize - 11);
    }
  }
  if (AddFontResourceA(path)) SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
  if (!*name) return;
  lstrcatA(name, " (TrueType)");
  const char* fileName = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\') fileName = p + 1;
  // The 9x family loads fonts at its start from the Windows key, the NT family from the
  // Windows NT key: there the font goes under both, or it is gone after the restart.
  for (int nt = 0; nt <= int(Wide.ntFamily); ++nt) {
    char keyPath[64];
    wsprintfA(keyPath, "Software\\Microsoft\\Windows%s\\CurrentVersion\\Fonts", nt ? " NT" : "");
    HKEY key;
    if (OpenKey(HKEY_LOCAL_MACHINE, keyPath, MAXIMUM_ALLOWED, &key) != ERROR_SUCCESS) continue;
    // A name registered already is left as it was: the uninstaller removes only values
    // that name this file, so a value that was there before is never lost.
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(fileName),
                     DWORD(lstrlenA(fileName)));
    RegCloseKey(key);
  }
}

void SelfRegisterLibraries() {
  char* target = Wide.targetPath;
  FileListView list = CurrentFiles;
  FileEntry* entry = list.first;
  for (uint32_t i = 0; i < list.count; ++i, entry = NextEntry(entry)) {
    if (entry->postAction != PostSelfRegister) continue;
    ResolveDestination(entry, target);
    if (Redirection.disable) {
      RegisterNatively(target, "/s");  // a product for 64-bit Windows
      continue;
    }
    HMODULE library = LoadInstalledLibrary(target);
    if (!library) continue;
    typedef HRESULT(WINAPI * RegisterFn)();
    if (RegisterFn fn = reinterpret_cast<RegisterFn>(GetProcAddress(library, "DllRegisterServer")))
      fn();
    FreeLibrary(library);
  }
}

// The default value of a key under HKEY_CLASSES_ROOT into a 260-byte buffer.
static bool ClassesValue(const char* path, char* value) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  LONG size = PathSize;
  bool ok = RegQueryValueA(key, nullptr, value, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  value[PathSize - 1] = 0;
  return ok;
}

uintptr_t OpenDocument(const char* document, const char* extension) {
  uintptr_t result = uintptr_t(ShellExecuteA(nullptr, "open", document, nullptr, nullptr, SW_SHOW));
  if (result > 32) return result;
  char path[PathSize + 20];
  char command[PathSize + 4 + TargetPathSize];
  if (!ClassesValue(extension, path)) return result;
  lstrcatA(path, "\\shell\\open\\command");
  if (!ClassesValue(path, command)) return result;
  // The command is cut where the document goes: before "%1" in quotes, else before %1.
  char* cut = nullptr;
  for (char* p = command; *p && !cut; ++p)
    if (p[0] == '"' && p[1] == '%' && p[2] == '1' && p[3] == '"') cut = p;
  for (char* p = command; *p && !cut; ++p)
    if (p[0] == '%' && p[1] == '1') cut = p;
  if (cut) *cut = 0;
  // The document goes in quoted, so a path with spaces stays one argument.
  if (lstrlenA(document) >= TargetPathSize) return result;
  lstrcatA(command, " \"");
  lstrcatA(command, document);
  lstrcatA(command, "\"");
  return WinExec(command, SW_SHOW);
}

void ShowReadme() {
  const FileEntry* entry = Wide.readmeEntry;
  if (!entry) return;
  char* target = Wide.targetPath;
  ResolveDestination(entry, target);
  if (!CanRead(target)) return;
  // The extension is looked for in the file's name only, not in its folders.
  const char* extension = ".";
  for (const char* p = target; *p; ++p) {
    if (*p == '.') extension = p;
    if (*p == '\\') extension = ".";
  }
  OpenDocument(target, extension);
}
