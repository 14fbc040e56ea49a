// Putting a verified temporary file in place; destinations that are read-only or in use.
#include "install/replace.h"

#include "core/archive/error_codes.h"
#include "install/install.h"
#include "install/paths.h"
#include "install/text.h"
#include "startup/run_state.h"
#include "unpack/unpack.h"
#include "win32/file.h"
#include "win32/memory.h"
#include "win32/wininit.h"

bool IsSameFile(const FileEntry* entry) {
  OwnedFile file(OpenForReading(Wide.targetPath));
  return file.IsOpen() && GetFileSize(file.get(), nullptr) == entry->fileSize &&
         FileChecksum(file.get()) == entry->checksum;
}

int FileInUseDialog(FileEntry* entry, const char* temporary) {
  if (entry->baseFolder == BaseWindows || entry->baseFolder == BaseSystem) {
    ScheduleReplace(Wide.targetPath, temporary);
    RestartNeeded = true;
    entry->installStatus = StatusPlaced;
    return InUseGoOn;
  }
  if (entry->baseFolder != BaseFonts && !IsSameFile(entry)) {
    OwnedBlock<char> message(ErrorTextSize);
    int answer = IDIGNORE;
    if (message) {
      lstrcpynA(Wide.errorSubject, Wide.targetPath, PathSize);
      FormatErrorText(message, ErrorFileInUse);
      answer = ShowMessage(message, MB_ABORTRETRYIGNORE);
    }
    if (answer == IDRETRY) return InUseRetry;
    if (answer == IDABORT) {
      DeleteFileA(temporary);
      return InUseAbort;
    }
  }
  // A font in place stays; a file already identical, or one the user chose to keep,
  // counts as placed.
  DeleteFileA(temporary);
  entry->installStatus = StatusPlaced;
  return InUseGoOn;
}

static bool AccessError(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

void PutInPlace(FileEntry* entry, const char* temporary) {
  const char* target = Wide.targetPath;
  entry->installStatus = StatusFailed;
  DWORD attributes = GetFileAttributesA(target);
  bool readOnly = attributes != INVALID_FILE_ATTRIBUTES &&
                  !(attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_READONLY);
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
    int answer = FileInUseDialog(entry, temporary);
    if (answer != InUseRetry) {
      // The file stays as it was, read-only attribute included.
      if (readOnly) SetFileAttributesA(target, attributes);
      return;
    }
  }
  if (!MoveFileA(temporary, target)) {
    // The destination is gone and the new file could not take its name.
    SetError(ErrorCreateFile, target);
    return;
  }
  if (readOnly) SetFileAttributesA(target, GetFileAttributesA(target) | FILE_ATTRIBUTE_READONLY);
  entry->installStatus = replaced ? StatusPlaced : StatusNew;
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
