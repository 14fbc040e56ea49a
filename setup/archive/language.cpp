#include "archive/language.h"

#include "archive/loader.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "core/text/format_check.h"
#include "win32/memory.h"

int CurrentLanguage;  // zero-initialised (no bytes in the program file); the loader sets -1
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
  if (l.folder) SetInstallFolder(l.folder);
}

bool OfThisFormat() {
  return CurrentLanguage >= 0 && Archive.languages[CurrentLanguage].removalRules.data;
}

const char* GetText(int list, int index) {
  if (CurrentLanguage < 0 || list < 0) return "";
  return LanguageText(CurrentBlock, uint32_t(list), uint16_t(index));
}

int ShowMessage(const char* text, UINT type) {
  // A quiet run shows no box: the answer that changes nothing (No, Cancel, Abort).
  static const uint8_t QuietAnswers[] = {IDOK, IDCANCEL, IDABORT, IDCANCEL, IDNO, IDCANCEL};
  if (Wide.quiet)
    return (type & MB_TYPEMASK) < sizeof QuietAnswers ? QuietAnswers[type & MB_TYPEMASK] : IDCANCEL;
  HWND owner = Wide.frameDialog ? Wide.frameDialog : Wide.mainWindow;
  return MessageBoxA(owner, text, GetText(TextSetupCaption), type);
}

void FormatOne(char* out, const char* format, char conversion, const void* text, uint32_t number) {
  if (!FormatTakesOne(format, conversion)) {
    lstrcpynA(out, format, ErrorTextSize);
  } else if (conversion == 's') {
    wsprintfA(out, format, text);
  } else {
    wsprintfA(out, format, number);
  }
}

void FormatErrorText(char* destination, int code) {
  FormatOne(destination, GetText(ListMessages, code), 's',
            Wide.errorSubject ? Wide.errorSubject : "", 0);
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

FileEntry** EntryTable(FileListView list) {
  FileEntry** table = static_cast<FileEntry**>(AllocBlock(list.count * sizeof(FileEntry*), false));
  FileEntry* e = list.first;
  if (table)
    for (uint32_t i = 0; i < list.count; ++i, e = NextEntry(e)) table[i] = e;
  return table;
}

FileEntry* BaseEntry(const FileEntry* entry) {
  FileListView list = LanguageFiles(&Archive, entry->languageIndex);
  uint32_t n = entry->baseEntryIndex;
  if (n >= list.count) return nullptr;
  // The list's entries are found once, in one walk: a walk to the base for each patch
  // took quadratic time over a long list of patches. Without the memory, the walk it is.
  FileEntry**& positions = Archive.languages[entry->languageIndex].positions;
  if (!positions) positions = EntryTable(list);
  return positions ? positions[n] : EntryAt(list, n);
}
