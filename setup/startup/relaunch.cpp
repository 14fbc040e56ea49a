#include "startup/relaunch.h"

#include <windows.h>

#include "archive/stub.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "core/archive/pe_layout.h"
#include "core/startup/command_line.h"
#include "install/replace.h"
#include "win32/file.h"
#include "win32/memory.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // this program's image, as mapped

// The copy holds exactly the program image; a copy that is cut short would not run. A
// signed setup's signature stays behind on the disk, and with it the copy's security entry.
static bool CopyImage(HANDLE out) {
  OwnedFile in(OpenForReading(Wide.programPath));
  if (!in.IsOpen()) return false;
  uint32_t size = StubSize();
  OwnedBlock<uint8_t> image(size, false);
  DWORD got = 0, put = 0;
  if (!image || !ReadFile(in.get(), image, size, &got, nullptr) || got != size) return false;
  // The file's headers are this program's own, as mapped: the security entry would name
  // a table beyond the copy's end, and the checksum was the whole file's (0: none).
  uint32_t pe = uint32_t(__ImageBase.e_lfanew);
  if (pe <= size - PeHeadersThroughSecurityEntry && size >= PeHeadersThroughSecurityEntry) {
    for (uint32_t i = 0; i < 8; ++i) image[pe + PeSecurityEntryField + i] = 0;
    for (uint32_t i = 0; i < 4; ++i) image[pe + PeChecksumField + i] = 0;
  }
  return WriteFile(out, image, size, &put, nullptr) && put == size;
}

// Out of line: inlined into its callers it makes the setup program's image larger.
__attribute__((noinline)) bool Relaunch(int showCommand, const char* arguments,
                                        DWORD* copyExitCode) {
  char* self = Wide.targetPath;
  GetModuleFileNameA(nullptr, self, PathSize);
  if (Wide.removableMedia) {
    // Only the temporary copy a relaunch made deletes itself: a /DEL typed by hand must
    // never schedule the setup program, or any other file, for deletion.
    char temp[PathSize];
    DWORD n = GetTempPathA(PathSize, temp);
    if (n && n < PathSize && IsRelaunchCopy(self, temp)) ScheduleReplace(nullptr, self);
    return false;
  }
  CutToDriveRoot(self);  // now the drive's root
  if (GetDriveTypeA(self) != DRIVE_REMOVABLE) return false;

  char* copy = Wide.scratchPath;
  DWORD length = GetTempPathA(PathSize, copy);
  // None at all, or no room for "\_inst998.exe" behind it (length - 1 wraps for 0).
  if (length - 1 >= PathSize - 14u) return false;
  AppendBackslash(copy);
  char* name = copy + lstrlenA(copy);
  // CREATE_NEW: a name that is taken, by whatever file, is never overwritten.
  HANDLE out = INVALID_HANDLE_VALUE;
  for (int n = 0; n <= 998 && out == INVALID_HANDLE_VALUE; ++n) {
    wsprintfA(name, "_inst%d.exe", n);
    out = CreateFileA(copy, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (out == INVALID_HANDLE_VALUE) return false;
  bool ok = CopyImage(out);
  CloseHandle(out);
  // The copy's path is quoted: a temporary folder with spaces must not start another
  // program that happens to match a part of it.
  OwnedBlock<char> command(2 * PathSize + 16 + uint32_t(lstrlenA(arguments)));
  ok = ok && command;
  if (ok) {
    wsprintfA(command, "\"%s\" /S\"%s\" /DEL ", copy, Wide.programPath);
    lstrcatA(command, arguments);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = WORD(showCommand);
    PROCESS_INFORMATION process;
    ok = CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process);
    if (ok) {
      if (copyExitCode) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, copyExitCode);
      }
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  // Without a running copy the setup goes on from the disk itself.
  if (!ok) DeleteFileA(copy);
  return ok;
}
