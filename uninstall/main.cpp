// The uninstaller: reads the log appended to its own file and removes what the setup
// program recorded there, as far as the rules of core/uninstall/removal_rules.h allow.
// Its command line is read by core/uninstall/command_line.h (modes listed there).
//
// Exit codes: 0 removed, 3010 removed with files left to the next restart (the setup
// program's code for it), 1 the user declined, 2 no log, 3 damaged log or unreadable
// program file, 4 some items could not be removed, 5 the log file (/LOG=) cannot be
// created: nothing was removed.
#include <windows.h>

#include "core/startup/exit_codes.h"
#include "core/text/ascii_case.h"
#include "core/uninstall/command_line.h"
#include "core/uninstall/log_format.h"
#include "core/uninstall/removal_rules.h"
#include "uninstall/remove.h"
#include "uninstall/texts.h"
#include "win32/dll_search.h"
#include "win32/file.h"
#include "win32/memory.h"
#include "win32/native_view.h"
#include "win32/run_log.h"

namespace {

enum : int {
  ExitRemoved = 0,
  ExitDeclined = 1,
  ExitNoLog = 2,
  ExitDamaged = 3,
  ExitPartly = 4,
  ExitNoLogFile = 5,
  ExitRemovedAtRestart = ExitRestartNeeded,
};

bool NtFamily() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT;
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

// The box of a text, in the installed language's code page on the NT family (the
// program's name, the registration's, is written in it too); as it stands in the
// system's otherwise.
int Box(const Texts& texts, int text, const char* name, UINT type) {
  char message[1200];
  FormatText(texts, text, name, message, sizeof message);
  const char* title = TextOf(texts, TextTitle);
  WCHAR wideMessage[sizeof message], wideTitle[sizeof message];  // texts of at most 1023 bytes
  UINT codePage = NtFamily() ? texts.codePage : 0;
  if (codePage && MultiByteToWideChar(codePage, 0, message, -1, wideMessage, sizeof message) &&
      MultiByteToWideChar(codePage, 0, title, -1, wideTitle, sizeof message))
    return MessageBoxW(nullptr, wideMessage, wideTitle, type | MB_SETFOREGROUND);
  return MessageBoxA(nullptr, message, title, type | MB_SETFOREGROUND);
}

// The program's name for the texts: the registration's name, else a plain phrase.
void ProgramName(const Texts& texts, const UlogLog& log, char* out, int cap) {
  lstrcpynA(out, TextOf(texts, TextThisProgram), cap);
  if (!log.hasKey || !UlogIsRegistrationKey(log.keyPath)) return;
  int n = int(log.keyPath.length - UlogUninstallKeyPrefixLength);
  if (n >= cap) n = cap - 1;
  lstrcpynA(out, log.keyPath.text + UlogUninstallKeyPrefixLength, n + 1);
}

// Position of the last "\" of path, or 0.
int LastBackslash(const char* path) {
  int cut = 0;
  for (int i = 0; path[i]; ++i)
    if (path[i] == '\\') cut = i;
  return cut;
}

// Has this program's file deleted once this process has ended: a copy of it in the
// temporary folder waits for the end, deletes the file and the folders up to the install
// folder that are left empty, then the levels above it that the setup created as far as
// the rules allow, and leaves only itself to the next restart. A restart deletion of the
// program's own path would also take the uninstaller of a reinstall made before the
// restart.
bool HandOverSelfDeletion(const Removal& r) {
  char temp[MAX_PATH], copy[MAX_PATH], cmd[4 * MAX_PATH + 32];
  DWORD n = GetTempPathA(MAX_PATH, temp);
  if (!n || n >= MAX_PATH || !GetTempFileNameA(temp, "swu", 0, copy)) return false;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  wsprintfA(cmd, "\"%s\" /D %lu \"%s\" \"%s\" %u", copy, GetCurrentProcessId(), r.self,
            r.installFolder, UlogParentLevels(r.places, r.log->parentLevels));
  if (!CopyFileA(r.self, copy, FALSE) ||
      !CreateProcessA(copy, cmd, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, temp, &si,
                      &pi)) {
    DeleteFileA(copy);
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// The temporary copy's work (/D).
int FinishSelfDeletion(UninstallCommand& c) {
  HANDLE owner = OpenProcess(SYNCHRONIZE, FALSE, c.pid);
  if (owner) {
    WaitForSingleObject(owner, 60000);
    CloseHandle(owner);
  }
  Removal self{};
  self.ntFamily = NtFamily();
  lstrcpynA(self.installFolder, c.folder, MAX_PATH);
  char* path = c.path;
  int tries = 0;
  while (!DeleteFileA(path) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES && ++tries < 50)
    Sleep(100);
  // A program file that stays even so goes at the restart, and its folders after it.
  if (tries == 50 && DeleteAtRestart(self, path)) QueueFoldersAtRestart(self, path);
  // The folders the program sat in, up to the install folder, when emptied (those that
  // hold files waiting for the restart were left to it after them). Once the install
  // folder is gone, the levels above it the setup created go too, while each is empty
  // (the rules judged how many may).
  uint32_t above = 0;
  for (;;) {
    int cut = LastBackslash(path);
    if (cut <= 2) break;  // a drive's root stays
    path[cut] = 0;
    if (!RemoveFolderNow(path)) break;
    if (!*c.folder) break;  // no install folder given: the program's own was the last
    if (!above && UlogInside(path, c.folder)) continue;
    if (above == c.levels || (!above && !SameText(path, c.folder))) break;
    ++above;
  }
  char own[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, own, MAX_PATH);
  if (n && n < MAX_PATH) DeleteAtRestart(self, own);
  return ExitRemoved;
}

int Remove(const UninstallCommand& command) {
  Removal r{};
  r.ntFamily = NtFamily();
  r.beforeReinstall = command.mode == UninstallBeforeReinstall;
  const bool ask = command.mode == UninstallAsk;
  Texts texts{};

  // A copy a setup started (/X /COPYOF=) reads its own file, and acts for the
  // uninstaller it is a copy of: that one's folder and registration.
  char own[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, own, MAX_PATH);
  if (!n || n >= MAX_PATH) return ExitDamaged;
  lstrcpynA(r.self, r.beforeReinstall && *command.copyOf ? command.copyOf : own, MAX_PATH);
  Log("uninstall: %.300s", r.self);
  // Not standing in the folders about to be removed.
  char windows[MAX_PATH];
  if (GetWindowsDirectoryA(windows, MAX_PATH)) SetCurrentDirectoryA(windows);

  DWORD size = 0;
  OwnedBlock<uint8_t> file;
  if (!ReadOwnFile(own, &file, &size)) {
    Log("the program file cannot be read");
    if (ask) Box(texts, TextCannotRead, "", MB_OK | MB_ICONSTOP);
    return ExitDamaged;
  }
  UlogLog log;
  uint32_t image = UlogImageEnd(file, size);
  UlogResult found =
      UlogLocate(file, size, image > UlogHeaderSize ? image - UlogHeaderSize : 0, &log);
  if (found != UlogOk) {
    Log(found == UlogNoLog ? "no uninstall log" : "the uninstall log is damaged");
    if (ask) Box(texts, found == UlogNoLog ? TextNoLog : TextDamaged, "", MB_OK | MB_ICONSTOP);
    return found == UlogNoLog ? ExitNoLog : ExitDamaged;
  }
  LoadTexts(&texts, file, log);
  // A product for 64-bit Windows is removed from the native places it was installed in.
  if ((log.platform & UlogPlatformNative) && !UseNativeView()) Log("not a 64-bit system");
  if (!UlogInstallFolder(log, r.self, r.installFolder, sizeof r.installFolder)) return ExitDamaged;
  char name[200];
  ProgramName(texts, log, name, sizeof name);
  if (ask && Box(texts, TextConfirm, name, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return ExitDeclined;

  r.file = file;
  r.log = &log;
  FindPlaces(r);
  bool com = SUCCEEDED(OleInitialize(nullptr));  // for libraries that unregister through COM
  RemoveInstallation(r);
  if (com) OleUninitialize();

  // A running program cannot delete its own file. Before a reinstall the setup that
  // started this deletes it once this process ends; otherwise it goes at the restart,
  // and its folder with it when nothing else is left there.
  if (!r.beforeReinstall && HandOverSelfDeletion(r)) {
    Log("removed once this program has ended: %.300s", r.self);
  } else if (!r.beforeReinstall) {
    DeleteAtRestart(r, r.self);
    QueueFoldersAtRestart(r, r.self);
    ++r.scheduled;
    Log("scheduled: %.300s", r.self);
  }
  if (ask) {
    if (r.left)
      Box(texts, TextPartly, name, MB_OK | MB_ICONWARNING);
    else
      Box(texts, r.scheduled ? TextDoneRestart : TextDone, name, MB_OK | MB_ICONINFORMATION);
  }
  return r.left ? ExitPartly : r.scheduled ? ExitRemovedAtRestart : ExitRemoved;
}

int Run() {
  UninstallCommand command;
  if (!ParseUninstallCommand(UninstallArguments(GetCommandLineA()), &command))
    return ExitDamaged;  // a malformed internal command does nothing
  if (command.mode == UninstallFinishSelfDeletion) return FinishSelfDeletion(command);
  if (command.logTooLong || (*command.log && !OpenRunLog(command.log))) return ExitNoLogFile;
  int code = Remove(command);
  Log("exit: %d", code);
  CloseRunLog();
  return code;
}

}  // namespace

extern "C" void __stdcall Entry() {
  RestrictDllSearch();
  // A setup looks for the marker in this program's image (core/uninstall/command_line.h):
  // read once through a volatile pointer, so that it stays there whole.
  (void)*static_cast<const volatile char*>(UninstallCopyMarker);
  ExitProcess(UINT(Run()));
}
