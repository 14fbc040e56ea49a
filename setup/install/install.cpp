// The start of the installation and the one-file step: every file goes to a temporary
// file beside its destination, is verified by its checksum (and the SHA-256 digest the
// program file records for it, when it does) and only then put in place,
// so no failure leaves a half-written file under a destination's name.
//
// The step carries one entry through in a FileJob (base/file_job.h); every routine on
// its way returns 0 or the installation error code, which it has recorded with its
// subject (SetError) by then.
#include "install/install.h"

#include "archive/language.h"
#include "archive/loader.h"
#include "base/file_job.h"
#include "base/run_log.h"
#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "core/archive/records.h"
#include "core/codec/sha256.h"
#include "core/uninstall/log_format.h"
#include "install/hooks.h"
#include "install/patch.h"
#include "install/replace.h"
#include "install/space.h"
#include "system/destinations.h"
#include "system/integration.h"
#include "system/remove_previous.h"
#include "system/shortcuts.h"
#include "system/version_library.h"
#include "unpack/data_reader.h"
#include "unpack/unpack.h"
#include "win32/file.h"
#include "win32/memory.h"

namespace {
// Where the iteration over the current file list stands.
int EntryPosition = -1;  // entry being installed
FileEntry* NextFile;     // entry the next step takes
const char TempSuffix[] = ".$$A";
}  // namespace

int StartInstallation() {
  Wide.errorCode = 0;
  EntryPosition = -1;
  NextFile = CurrentFiles.first;
  if (Wide.setupFlags & SetupRemovePrevious) UninstallOtherLanguages();
  RemoveReplacedInstallations();
  return OpenData();
}

// Asks before an older or foreign-language file replaces the one in place: true to
// write; false keeps it, with the reason in `kept`.
static bool VersionTest(const FileEntry* entry, const char* target, FileOutcome* kept) {
  OwnedBlock<char> message(2048);
  if (!message) return true;
  OwnedBlock<uint8_t> info;
  DWORD handle;
  const VersionLibrary* api = Version();
  if (!api) return true;
  DWORD size = api->FileInfoSize(target, &handle);
  const VersionBlock* version = EntryVersion(entry);
  if (!size || !version || !info.Reset(size, false) || !api->FileInfo(target, 0, size, info))
    return true;
  VS_FIXEDFILEINFO* fixed;
  UINT length;
  if ((entry->entryFlags & CheckVersion) &&
      api->QueryValue(info, "\\", reinterpret_cast<void**>(&fixed), &length) &&
      length >= sizeof *fixed) {
    bool newer = fixed->dwFileVersionMS > version->versionMS ||
                 (fixed->dwFileVersionMS == version->versionMS &&
                  fixed->dwFileVersionLS > version->versionLS);
    if (newer) {
      *kept = OutcomeKeptNewer;
      const char* text = GetText(TextNewerFileQuestion);
      if (!*text) return false;
      FormatOne(message, text, 's', target, 0);
      if (AskQuestion(QuestionNewerFile, message, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
          IDYES)
        return false;
    }
  }
  WORD* translation;
  if ((entry->entryFlags & CheckLanguage) &&
      api->QueryValue(info, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                      &length) &&
      length >= 2 && *translation != WORD(version->versionLanguage)) {
    *kept = OutcomeKeptLanguage;
    FormatOne(message, GetText(TextOtherLanguageQuestion), 's', target, 0);
    if (AskQuestion(QuestionOtherLanguage, message, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES)
      return false;
  }
  return true;
}

static void CloseTemporary(FileJob* job) {
  if (job->temporaryFile != INVALID_HANDLE_VALUE) CloseHandle(job->temporaryFile);
  job->temporaryFile = INVALID_HANDLE_VALUE;
}

// Unpacks the entry's packed stream into the temporary file at its current position.
static int UnpackEntry(FileJob* job, const FileEntry* entry) {
  if (int code = SeekData(entry->dataOffset)) return code;
  // A packed size of 0 carries no stream: nothing is read (an unbudgeted read would take
  // whatever follows in the data file).
  if (!entry->packedSize) return 0;
  // Whether the stream decoded is not looked at: a damaged one shows in the checksum.
  UnpackResult result = UnpackToFile(job->temporaryFile, DataFile(), entry->packedSize);
  if (result.readFailure) return result.readFailure;  // recorded by the data reader
  if (result.writeResult == SinkWriteFailed) return SetError(ErrorWriteFile, job->temporary);
  if (result.writeResult == SinkWriteShort) return SetError(ErrorDiskFull, job->temporary);
  return 0;
}

// Verifies the written temporary file from `position` on against `entry`'s checksum and
// the recorded `digest` (null: the checksum alone) by reading it back, then closes it.
// `hash` already holds what comes before `position` (the uninstaller's image); null: a
// fresh one. The uninstaller is checked by its digest alone (a Parents chunk this run
// writes may stand between its image and its data), and without one not at all.
static int VerifyTemporary(FileJob* job, const FileEntry* entry, const uint8_t* digest,
                           Sha256* hash = nullptr, uint32_t position = 0) {
  Sha256 fresh;
  if (!hash) Sha256Start(hash = &fresh);
  SeekFileTo(job->temporaryFile, position);
  uint32_t sum = FileChecksum(job->temporaryFile, digest ? hash : nullptr);
  CloseTemporary(job);
  bool sound = (entry->entryFlags & IsUninstaller) || sum == entry->checksum;
  if (digest && !Sha256Matches(hash, digest)) sound = false;
  return sound ? 0 : SetError(ErrorChecksum, job->target);
}

// The uninstaller: the program image, then the entry's own data behind it (the space its
// log goes into); verified only by a recorded digest, since the log will change it. When
// this run created levels above the install folder, the log's Parents chunk comes between
// the two: in front of the log's first chunks, which the entry's data holds.
static int WriteUninstaller(FileJob* job) {
  const ArchiveBlock& image = Archive.uninstallerImage;
  // An uninstaller entry without the uninstaller program cannot be built.
  if (!image.data) return SetError(ErrorChecksum, job->target);
  DWORD written = 0, parentsWritten = 0;
  if (!WriteFile(job->temporaryFile, image.data, image.size, &written, nullptr))
    return SetError(ErrorWriteFile, job->temporary);
  if (written < image.size) return SetError(ErrorDiskFull, job->temporary);
  uint8_t parents[UlogHeaderSize + 1];
  DWORD n = Wide.createdLevels > 1
                ? UlogPutParentsChunk(parents, sizeof parents, Wide.createdLevels - 1u)
                : 0;
  if (n &&
      (!WriteFile(job->temporaryFile, parents, n, &parentsWritten, nullptr) || parentsWritten < n))
    return SetError(ErrorDiskFull, job->temporary);
  int code = UnpackEntry(job, job->entry);
  if (code || !job->digest) {
    CloseTemporary(job);
    return code;
  }
  Sha256 hash;
  Sha256Start(&hash);
  Sha256Add(&hash, image.data, image.size);
  return VerifyTemporary(job, job->entry, job->digest, &hash, image.size + parentsWritten);
}

// The contents of the job's entry into its temporary file, verified.
static int WriteContents(FileJob* job) {
  FileEntry* entry = job->entry;
  if (entry->entryFlags & IsPatch) {
    // The base entry's contents, verified, then rebuilt into the wanted file.
    const FileEntry* base = BaseEntry(entry);
    if (!base) return SetError(ErrorChecksum, job->target);  // the loader refuses these
    int code = UnpackEntry(job, base);
    if (!code)
      code = VerifyTemporary(job, base,
                             EntryDigest(&Archive, entry->languageIndex, entry->baseEntryIndex));
    return code ? code : ApplyPatch(job);
  }
  if (entry->entryFlags & IsUninstaller) return WriteUninstaller(job);
  if (int code = UnpackEntry(job, entry)) return code;
  SetEntryFileTimes(job->temporaryFile, entry);
  return VerifyTemporary(job, entry, job->digest);
}

// Creates the temporary file beside the destination: name.$$A, or .$$B, ... when taken.
// It is opened for reading too, so that it can be verified before it is closed.
static int CreateTemporary(FileJob* job) {
  if (lstrlenA(job->target) + int(sizeof TempSuffix) > PathSize)
    return SetError(ErrorCreateFile, job->target);
  lstrcpynA(job->temporary, job->target, PathSize);
  job->temporaryFile = CreateFreshFile(job->temporary, TempSuffix);
  if (job->temporaryFile != INVALID_HANDLE_VALUE) return 0;
  SetError(ErrorCreateFile, job->temporary);
  *job->temporary = 0;  // the name is not ours: nothing to delete
  return ErrorCreateFile;
}

// Writes the entry's file beside its destination and puts it in place (or leaves it to
// replace a file in use at the next restart).
static int WriteFileOf(FileJob* job) {
  CreateFolderPath(job->target);
  int code = CreateTemporary(job);
  if (!code) code = WriteContents(job);
  if (code) return code;
  if (!job->inUse) return PutInPlace(job);
  ReplaceAtRestart(job->target, job->temporary);
  job->outcome = OutcomeScheduled;
  return 0;
}

// Carries one entry from its destination to its roles; 0 or the error code.
static int InstallEntry(FileJob* job) {
  FileEntry* entry = job->entry;
  entry->installStatus = StatusNone;
  job->inUse = ResolveDestination(entry, job->target);
  ReportFileName(job->target);
  if (entry->entryFlags & IsUninstaller) lstrcpynA(Wide.uninstallerPath, job->target, PathSize);

  job->outcome = entry->entryKind == KindFolder ? OutcomeFolder : OutcomeSource;
  if (entry->entryKind == KindFolder) CreateFolderPath(job->target);
  if (entry->entryKind != KindSourceFile && entry->entryKind != KindFolder) {
    bool write = true;
    if (job->inUse && IsSameFile(entry, job->target)) {
      write = false;  // the same file is already there
      job->outcome = OutcomeKeptSame;
    } else if (entry->entryFlags & (CheckVersion | CheckLanguage)) {
      write = VersionTest(entry, job->target, &job->outcome);
    }
    Wide.errorCode = 0;
    if (write) {
      if (int code = WriteFileOf(job)) return code;
    }
    if (entry->entryFlags & IsUninstaller) entry->installStatus = StatusNone;
    // Kept or replaced, the file was there before this installation; only a new one was not.
    if (entry->baseFolder != BaseInstall && entry->sharedFile == 1)
      CountSharedFile(job->target, entry->installStatus != StatusNew);
    if (entry->baseFolder == BaseFonts) RegisterFont(job->target);
    if (entry->postAction == PostScreenSaver) Wide.screenSaverEntry = entry;
  }

  if (entry->launchRole == RoleReadme)
    Wide.readmeEntry = entry;
  else if (entry->launchRole == RoleRunProgram)
    Wide.runProgramEntry = entry;
  MakeDesktopShortcut(entry, job->target);
  LogFile(job->outcome, job->target);
  ReportProgress(job->progressAfter);
  return 0;
}

// `done` of `total` in percent, in 32-bit arithmetic (no 64-bit division in the image):
// exact up to 42,949,672 entries; beyond, both are scaled down alike.
static uint32_t PercentOf(uint32_t done, uint32_t total) {
  while (total > 0xFFFFFFFFu / 100) total >>= 1, done >>= 1;
  return done * 100 / total;
}

StepResult InstallNextFile() {
  FileListView list = CurrentFiles;
  uint32_t i = uint32_t(++EntryPosition);
  if (EntryPosition < 0 || i >= list.count || !NextFile) return StepFinished;
  FileJob job;
  job.entry = NextFile;
  NextFile = NextEntry(job.entry);
  job.target = Wide.targetPath;
  job.temporary = Wide.scratchPath;
  *job.temporary = 0;
  job.temporaryFile = INVALID_HANDLE_VALUE;
  job.digest = EntryDigest(&Archive, CurrentLanguage, i);
  job.progressBefore = PercentOf(i, list.count);
  job.progressAfter = PercentOf(i + 1, list.count);
  if (!InstallEntry(&job)) return StepInstalled;
  // Nothing of a failed entry is left behind under a name of its own.
  CloseTemporary(&job);
  if (*job.temporary) DeleteFileA(job.temporary);
  return StepFailed;
}

int InstallationOutcome() {
  FileListView list = CurrentFiles;
  const FileEntry* entry = list.first;
  for (uint32_t i = 0; !Wide.errorCode && i < list.count; ++i, entry = NextEntry(entry))
    if (entry->installStatus == StatusFailed) Wide.errorCode = ErrorFileInUse;
  return Wide.errorCode;
}
