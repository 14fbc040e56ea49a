#include "system/uninstall_log.h"

#include "archive/language.h"
#include "archive/loader.h"
#include "base/run_state.h"
#include "core/archive/records.h"
#include "core/codec/checksum.h"
#include "core/uninstall/log_format.h"
#include "system/destinations.h"
#include "system/remove_previous.h"
#include "system/shortcuts.h"
#include "system/uninstall_registration.h"
#include "win32/file.h"
#include "win32/native_view.h"

namespace {

// Without a file, or with size 0, nothing is written; callers can therefore pass a builder's
// result straight on, 0 meaning that it made no record.
void Put(UninstallLog* log, const void* bytes, uint32_t size) {
  DWORD written;
  if (log->file && size) WriteFile(log->file, bytes, size, &written, nullptr);
}

// A list chunk: its header now (count 0), patched by EndList once its records are there.
void BeginList(UninstallLog* log, uint16_t id) {
  log->listStart = log->file ? FilePosition(log->file) : 0;
  log->count = 0;
  log->sum = 0;
  uint8_t header[UlogListHeaderSize];
  Put(log, header, UlogPutListHeader(header, sizeof header, id, 0, 0));
}

void EndList(UninstallLog* log, uint16_t id) {
  if (!log->file) return;
  if (id == UlogIdEntries) Put(log, &log->sum, 4);
  uint64_t end = FilePosition(log->file);
  uint8_t header[UlogListHeaderSize];
  SeekFileTo(log->file, log->listStart);
  Put(log, header,
      UlogPutListHeader(header, sizeof header, id, uint32_t(end - log->listStart - UlogHeaderSize),
                        log->count));
  SeekFileTo(log->file, end);
}

// One installed item; `folder` is the install folder as the records' prefix (with its "\").
void PutItem(UninstallLog* log, const char* folder, const char* path, uint8_t flags) {
  uint8_t record[UlogRecordBufferSize];
  uint32_t n = UlogPutItemForPath(record, sizeof record, folder, path, flags);
  Put(log, record, n);
  log->count += n != 0;
}

const ArchiveLanguage* Current() {
  return CurrentLanguage >= 0 && CurrentLanguage < Archive.languageCount
             ? &Archive.languages[CurrentLanguage]
             : nullptr;
}

}  // namespace

void BeginUninstallLog(UninstallLog* log) {
  *log = UninstallLog{};
  HANDLE file = CreateFileA(Wide.uninstallerPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The first header takes the place of the uninstaller's last 8 spare bytes; a file
  // too short to have them would have its own bytes overwritten, so it gets no log.
  uint64_t end = file != INVALID_HANDLE_VALUE ? SeekFile(file, 0, FILE_END) : 0;
  if (end == NoFilePosition || end < UlogHeaderSize || !SeekFileTo(file, end - UlogHeaderSize)) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return;
  }
  log->file = file;
  // Only an archive of this format carries an uninstaller that reads the chunks beyond
  // the first format's; the first format's log is written as that format has it.
  const ArchiveLanguage* language = Current();
  if (!language || !language->removalRules.data) return;
  log->rules = &language->removalRules;
  uint8_t parents[UlogHeaderSize + 1];
  if (Wide.createdLevels > 1)
    Put(log, parents, UlogPutParentsChunk(parents, sizeof parents, Wide.createdLevels - 1u));
  BeginList(log, UlogIdEntries);
}

void LogEntry(UninstallLog* log, RemovalRuleList which, uint32_t index, uint8_t created, HKEY root,
              const char* where, const char* section, const char* name, const void* data,
              uint32_t length) {
  if (!log || !log->file || !log->rules) return;
  uint8_t rule = RemovalRule(log->rules->data, log->rules->size, which, index);
  if (!rule) return;
  uint8_t record[7 + 3 * (2 + TargetPathSize) + 8];
  uint32_t n = UlogPutEntry(
      record, sizeof record,
      which == RulesIni || which == RulesFolderIni ? UlogEntryIni : UlogEntryRegistry, rule,
      created, uint32_t(reinterpret_cast<uintptr_t>(root)), where, section, name, data, length);
  if (!n) return;
  Put(log, record, n);
  log->sum = ChecksumUpdate(log->sum, record, n);
  ++log->count;
}

void FinishUninstallLog(UninstallLog* log) {
  if (log->rules) EndList(log, UlogIdEntries);
  // A product for 64-bit Windows: its keys and System-folder files are native.
  if (RegistryView) Put(log, UlogNativePlatformChunk, sizeof UlogNativePlatformChunk);
  BeginList(log, UlogIdItems);
  char folder[PathSize];
  JoinPath(folder, Wide.installFolder, "", PathSize);
  char* target = Wide.targetPath;
  FileListView list = CurrentFiles;
  const FileEntry* entry = list.first;
  for (uint32_t i = 0; i < list.count; ++i, entry = NextEntry(entry)) {
    ResolveDestination(entry, target);
    if (entry->entryKind == KindFolder) {
      PutItem(log, folder, target, 0);
    } else if ((entry->installStatus == StatusPlaced || entry->installStatus == StatusNew) &&
               entry->entryKind == KindLoggedFile) {
      uint8_t flags = 0;
      if (entry->baseFolder != BaseInstall && entry->sharedFile == 1) flags |= LogShared;
      if (entry->baseFolder == BaseFonts) flags |= LogFont;
      if (entry->postAction == PostSelfRegister) flags |= LogSelfRegistered;
      PutItem(log, folder, target, flags);
    }
    // The step made the entry's desktop shortcut at this same path.
    if (DesktopShortcutPath(entry, target)) PutItem(log, folder, target, 0);
  }
  EndList(log, UlogIdItems);
  MakeGroupShortcuts(log->file);
  // The registration key goes into the log also when it could not be created.
  const Language* language = CurrentBlock;
  if (language && language->uninstallName && *language->uninstallName) {
    char key[PathSize];
    UninstallKeyOf(language->uninstallName, key);
    const ArchiveLanguage* current = Current();
    RegisterUninstaller(key, language->uninstallName,
                        current ? current->registration : ArchiveBlock{});
    ForgetTakenOverRegistration();
    uint8_t chunk[UlogHeaderSize + 6 + PathSize];
    Put(log, chunk,
        UlogPutKeyChunk(chunk, sizeof chunk,
                        uint32_t(reinterpret_cast<uintptr_t>(RegistrationRoot())), key,
                        uint32_t(lstrlenA(key))));
  }
  uint8_t endMarker[UlogHeaderSize];
  Put(log, endMarker, UlogPutEnd(endMarker, sizeof endMarker));
  if (log->file) CloseHandle(log->file);
  log->file = nullptr;
}
