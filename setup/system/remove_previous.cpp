#include "system/remove_previous.h"

#include "archive/language.h"
#include "archive/loader.h"
#include "install/paths.h"
#include "system/uninstall_registration.h"
#include "win32/memory.h"

namespace {

enum : DWORD { ValueSize = 360, CommandSize = 520, DeleteWindowMs = 3000 };

// Keeps the program's queue looked at during the waits; nothing is dispatched.
void LookAtMessages() {
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

// The registered uninstaller of `name` into `path` (ValueSize bytes); false when the
// key or its value is missing. The last byte stays 0, so the path always ends.
bool RegisteredUninstaller(const char* name, char* path) {
  char key[PathSize];
  UninstallKeyOf(name, key);
  HKEY handle;
  if (RegOpenKeyA(HKEY_LOCAL_MACHINE, key, &handle) != ERROR_SUCCESS) return false;
  DWORD size = ValueSize - 1;
  LONG status = RegQueryValueExA(handle, "UninstallString", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}

void RunAndDelete(const char* path) {
  OwnedBlock<char> command(CommandSize);
  if (!command) return;
  // Quoted, so that a path with spaces names this program and no shorter one.
  wsprintfA(command, "\"%s\" %s", path, "/X");
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  BOOL started = CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                                nullptr, nullptr, &startup, &process);
  if (!started) return;
  DWORD code;
  while (GetExitCodeProcess(process.hProcess, &code) && code == STILL_ACTIVE) LookAtMessages();
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The uninstaller's file may stay locked for a moment after its process ended.
  DWORD start = GetTickCount();
  while (GetTickCount() - start < DeleteWindowMs) {
    LookAtMessages();
    if (DeleteFileA(path)) break;
  }
}

}  // namespace

void UninstallOtherLanguages() {
  OwnedBlock<char> path(ValueSize);
  if (!path) return;
  for (int i = 0; i < Archive.languageCount; ++i) {
    if (i == CurrentLanguage) continue;
    FileListView files = LanguageFiles(&Archive, i);
    if (!files.count || !(files.first->entryFlags & IsUninstaller)) continue;
    const char* name = Archive.languages[i].record.uninstallName;
    if (!name || !*name) continue;
    ZeroMemory(path, ValueSize);
    if (!RegisteredUninstaller(name, path) || !CanRead(path)) continue;
    RunAndDelete(path);
  }
}
