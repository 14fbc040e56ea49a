// The start of the installation and the one-file step: every file goes to a temporary
// file beside its destination, is verified by its checksum and only then put in place,
// so no failure leaves a half-written file under a destination's name.
#include "install/install.h"

#include "core/archive/error_codes.h"
#include "install/paths.h"
#include "install/replace.h"
#include "install/space.h"
#include "install/text.h"
#include "startup/run_state.h"
#include "unpack/unpack.h"
#include "system/integration.h"
#include "system/remove_previous.h"
#include "system/shortcuts.h"
#include "ui/progress.h"
#include "unpack/data_reader.h"
#include "unpack/patch.h"
#include "win32/file.h"
#include "win32/memory.h"

bool RestartNeeded;

namespace {
int EntryPosition = -1;          // entry being installed
FileEntry* NextFile;            // entry the next step takes
HANDLE Temporary = INVALID_HANDLE_VALUE;
const char TempSuffix[] = ".$$A";
}  // namespace

bool StartInstallation() {
  Wide.errorCode = 0;
  EntryPosition = -1;
  NextFile = CurrentFiles.first;
  if (Wide.setupFlags & SetupRemovePrevious) UninstallOtherLanguages();
  if (!OpenData()) return false;
  Installing = true;
  return true;
}

// Asks before an older or foreign-language file replaces the one in place: 1 to write.
static int VersionTest(const FileEntry* entry) {
  OwnedBlock<char> message(2048);
  if (!message) return 1;
  int result = 1;
  OwnedBlock<uint8_t> info;
  DWORD handle;
  DWORD size = GetFileVersionInfoSizeA(Wide.targetPath, &handle);
  const VersionBlock* version = EntryVersion(entry);
  if (size && version && info.Reset(size, false) &&
      GetFileVersionInfoA(Wide.targetPath, 0, size, info)) {
    VS_FIXEDFILEINFO* fixed;
    UINT length;
    if ((entry->entryFlags & CheckVersion) && VerQueryValueA(info, "\\", reinterpret_cast<void**>(&fixed), &length) &&
        length >= sizeof *fixed) {
      bool newer = fixed->dwFileVersionMS > version->versionMS ||
                   (fixed->dwFileVersionMS == version->versionMS &&
                    fixed->dwFileVersionLS > version->versionLS);
      if (newer) {
        const char* text = GetText(TextNewerFileQuestion);
        if (!*text) {
          result = 0;
        } else {
          FormatOne(message, text, 's', Wide.targetPath, 0);
          if (ShowMessage(message, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            result = 0;
        }
      }
    }
    WORD* translation;
    if (result && (entry->entryFlags & CheckLanguage) &&
        VerQueryValueA(info, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                       &length) &&
        length >= 2 && *translation != WORD(version->versionLanguage)) {
      FormatOne(message, GetText(TextOtherLanguageQuestion), 's', Wide.targetPath, 0);
      if (ShowMessage(message, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) result = 0;
    }
  }
  return result;
}

static int Fail() {
  if (Temporary != INVALID_HANDLE_VALUE) CloseHandle(Temporary);
  Temporary = INVALID_HANDLE_VALUE;
  if (*Wide.scratchPath) DeleteFileA(Wide.scratchPath);
  return 0;
}

static void CloseTemporary() {
  CloseHandle(Temporary);
  Temporary = INVALID_HANDLE_VALUE;
}

// Unpacks the entry's packed stream into the temporary file at its current position.
static bool UnpackEntry(const FileEntry* entry) {
  if (SeekData(entry->dataOffset)) return false;
  // A packed size of 0 carries no stream: nothing is read (an unbudgeted read would take
  // whatever follows in the data file).
  if (!entry->packedSize) return true;
  int written = 0;
  UnpackToFile(Temporary, DataFile(), entry->packedSize, &written);
  if (int code = DataReadFailure()) {
    SetError(code, code == ErrorReadData ? Wide.dataFilePath : nullptr);
    return false;
  }
  if (written == SinkWriteFailed || written == SinkWriteShort) {
    SetError(written == SinkWriteFailed ? ErrorWriteFile : ErrorDiskFull, Wide.scratchPath);
    return false;
  }
  return true;
}

// Verifies the written temporary file against the entry's checksum by reading it back,
// then closes it.
static bool VerifyTemporary(const FileEntry* entry) {
  SeekFileTo(Temporary, 0);
  uint32_t sum = FileChecksum(Temporary);
  CloseTemporary();
  if (sum != entry->checksum) {
    SetError(ErrorChecksum, Wide.targetPath);
    return false;
  }
  return true;
}

static bool WriteContents(FileEntry* entry) {
  if (entry->entryFlags & IsUninstaller) {
    const ArchiveBlock& image = Archive.uninstallerImage;
    if (!image.data) {
      // An uninstaller entry without the uninstaller program cannot be built.
      SetError(ErrorChecksum, Wide.targetPath);
      return false;
    }
    DWORD written = 0;
    if (!WriteFile(Temporary, image.data, image.size, &written, nullptr)) {
      SetError(ErrorWriteFile, Wide.scratchPath);
      return false;
    }
    if (written < image.size) {
      SetError(ErrorDiskFull, Wide.scratchPath);
      return false;
    }
    bool ok = UnpackEntry(entry);
    CloseTemporary();
    return ok;
  }
  if (!UnpackEntry(entry)) return false;
  SetEntryFileTimes(Temporary, entry);
  return VerifyTemporary(entry);
}

// Creates the temporary file beside TargetPath: name.$$A, or .$$B, ... when taken. It is
// opened for reading too, so that it can be verified before it is closed.
static bool CreateTemporary() {
  char* scratch = Wide.scratchPath;
  if (lstrlenA(Wide.targetPath) + int(sizeof TempSuffix) > PathSize) {
    SetError(ErrorCreateFile, Wide.targetPath);
    return false;
  }
  lstrcpynA(scratch, Wide.targetPath, PathSize);
  Temporary = CreateFreshFile(scratch, TempSuffix);
  if (Temporary != INVALID_HANDLE_VALUE) return true;
  SetError(ErrorCreateFile, scratch);
  *scratch = 0;  // the name is not ours: nothing to delete
  return false;
}

// `done` of `total` in percent, in 32-bit arithmetic (no 64-bit division in the image):
// exact up to 42,949,672 entries; beyond, both are scaled down alike.
static uint32_t PercentOf(uint32_t done, uint32_t total) {
  while (total > 0xFFFFFFFFu / 100) total >>= 1, done >>= 1;
  return done * 100 / total;
}

int InstallNextFile(HWND) {
  FileListView list = CurrentFiles;
  uint32_t i = uint32_t(++EntryPosition);
  if (EntryPosition < 0 || i >= list.count || !NextFile) return 0;
  FileEntry* entry = NextFile;
  NextFile = NextEntry(entry);
  entry->installStatus = StatusNone;
  Wide.scratchPath[0] = 0;

  int inUse = ResolveDestination(entry);
  ShowFileName(Wide.targetPath);
  if (entry->entryFlags & IsUninstaller) lstrcpynA(Wide.uninstallerPath, Wide.targetPath, PathSize);

  if (entry->entryKind == KindFolder) CreateFolderPath(Wide.targetPath);
  if (entry->entryKind != KindSourceFile && entry->entryKind != KindFolder) {
    int write;
    if (inUse && IsSameFile(entry)) write = 0;  // the same file is already there
    else if (entry->entryFlags & (CheckVersion | CheckLanguage)) write = VersionTest(entry);
    else write = 1;
    Wide.errorCode = 0;
    if (write) {
      CreateFolderPath(Wide.targetPath);
      if (!CreateTemporary()) return Fail();
      if (entry->entryFlags & IsPatch) {
        // The base entry's contents, verified, then rebuilt into the wanted file.
        const FileEntry* base = BaseEntry(entry);
        if (!base) SetError(ErrorChecksum, Wide.targetPath);  // the loader refuses these
        if (!base || !UnpackEntry(base) || !VerifyTemporary(base) ||
            !ApplyPatch(entry, Wide.scratchPath, PercentOf(i, list.count), PercentOf(i + 1, list.count)))
          return Fail();
      } else if (!WriteContents(entry)) {
        return Fail();
      }
      if (inUse) {
        ScheduleReplace(Wide.targetPath, Wide.scratchPath);
        RestartNeeded = true;
      } else {
        PutInPlace(entry, Wide.scratchPath);
        if (entry->installStatus == StatusFailed) {
          if (!Wide.errorCode) SetError(ErrorFileInUse, Wide.targetPath);
          return Fail();
        }
      }
    }
    if (entry->entryFlags & IsUninstaller) entry->installStatus = StatusNone;
    if (entry->baseFolder != BaseInstall && entry->sharedFile == 1) CountSharedFile(Wide.targetPath);
    if (entry->baseFolder == BaseFonts) RegisterFont(Wide.targetPath);
    if (entry->postAction == PostScreenSaver) Wide.screenSaverEntry = entry;
  }

  if (entry->launchRole == RoleReadme) Wide.readmeEntry = entry;
  else if (entry->launchRole == RoleRunProgram) Wide.runProgramEntry = entry;
  MakeDesktopShortcut(entry);
  SetProgress(PercentOf(i + 1, list.count));
  return 1;
}
