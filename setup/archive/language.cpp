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

// Room for the longest text the builder writes, in UTF-16 (the information text: 32000
// bytes, so at most as many units), and for a box's caption beside it. A text that does
// not fit does not convert, and is shown as it stands.
enum : int { WideTextRoom = 32768 };
static WCHAR WideRoom[WideTextRoom], WideCaption[TextBufferSize];

// `text` in UTF-16 in `room`; null when it is shown as it stands (code page 0) or does
// not convert.
static const WCHAR* Widened(const char* text, UINT codePage, WCHAR* room, int units) {
  return codePage && MultiByteToWideChar(codePage, 0, text, -1, room, units) ? room : nullptr;
}

const WCHAR* WidenedTitle(const char* title, UINT codePage) {
  return Widened(title, codePage, WideCaption, TextBufferSize);
}

UINT ShownCodePage() {
  return Wide.unicodeWindows && CurrentLanguage >= 0 ? Archive.languages[CurrentLanguage].codePage
                                                     : 0;
}

void SetTextIn(HWND window, const char* text, UINT codePage) {
  if (const WCHAR* wide = Widened(text, codePage, WideRoom, WideTextRoom))
    SetWindowTextW(window, wide);
  else
    SetWindowTextA(window, text);
}

int ShowMessageBox(HWND owner, const char* text, UINT type) {
  const char* caption = GetText(TextSetupCaption);
  UINT codePage = ShownCodePage();
  const WCHAR* wideText = Widened(text, codePage, WideRoom, WideTextRoom);
  const WCHAR* wideCaption = Widened(caption, codePage, WideCaption, TextBufferSize);
  if (wideText && wideCaption) return MessageBoxW(owner, wideText, wideCaption, type);
  return MessageBoxA(owner, text, caption, type);
}

int ShowMessage(const char* text, UINT type) {
  // A quiet run shows no box: the answer that changes nothing (No, Cancel, Abort).
  static const uint8_t QuietAnswers[] = {IDOK, IDCANCEL, IDABORT, IDCANCEL, IDNO, IDCANCEL};
  if (Wide.quiet)
    return (type & MB_TYPEMASK) < sizeof QuietAnswers ? QuietAnswers[type & MB_TYPEMASK] : IDCANCEL;
  return ShowMessageBox(Wide.frameDialog ? Wide.frameDialog : Wide.mainWindow, text, type);
}

void FormatOne(char* out, const char* format, char conversion, const void* text, uint32_t number) {
  // A path, in the system's code page, joins a text of the language in that language's
  // (a letter that code page lacks becomes its nearest, or the default character).
  char path[2 * TargetPathSize];
  if (conversion == 'p') {
    conversion = 's';
    if (UINT codePage = ShownCodePage()) {
      if (!MultiByteToWideChar(CP_ACP, 0, static_cast<const char*>(text), -1, WideRoom,
                               WideTextRoom) ||
          !WideCharToMultiByte(codePage, 0, WideRoom, -1, path, sizeof path, nullptr, nullptr))
        *path = 0;
      text = path;
    }
  }
  if (!FormatTakesOne(format, conversion)) {
    lstrcpynA(out, format, ErrorTextSize);
  } else if (conversion == 's') {
    wsprintfA(out, format, text);
  } else {
    wsprintfA(out, format, number);
  }
}

void FormatErrorText(char* destination, int code) {
  FormatOne(destination, GetText(ListMessages, code), 'p',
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
  // Callers hold only the locked address, so the handle is recovered from it before the unlock,
  // after which the block may move.
  HGLOBAL handle = GlobalHandle(block);
  GlobalUnlock(handle);
  GlobalFree(handle);
}

FileEntry** EntryTable(FileListView list) {
  FileEntry** table = static_cast<FileEntry**>(AllocBlock(list.count * sizeof(FileEntry*), false));
  FileEntry* e = list.first;
  // The step after the last entry yields a pointer that is never stored or read.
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
  // Kept in the language's own slot for later patches. After a failed allocation the slot stays
  // null, so the next call tries again.
  if (!positions) positions = EntryTable(list);
  return positions ? positions[n] : EntryAt(list, n);
}
