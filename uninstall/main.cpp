// The uninstaller: reads the log appended to its own file and removes what the setup
// program recorded there.
//
//   uninstall.exe        asks before removing, and says how it went
//   uninstall.exe /X     removes without a word: a later setup removing this
//                        installation before its own; it waits for this process to
//                        end and then deletes this program file itself
//
// Exit codes: 0 removed (possibly with files left to the next restart), 1 the user
// declined, 2 no log, 3 damaged log or unreadable program file, 4 some items could not
// be removed.
#include <windows.h>

#include "core/uninstall/log_format.h"
#include "uninstall/remove.h"
#include "uninstall/texts.h"

namespace {

enum : int { ExitRemoved = 0, ExitDeclined = 1, ExitNoLog = 2, ExitDamaged = 3, ExitPartly = 4 };

bool HasSwitchX(const char* cmd) {
  // Skip the program name (quoted or not), then look for a word "/X" or "-X".
  if (*cmd == '"') {
    for (++cmd; *cmd && *cmd != '"'; ++cmd) {
    }
    if (*cmd) ++cmd;
  } else {
    while (*cmd && *cmd != ' ' && *cmd != '\t') ++cmd;
  }
  while (*cmd) {
    while (*cmd == ' ' || *cmd == '\t') ++cmd;
    const char* w = cmd;
    while (*cmd && *cmd != ' ' && *cmd != '\t') ++cmd;
    if (cmd - w == 2 && (w[0] == '/' || w[0] == '-') && (w[1] == 'x' || w[1] == 'X')) return true;
  }
  return false;
}

// Reads this program's whole file; the caller frees the block.
uint8_t* ReadOwnFile(const char* path, DWORD* size) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  DWORD n = GetFileSize(h, nullptr), got = 0;
  uint8_t* data = nullptr;
  if (n != INVALID_FILE_SIZE && n < 0x7FFFFFFF) {
    HANDLE heap = GetProcessHeap();
    data = static_cast<uint8_t*>(HeapAlloc(heap, 0, n ? n : 1));
    if (!data) {
      HeapCompact(heap, 0);
      data = static_cast<uint8_t*>(HeapAlloc(heap, 0, n ? n : 1));
    }
    if (data && !(ReadFile(h, data, n, &got, nullptr) && got == n)) {
      HeapFree(heap, 0, data);
      data = nullptr;
    }
  }
  CloseHandle(h);
  *size = n;
  return data;
}

int Box(const char* format, const char* name, UINT type) {
  char message[512];
  wsprintfA(message, format, name);
  return MessageBoxA(nullptr, message, text::Title, type | MB_SETFOREGROUND);
}

// The program's name for the texts: the registration's name, else a plain phrase.
void ProgramName(const UlogLog& log, char* out, int cap) {
  lstrcpynA(out, text::ThisProgram, cap);
  if (!log.hasKey || !UlogIsRegistrationKey(log.keyPath)) return;
  int n = int(log.keyPath.length - UlogUninstallKeyPrefixLength);
  if (n >= cap) n = cap - 1;
  lstrcpynA(out, log.keyPath.text + UlogUninstallKeyPrefixLength, n + 1);
}

// True when folder holds nothing but the file called self.
bool HoldsOnly(const char* folder, const char* self) {
  char pattern[MAX_PATH + 4];
  wsprintfA(pattern, "%s\\*", folder);
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA(pattern, &f);
  if (h == INVALID_HANDLE_VALUE) return false;
  const char* selfName = self + lstrlenA(folder) + 1;
  bool only = true;
  do {
    const char* n = f.cFileName;
    if (lstrcmpA(n, ".") && lstrcmpA(n, "..") && lstrcmpiA(n, selfName)) only = false;
  } while (only && FindNextFileA(h, &f));
  FindClose(h);
  return only;
}

int Run() {
  Removal r{};
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  r.ntFamily = GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT;
  r.beforeReinstall = HasSwitchX(GetCommandLineA());
  const bool ask = !r.beforeReinstall;

  DWORD n = GetModuleFileNameA(nullptr, r.self, MAX_PATH);
  if (!n || n >= MAX_PATH) return ExitDamaged;
  lstrcpyA(r.installFolder, r.self);
  int cut = 0;
  for (int i = 0; r.installFolder[i]; ++i)
    if (r.installFolder[i] == '\\') cut = i;
  r.installFolder[cut] = 0;
  // Not standing in the folders about to be removed.
  char windows[MAX_PATH];
  if (GetWindowsDirectoryA(windows, MAX_PATH)) SetCurrentDirectoryA(windows);

  DWORD size = 0;
  uint8_t* file = ReadOwnFile(r.self, &size);
  if (!file) {
    if (ask) Box(text::CannotRead, "", MB_OK | MB_ICONSTOP);
    return ExitDamaged;
  }
  UlogLog log;
  uint32_t image = UlogImageEnd(file, size);
  UlogResult found = UlogLocate(file, size, image > UlogHeaderSize ? image - UlogHeaderSize : 0, &log);
  if (found != UlogOk) {
    if (ask) Box(found == UlogNoLog ? text::NoLog : text::Damaged, "", MB_OK | MB_ICONSTOP);
    return found == UlogNoLog ? ExitNoLog : ExitDamaged;
  }
  char name[200];
  ProgramName(log, name, sizeof name);
  if (ask && Box(text::Confirm, name, MB_YESNO | MB_ICONQUESTION) != IDYES) return ExitDeclined;

  r.file = file;
  r.log = &log;
  bool com = SUCCEEDED(OleInitialize(nullptr));  // for libraries that unregister through COM
  RemoveInstallation(r);
  if (com) OleUninitialize();

  // A running program cannot delete its own file. Before a reinstall the setup that
  // started this deletes it once this process ends; otherwise it goes at the restart,
  // and its folder with it when nothing else is left there.
  if (!r.beforeReinstall) {
    DeleteAtRestart(r, r.self);
    if (r.ntFamily && HoldsOnly(r.installFolder, r.self)) DeleteAtRestart(r, r.installFolder);
  }
  if (ask) {
    if (r.left)
      Box(text::Partly, name, MB_OK | MB_ICONWARNING);
    else
      Box(r.scheduled ? text::DoneRestart : text::Done, name, MB_OK | MB_ICONINFORMATION);
  }
  return r.left ? ExitPartly : ExitRemoved;
}

}  // namespace

extern "C" void __stdcall Entry() { ExitProcess(UINT(Run())); }
