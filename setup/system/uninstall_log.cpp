#include "system/uninstall_log.h"

#include "core/uninstall/log_format.h"
#include "startup/run_state.h"
#include "system/shortcuts.h"
#include "system/uninstall_registration.h"
#include "ui/archive_view.h"

void WriteLogBytes(HANDLE log, const void* bytes, uint32_t size) {
  DWORD written;
  if (log && size) WriteFile(log, bytes, size, &written, nullptr);
}

void WriteLogRecord(HANDLE log, uint8_t flags) {
  uint8_t record[UlogRecordBufferSize];
  WriteLogBytes(log, record, UlogPutItemForPath(record, sizeof record, Wide.installFolder,
                                                Wide.targetPath, flags));
}

void WriteUninstallLog() {
  HANDLE file = CreateFileA(Wide.uninstallerPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE log = file == INVALID_HANDLE_VALUE ? nullptr : file;
  DWORD start = log ? SetFilePointer(log, 0, nullptr, FILE_END) : 0;
  // The first header takes the place of the uninstaller's last 8 spare bytes; a file
  // too short to have them would have its own bytes overwritten, so it gets no log.
  if (log && (start == INVALID_SET_FILE_POINTER || start < UlogHeaderSize)) {
    CloseHandle(log);
    log = nullptr;
  }
  AppendBackslash(Wide.installFolder);
  uint32_t count = 0;
  WriteLogBytes(log, &count, 4);
  FileListView list = CurrentFiles;
  const FileEntry* entry = list.first;
  for (uint32_t i = 0; i < list.count; ++i, entry = NextEntry(entry)) {
    ResolveDestination(entry);
    if (entry->entryKind == KindFolder) {
      WriteLogRecord(log, 0);
      ++count;
    } else if ((entry->installStatus == StatusPlaced || entry->installStatus == StatusNew) &&
               entry->entryKind == KindLoggedFile) {
      uint8_t flags = 0;
      if (entry->baseFolder != BaseInstall && entry->sharedFile == 1) flags |= LogShared;
      if (entry->baseFolder == BaseFonts) flags |= LogFont;
      if (entry->postAction == PostSelfRegister) flags |= LogSelfRegistered;
      WriteLogRecord(log, flags);
      ++count;
    }
    const char* desktopName = GetEntryString(entry, StringDesktopShortcutName);
    if (*desktopName && SpecialFolder(0 /* desktop */, Wide.targetPath)) {
      AppendBackslash(Wide.targetPath);
      int used = lstrlenA(Wide.targetPath);
      lstrcpynA(Wide.targetPath + used, desktopName, TargetPathSize - used - 4);
      lstrcatA(Wide.targetPath, ".lnk");
      WriteLogRecord(log, 0);
      ++count;
    }
  }
  if (log) {
    DWORD end = SetFilePointer(log, 0, nullptr, FILE_CURRENT);
    uint32_t length = end - start;
    uint8_t header[UlogListHeaderSize];
    SetFilePointer(log, LONG(start - UlogHeaderSize), nullptr, FILE_BEGIN);
    WriteLogBytes(log, header, UlogPutListHeader(header, sizeof header, UlogIdItems, length, count));
    SetFilePointer(log, LONG(end), nullptr, FILE_BEGIN);
  }
  MakeGroupShortcuts(log);
  const Language* language = CurrentBlock;
  if (language && language->uninstallName && *language->uninstallName)
    RegisterUninstaller(log, language->uninstallName);
  uint8_t endMarker[UlogHeaderSize];
  WriteLogBytes(log, endMarker, UlogPutEnd(endMarker, sizeof endMarker));
  if (log) CloseHandle(log);
}
