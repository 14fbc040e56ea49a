// The start of the installation and the one-file step: every file goes to a temporary
// file beside its destination, is verified by its checksum (and the SHA-256 digest the
// program file records for it, when it does) as it is written, and only then put in place,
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
#include "core/codec/content_check.h"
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
#include "win32/native_view.h"

namespace {
// Where the iteration over the current file list stands; both set by StartInstallation
// (and zero before it: no bytes in the program file), which the steps follow.
int EntryPosition;     // entry being installed
FileEntry* NextFile;   // entry the next step takes
StreamCursor Streams;  // LZMA2: where the entries' contents lie in their streams
const char TempSuffix[] = ".$$A";
}  // namespace

static bool Started;

bool InstallationStarted() { return Started; }

int StartInstallation() {
  Started = true;
  Wide.errorCode = 0;
  EntryPosition = -1;
  NextFile = CurrentFiles.first;
  Streams = StreamCursor{};
  if (Wide.setupFlags & SetupRemovePrevious) UninstallOtherLanguages();
  RemoveReplacedInstallations();
  return OpenData();
}

int CheckDataVolumes() {
  // Logical data offsets are 32-bit: a stream said to reach past them is read as far.
  uint32_t end = 0;
  FileListView list = CurrentFiles;
  const FileEntry* entry = list.first;
  for (uint32_t i = 0; i < list.count; ++i, entry = NextEntry(entry)) {
    uint32_t last = entry->dataOffset + entry->packedSize;
    if (last < entry->dataOffset) last = 0xFFFFFFFFu;
    if (last > end) end = last;
  }
  return CheckVolumesUpTo(end);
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
  const VersionBlock* version = EntryVersion(entry);
  DWORD size;
  bool read;
  {
    NativeFiles native(entry->baseFolder == BaseSystem);
    size = api->FileInfoSize(target, &handle);
    read = size && version && info.Reset(size, false) && api->FileInfo(target, 0, size, info);
  }
  if (!read) return true;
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
      FormatOne(message, text, 'p', target, 0);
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
    FormatOne(message, GetText(TextOtherLanguageQuestion), 'p', target, 0);
    if (AskQuestion(QuestionOtherLanguage, message, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES)
      return false;
  }
  return true;
}

// The digest the program file records for entry `index` of language `language`, or null.
// The loader took a language's digests only as one for each entry of its list, and
// refused patches whose base entry does not exist: the entries named here exist.
static const uint8_t* RecordedDigest(int language, uint32_t index) {
  const uint8_t* digests = static_cast<const uint8_t*>(Archive.languages[language].digests.data);
  return digests ? digests + index * FileDigestSize : nullptr;
}

static void CloseTemporary(FileJob* job) {
  if (job->temporaryFile != INVALID_HANDLE_VALUE) CloseHandle(job->temporaryFile);
  job->temporaryFile = INVALID_HANDLE_VALUE;
}

// Unpacks the entry's contents (its packed stream, or with LZMA2 its part of its stream,
// `at` bytes in) into the temporary file at its current position, each byte written added
// to `check`.
static int UnpackEntry(FileJob* job, const FileEntry* entry, uint32_t at, ContentCheck* check) {
  UnpackResult result;
  if (Archive.codec.codec == CodecLzma2) {
    // The uninstaller's stream holds what follows its image.
    uint32_t image = entry->entryFlags & IsUninstaller ? Archive.uninstallerImage.size : 0;
    if (entry->fileSize <= image) return 0;
    result = UnpackLzma(job->temporaryFile, entry, at, entry->fileSize - image,
                        Archive.codec.dictionary, check);
  } else {
    if (int code = SeekData(entry->dataOffset)) return code;
    // A packed size of 0 carries no stream: nothing is read (an unbudgeted read would
    // take whatever follows in the data file).
    if (!entry->packedSize) return 0;
    result = UnpackToFile(job->temporaryFile, DataFile(), entry->packedSize, check);
  }
  // Whether the stream decoded is not looked at: a damaged one shows in the checksum.
  if (result.readFailure) return result.readFailure;  // recorded by the data reader
  if (result.writeResult == SinkWriteFailed) return SetError(ErrorWriteFile, job->temporary);
  if (result.writeResult == SinkWriteShort) return SetError(ErrorDiskFull, job->temporary);
  return 0;
}

// Closes the written temporary file: whether the bytes written, as `check` saw them, are
// `entry`'s contents by its checksum and the digest the program file records. What was
// written is not read back: a read of a file just written comes from the system's cache
// and proves nothing the writes did not report. The uninstaller's checksum is not looked
// at (without a digest it is not checked at all), since its log will change it.
static int Verify(FileJob* job, const FileEntry* entry, ContentCheck* check) {
  bool sound = ContentDigestMatches(check) &&
               ((entry->entryFlags & IsUninstaller) || ContentChecksum(check) == entry->checksum);
  return sound ? 0 : SetError(ErrorChecksum, job->target);
}

// The uninstaller's program image, in front of the entry's own data (the space its log
// goes into).
static int WriteUninstallerImage(FileJob* job, ContentCheck* check) {
  const ArchiveBlock& image = Archive.uninstallerImage;
  // An uninstaller entry without the uninstaller program cannot be built.
  if (!image.data) return SetError(ErrorChecksum, job->target);
  FileSink out(job->temporaryFile, check);
  if (!out.Write(static_cast<const uint8_t*>(image.data), image.size))
    return SetError(out.Result() == SinkWriteFailed ? ErrorWriteFile : ErrorDiskFull,
                    job->temporary);
  return 0;
}

// The contents of the job's entry into its temporary file, verified as they are written.
static int WriteContents(FileJob* job) {
  FileEntry* entry = job->entry;
  ContentCheck check;
  if (entry->entryFlags & IsPatch) {
    // The base entry's contents, verified, then rebuilt into the wanted file.
    const FileEntry* base = BaseEntry(entry);
    if (!base) return SetError(ErrorChecksum, job->target);  // the loader refuses these
    ContentCheckStart(&check, RecordedDigest(entry->languageIndex, entry->baseEntryIndex));
    // A base begins its stream, if it shares one (the program file's rule).
    int code = UnpackEntry(job, base, 0, &check);
    CloseTemporary(job);
    if (!code) code = Verify(job, base, &check);
    return code ? code : ApplyPatch(job);
  }
  ContentCheckStart(&check, job->digest);
  bool uninstaller = entry->entryFlags & IsUninstaller;
  int code = uninstaller ? WriteUninstallerImage(job, &check) : 0;
  if (!code) code = UnpackEntry(job, entry, job->streamAt, &check);
  if (code) return code;
  if (!uninstaller) SetEntryFileTimes(job->temporaryFile, entry);  // it gets none
  return Verify(job, entry, &check);
}

// Creates the temporary file beside the destination: name.$$A, or .$$B, ... when taken.
// The destination's folders are made when the file cannot be made without them, and it
// is tried again: once for each folder, not for every file that goes into it.
// Out of line: inlined into its callers it makes the setup program's image larger.
__attribute__((noinline)) static int CreateTemporary(FileJob* job) {
  if (lstrlenA(job->target) + int(sizeof TempSuffix) > PathSize)
    return SetError(ErrorCreateFile, job->target);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt) CreateFolderPath(job->target);
    lstrcpynA(job->temporary, job->target, PathSize);
    // Written, never read back; on the NT family it takes its name while still open.
    job->temporaryFile =
        CreateFreshFile(job->temporary, TempSuffix, GENERIC_WRITE | (Wide.ntFamily ? DELETE : 0));
    if (job->temporaryFile != INVALID_HANDLE_VALUE) return 0;
  }
  SetError(ErrorCreateFile, job->temporary);
  *job->temporary = 0;  // the name is not ours: nothing to delete
  return ErrorCreateFile;
}

// Writes the entry's file beside its destination and puts it in place (or leaves it to
// replace a file in use at the next restart).
static int WriteFileOf(FileJob* job) {
  NativeFiles native(job->entry->baseFolder == BaseSystem);
  int code = CreateTemporary(job);
  if (!code) code = WriteContents(job);
  if (code) return code;
  if (!job->inUse) return PutInPlace(job);
  CloseTemporary(job);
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
    if (entry->baseFolder != BaseInstall && entry->sharedFile == 1 &&
        !CountedByTakenOver(job->target))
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
  job.digest = RecordedDigest(CurrentLanguage, i);
  job.streamAt = AdvanceStreamCursor(&Streams, job.entry);
  job.progressBefore = PercentOf(i, list.count);
  job.progressAfter = PercentOf(i + 1, list.count);
  if (!InstallEntry(&job)) return StepInstalled;
  // Nothing of a failed entry is left behind under a name of its own.
  CloseTemporary(&job);
  NativeFiles native(job.entry->baseFolder == BaseSystem);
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
