// The uninstaller: reads the log appended to its own file and removes what the setup
// program recorded there.
//
//   uninstall.exe        asks before removing, and says how it went
//   uninstall.exe /X     removes without a word: a later setup removing this
//                        installation before its own; it waits for this process to
//                        end and then deletes this program file itself
//
//   uninstall.exe /D PID "PATH"   (internal) run by a temporary copy of the
//                        uninstaller: waits for process PID to end, then deletes PATH
//                        and its folder when that is left empty
//
// Exit codes: 0 removed (possibly with files left to the next restart), 1 the user
// declined, 2 no log, 3 damaged log or unreadable program file, 4 some items could not
// be removed.
#include <windows.h>

#include "core/text/ascii_case.h"
#include "core/uninstall/log_format.h"
#include "uninstall/remove.h"
#include "uninstall/texts.h"
#include "win32/file.h"
#include "win32/memory.h"

namespace {

enum : int { ExitRemoved = 0, ExitDeclined = 1, ExitNoLog = 2, ExitDamaged = 3, ExitPartly = 4 };

// The command line after the program's name (quoted or not).
const char* Arguments(const char* cmd) {
  if (*cmd == '"') {
    for (++cmd; *cmd && *cmd != '"'; ++cmd) {
    }
    if (*cmd) ++cmd;
  } else {
    while (*cmd && *cmd != ' ' && *cmd != '\t') ++cmd;
  }
  while (*cmd == ' ' || *cmd == '\t') ++cmd;
  return cmd;
}

bool HasSwitchX(const char* cmd) {
  // A word "/X" or "-X".
  while (*cmd) {
    while (*cmd == ' ' || *cmd == '\t') ++cmd;
    const char* w = cmd;
    while (*cmd && *cmd != ' ' && *cmd != '\t') ++cmd;
    if (cmd - w == 2 && (w[0] == '/' || w[0] == '-') && AsciiUpper(w[1]) == 'X') return true;
  }
  return false;
}

// Reads this program's whole file into `data`; false when it cannot be read.
bool ReadOwnFile(const char* path, OwnedBlock<uint8_t>* data, DWORD* size) {
  OwnedFile h(OpenForReading(path));
  if (!h.IsOpen()) return false;
  DWORD n = GetFileSize(h.get(), nullptr), got = 0;
  *size = n;
  return n != INVALID_FILE_SIZE && n < 0x7FFFFFFF && data->Reset(n, false) &&
         ReadFile(h.get(), *data, n, &got, nullptr) && got == n;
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

// Has this program's file deleted once this process has ended: a copy of it in the
// temporary folder waits for the end, deletes the file and its emptied folder, and
// leaves only itself to the next restart. A restart deletion of the program's own path
// would also take the uninstaller of a reinstall made before the restart.
bool HandOverSelfDeletion(const Removal& r) {
  char temp[MAX_PATH], copy[MAX_PATH], cmd[3 * MAX_PATH + 32];
  DWORD n = GetTempPathA(MAX_PATH, temp);
  if (!n || n >= MAX_PATH || !GetTempFileNameA(temp, "swu", 0, copy)) return false;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  wsprintfA(cmd, "\"%s\" /D %lu \"%s\"", copy, GetCurrentProcessId(), r.self);
  if (!CopyFileA(r.self, copy, FALSE) ||
      !CreateProcessA(copy, cmd, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, temp, &si, &pi)) {
    DeleteFileA(copy);
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// The temporary copy's work (/D PID "PATH").
int FinishSelfDeletion(const char* args) {
  DWORD pid = 0;
  for (args += 2; *args == ' '; ++args) {
  }
  while (*args >= '0' && *args <= '9') pid = pid * 10 + DWORD(*args++ - '0');
  while (*args == ' ') ++args;
  if (*args++ != '"') return ExitDamaged;
  char path[MAX_PATH];
  int k = 0;
  while (*args && *args != '"' && k < MAX_PATH - 1) path[k++] = *args++;
  path[k] = 0;
  if (*args != '"' || !k) return ExitDamaged;

  HANDLE owner = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (owner) {
    WaitForSingleObject(owner, 60000);
    CloseHandle(owner);
  }
  Removal self{};
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  self.ntFamily = GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT;
  for (int i = 0; i < 50 && !DeleteFileA(path) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(100);
  int cut = 0;
  for (int i = 0; path[i]; ++i)
    if (path[i] == '\\') cut = i;
  path[cut] = 0;
  // Files in use there go at the restart; the folder after them, if empty by then.
  if (cut > 2 && !RemoveDirectoryA(path) && self.ntFamily) DeleteAtRestart(self, path);
  char own[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, own, MAX_PATH);
  if (n && n < MAX_PATH) DeleteAtRestart(self, own);
  return ExitRemoved;
}

int Run() {
  const char* args = Arguments(GetCommandLineA());
  if ((args[0] == '/' || args[0] == '-') && AsciiUpper(args[1]) == 'D' && args[2] == ' ')
    return FinishSelfDeletion(args);

  Removal r{};
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  r.ntFamily = GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT;
  r.beforeReinstall = HasSwitchX(Arguments(GetCommandLineA()));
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
  OwnedBlock<uint8_t> file;
  if (!ReadOwnFile(r.self, &file, &size)) {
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
  if (!r.beforeReinstall && !HandOverSelfDeletion(r)) {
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
