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
#include "win32/wininit.h"

bool RestartNeeded;

void ReplaceAtRestart(const char* target, const char* source) {
  ScheduleReplace(target, source);
  RestartNeeded = true;
}

bool IsSameFile(const FileEntry* entry, const char* path) {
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

static bool AccessError(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

int PutInPlace(FileJob* job) {
  FileEntry* entry = job->entry;
  const char* target = job->target;
  const char* temporary = job->temporary;
  entry->installStatus = StatusFailed;
  // Most destinations do not exist yet: the file takes its name at once, with no look at
  // the destination first. A move that fails (a file is there) goes the long way below.
  if (MoveFileA(temporary, target)) {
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
