// Putting a verified temporary file in place; destinations that are read-only or in use.
#include "install/replace.h"

#include "archive/language.h"
#include "base/file_job.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "install/hooks.h"
#include "unpack/unpack.h"
#include "win32/file.h"
#include "win32/memory.h"
#include "win32/native_view.h"
#include "win32/wininit.h"

bool RestartNeeded;

void ReplaceAtRestart(const char* target, const char* source) {
  ScheduleReplace(target, source);
  RestartNeeded = true;
}

bool IsSameFile(const FileEntry* entry, const char* path) {
  NativeFiles native(entry->baseFolder == BaseSystem);
  OwnedFile file(OpenForReading(path));
  return file.IsOpen() && GetFileSize(file.get(), nullptr) == entry->fileSize &&
         FileChecksum(file.get()) == entry->checksum;
}

int FileInUseDialog(FileJob* job) {
  FileEntry* entry = job->entry;
  const char* temporary = job->temporary;
  int answer = AnswerReplaceAtRestart;
  job->outcome = OutcomeKeptBusy;
  if (entry->baseFolder != BaseWindows && entry->baseFolder != BaseSystem) {
    answer = IDIGNORE;
    if (entry->baseFolder != BaseFonts && !IsSameFile(entry, job->target)) {
      OwnedBlock<char> message(ErrorTextSize);
      if (message) {
        lstrcpynA(Wide.errorSubject, job->target, PathSize);
        FormatErrorText(message, ErrorFileInUse);
        answer = AskQuestion(QuestionFileInUse, message, MB_ABORTRETRYIGNORE);
      }
    } else if (entry->baseFolder != BaseFonts) {
      job->outcome = OutcomeKeptSame;
    }
  }
  if (answer == AnswerReplaceAtRestart) {
    ReplaceAtRestart(job->target, temporary);
    job->outcome = OutcomeScheduled;
    entry->installStatus = StatusPlaced;
    return InUseGoOn;
  }
  if (answer == IDRETRY) return InUseRetry;
  DeleteFileA(temporary);
  if (answer == IDABORT) return InUseAbort;
  // A font in place stays; a file already identical, or one the user chose to keep,
  // counts as placed.
  entry->installStatus = StatusPlaced;
  return InUseGoOn;
}

// Gives the open file `file` the name `target`, on the NT family, unless a file has that
// name (one call into the system where closing and moving it by name takes four). The
// name is the full path the system would make of `target` (as a move by name would,
// trailing dots and spaces, "." and ".." resolved), as an NT path.
typedef LONG(WINAPI* SetInformationFileFn)(HANDLE, void*, void*, ULONG, int);
static bool RenameOpenFile(HANDLE file, const char* target) {
  if (!Wide.ntFamily) return false;
  SetInformationFileFn set = reinterpret_cast<SetInformationFileFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetInformationFile")));
  char full[TargetPathSize];
  DWORD length = GetFullPathNameA(target, TargetPathSize, full, nullptr);
  struct {  // FILE_RENAME_INFORMATION: replace if it exists, root folder, name bytes, name
    ULONG replace;
    HANDLE root;
    ULONG length;
    WCHAR name[4 + TargetPathSize];
  } info = {0, nullptr, 0, {'\\', '?', '?', '\\'}};
  int n = length < TargetPathSize
              ? MultiByteToWideChar(CP_ACP, 0, full, -1, info.name + 4, TargetPathSize)
              : 0;
  info.length = ULONG(n + 3) * 2;
  ULONG_PTR status[2];
  const int FileRenameInformation = 10;
  return set && n && set(file, status, &info, sizeof info, FileRenameInformation) >= 0;
}

static bool AccessError(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

int PutInPlace(FileJob* job) {
  FileEntry* entry = job->entry;
  const char* target = job->target;
  const char* temporary = job->temporary;
  entry->installStatus = StatusFailed;
  // Most destinations do not exist yet: on the NT family the temporary file, still open,
  // takes its name at once, with no look at the destination first. When that fails (a
  // file is there) and on the 9x family, it is closed and goes the long way below.
  bool renamed =
      job->temporaryFile != INVALID_HANDLE_VALUE && RenameOpenFile(job->temporaryFile, target);
  if (job->temporaryFile != INVALID_HANDLE_VALUE) CloseHandle(job->temporaryFile);
  job->temporaryFile = INVALID_HANDLE_VALUE;
  if (renamed) {
    entry->installStatus = StatusNew;
    job->outcome = OutcomeInstalled;
    return 0;
  }
  DWORD attributes = GetFileAttributesA(target);
  bool readOnly = attributes != INVALID_FILE_ATTRIBUTES &&
                  !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                  (attributes & FILE_ATTRIBUTE_READONLY);
  bool replaced = false;
  DWORD missing = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
  bool absent = missing == ERROR_FILE_NOT_FOUND || missing == ERROR_PATH_NOT_FOUND;
  while (!absent) {
    if (readOnly) SetFileAttributesA(target, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileA(target)) {
      replaced = true;
      break;
    }
    DWORD error = GetLastError();
    if (!readOnly && !AccessError(error)) break;  // there was no file
    int answer = FileInUseDialog(job);
    if (answer != InUseRetry) {
      // The file stays as it was, read-only attribute included.
      if (readOnly) SetFileAttributesA(target, attributes);
      return answer == InUseAbort ? SetError(ErrorFileInUse, target) : 0;
    }
  }
  // The destination is gone and the new file could not take its name.
  if (!MoveFileA(temporary, target)) return SetError(ErrorCreateFile, target);
  if (readOnly) SetFileAttributesA(target, GetFileAttributesA(target) | FILE_ATTRIBUTE_READONLY);
  entry->installStatus = replaced ? StatusPlaced : StatusNew;
  job->outcome = replaced ? OutcomeReplaced : OutcomeInstalled;
  return 0;
}

// The short form of `path` into `out` (260 bytes); the path itself when it has none.
static void ShortPath(const char* path, char* out) {
  DWORD n = GetShortPathNameA(path, out, PathSize);
  if (!n || n >= PathSize) lstrcpynA(out, path, PathSize);
}

void ScheduleReplace(const char* target, const char* source) {
  if (Wide.ntFamily) {
    MoveFileExA(source, target,
                target ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT
                       : MOVEFILE_DELAY_UNTIL_REBOOT);
    return;
  }
  // The 9x family: WININIT.INI (win32/wininit.h), with short paths.
  char sourceShort[PathSize], targetShort[PathSize], ini[PathSize + 16];
  if (!WininitPath(ini)) return;
  ShortPath(source, sourceShort);
  if (!target) {
    AddWininitDeletion(ini, sourceShort);
    return;
  }
  ShortPath(target, targetShort);
  WritePrivateProfileStringA("Rename", targetShort, sourceShort, ini);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini);
}
