#include "system/uninstall_log.h"

#include "archive/language.h"
#include "core/archive/records.h"
#include "core/uninstall/log_format.h"
#include "install/paths.h"
#include "startup/run_state.h"
#include "system/shortcuts.h"
#include "system/uninstall_registration.h"
#include "win32/file.h"

void WriteLogBytes(HANDLE log, const void* bytes, uint32_t size) {
  DWORD written;
  if (log && size) WriteFile(log, bytes, size, &written, nullptr);
}

void WriteLogRecord(HANDLE log, const char* path, uint8_t flags) {
  uint8_t record[UlogRecordBufferSize];
  WriteLogBytes(log, record,
                UlogPutItemForPath(record, sizeof record, Wide.installFolder, path, flags));
}

void WriteUninstallLog() {
  OwnedFile file(CreateFileA(Wide.uninstallerPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  uint64_t start = file.IsOpen() ? file.Seek(0, FILE_END) : 0;
  // The first header takes the place of the uninstaller's last 8 spare bytes; a file
  // too short to have them would have its own bytes overwritten, so it gets no log.
  if (start == NoFilePosition || start < UlogHeaderSize) file.Close();
  HANDLE log = file.IsOpen() ? file.get() : nullptr;
  AppendBackslash(Wide.installFolder);
  uint32_t count = 0;
  WriteLogBytes(log, &count, 4);
  char* target = Wide.targetPath;
  FileListView list = CurrentFiles;
  const FileEntry* entry = list.first;
  for (uint32_t i = 0; i < list.count; ++i, entry = NextEntry(entry)) {
    ResolveDestination(entry, target);
    if (entry->entryKind == KindFolder) {
      WriteLogRecord(log, target, 0);
      ++count;
    } else if ((entry->installStatus == StatusPlaced || entry->installStatus == StatusNew) &&
               entry->entryKind == KindLoggedFile) {
      uint8_t flags = 0;
      if (entry->baseFolder != BaseInstall && entry->sharedFile == 1) flags |= LogShared;
      if (entry->baseFolder == BaseFonts) flags |= LogFont;
      if (entry->postAction == PostSelfRegister) flags |= LogSelfRegistered;
      WriteLogRecord(log, target, flags);
      ++count;
    }
    // The step made the entry's desktop shortcut at this same path.
    if (DesktopShortcutPath(entry, target)) {
      WriteLogRecord(log, target, 0);
      ++count;
    }
  }
  if (log) {
    uint64_t end = FilePosition(log);
    uint8_t header[UlogListHeaderSize];
    file.SeekTo(start - UlogHeaderSize);
    WriteLogBytes(log, header,
                  UlogPutListHeader(header, sizeof header, UlogIdItems, uint32_t(end - start), count));
    file.SeekTo(end);
  }
  MakeGroupShortcuts(log);
  // The registration key goes into the log also when it could not be created.
  const Language* language = CurrentBlock;
  if (language && language->uninstallName && *language->uninstallName) {
    char key[PathSize];
    UninstallKeyOf(language->uninstallName, key);
    RegisterUninstaller(key, language->uninstallName);
    uint8_t chunk[UlogHeaderSize + 6 + PathSize];
    WriteLogBytes(log, chunk,
                  UlogPutKeyChunk(chunk, sizeof chunk, UlogRootLocalMachine, key, uint32_t(lstrlenA(key))));
  }
  uint8_t endMarker[UlogHeaderSize];
  WriteLogBytes(log, endMarker, UlogPutEnd(endMarker, sizeof endMarker));
}
