#include "archive/language.h"

#include "archive/loader.h"
#include "startup/run_state.h"

int CurrentLanguage = -1;
const Language* CurrentBlock;
FileListView CurrentFiles;

void SelectLanguage(int i) {
  if (i < 0 || i >= Archive.languageCount) return;
  if (CurrentLanguage >= 0 && Archive.languages[CurrentLanguage].folder)
    lstrcpynA(Archive.languages[CurrentLanguage].folder, Wide.installFolder, PathSize);
  CurrentFiles = FileListView{0, nullptr};
  CurrentLanguage = i;
  ArchiveLanguage& l = Archive.languages[i];
  CurrentFiles = FileListOf(l.fileList.data);
  CurrentBlock = &l.record;
  if (l.folder) lstrcpynA(Wide.installFolder, l.folder, PathSize);
}

const char* GetText(int list, int index) {
  if (CurrentLanguage < 0 || list < 0) return "";
  return LanguageText(CurrentBlock, uint32_t(list), uint16_t(index));
}

int ShowMessage(const char* text, UINT type) {
  HWND owner = Wide.frameDialog ? Wide.frameDialog : Wide.mainWindow;
  return MessageBoxA(owner, text, GetText(6, 0), type);
}

void FormatErrorText(char* destination, int code) {
  // The message is used as data, never as a format: its first "%s" becomes the error
  // subject, "%%" a single "%", and everything else is copied as it stands.
  const char* t = GetText(6, code);
  bool format = false;
  for (const char* p = t; *p; ++p)
    if (p[0] == '%' && p[1] == 's') format = true;
  if (!format) {
    lstrcpynA(destination, t, ErrorTextSize);
    return;
  }
  const char* subject = Wide.errorSubject ? Wide.errorSubject : "";
  bool substituted = false;
  int n = 0;
  while (*t && n < ErrorTextSize - 1) {
    if (t[0] == '%' && t[1] == 's' && !substituted) {
      for (const char* s = subject; *s && n < ErrorTextSize - 1; ++s) destination[n++] = *s;
      substituted = true;
      t += 2;
    } else if (t[0] == '%' && t[1] == '%') {
      destination[n++] = '%';
      t += 2;
    } else {
      destination[n++] = *t++;
    }
  }
  destination[n] = 0;
}

void* CopyTemplate(int i) {
  uint32_t offset, length;
  const ArchiveBlock& table = Archive.dialogTable;
  if (i < 0 || !DialogTemplateSpan(table.data, table.size, uint32_t(i), &offset, &length))
    return nullptr;
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DialogTemplateMax);
  if (!handle) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(GlobalLock(handle));
  if (!block) {
    GlobalFree(handle);
    return nullptr;
  }
  const uint8_t* from = static_cast<const uint8_t*>(table.data) + offset;
  for (uint32_t n = 0; n < length; ++n) block[n] = from[n];
  return block;
}

void ReleaseTemplate(void* block) {
  if (!block) return;
  HGLOBAL handle = GlobalHandle(block);
  GlobalUnlock(handle);
  GlobalFree(handle);
}

FileEntry* BaseEntry(const FileEntry* entry) { return PatchBaseEntry(&Archive, entry); }
