#pragma once
// The current language and the texts, messages and dialog templates taken from it.
#include <windows.h>

#include "core/archive/records.h"
#include "core/archive/texts.h"

extern int CurrentLanguage;  // -1 from the archive's loading until the first SelectLanguage
extern const Language* CurrentBlock;  // the current LanguageBlock (relocated), or null
extern FileListView CurrentFiles;     // the current file list: count and first entry

// True when the current language carries the RemovalRules chunk, which this project's
// builder writes for every language: the setup is of this format, and its uninstaller
// reads the uninstall log's chunks beyond the first format's. A setup without it is
// installed, logged and registered as the first format has it.
bool OfThisFormat();
// Makes language i current: the install folder is remembered as the folder of the
// language left (its LanguageFolder), and language i's folder becomes the install folder. Ignored for a language that
// does not exist.
void SelectLanguage(int i);
// Text `index` of string list `list` of the current language; never null ("" when absent).
const char* GetText(int list, int index);
inline const char* GetText(TextId text) { return GetText(text.list, text.index); }
// The code page the current language's texts (and the texts made from them) are shown
// from, through the wide functions: the one the archive records for the language, on
// the NT family. 0 for the others (the 9x family, a language the archive records none
// for), whose texts are shown as they stand through the ANSI functions.
UINT ShownCodePage();
// The background title (at most TextBufferSize bytes, in `codePage`) in UTF-16, or null
// as for SetTextIn.
const WCHAR* WidenedTitle(const char* title, UINT codePage);
// `text`, written in `codePage` (0: as it stands), becomes the text of `window`.
void SetTextIn(HWND window, const char* text, UINT codePage);
// A text of the current language (or made from its texts) becomes the text of `window`.
inline void SetShownText(HWND window, const char* text) {
  SetTextIn(window, text, ShownCodePage());
}
// A message box of `owner` with a text of the current language, captioned
// TextSetupCaption; every box of the setup program is shown through here.
int ShowMessageBox(HWND owner, const char* text, UINT type);
// The message box of the wizard, owned by the frame dialog (else the main window).
// In a quiet run no box is shown; the answer is the one that changes nothing: OK for a
// notice, No to a question, Abort for Abort/Retry/Ignore, else Cancel.
int ShowMessage(const char* text, UINT type);
enum : int { ErrorTextSize = int(TextBufferSize) };

// Formats `format` from the archive with one argument: a text (`conversion` 's'), a path
// of the system's code page ('p', put into the form of the language's texts) or a number
// ('d'). A format with any other conversion is copied as it stands, so that a damaged
// text can never make the formatter read arguments that are not there.
// `out` holds at least ErrorTextSize bytes (the formatter writes at most that many).
void FormatOne(char* out, const char* format, char conversion, const void* text, uint32_t number);
// The message of an error code (text `code` of ListMessages) into a 1024-byte buffer, with the error
// subject in place of "%s".
void FormatErrorText(char* destination, int code);
// A locked, movable, zero-filled 16384-byte copy of dialog template i, or null when the
// archive has no such template or the memory cannot be had.
void* CopyTemplate(int i);
void ReleaseTemplate(void* block);
// A copy of dialog template i, released when its owner goes; null as CopyTemplate.
class OwnedTemplate {
 public:
  explicit OwnedTemplate(int i) : block_(CopyTemplate(i)) {}
  OwnedTemplate(const OwnedTemplate&) = delete;
  OwnedTemplate& operator=(const OwnedTemplate&) = delete;
  ~OwnedTemplate() { ReleaseTemplate(block_); }
  void* get() const { return block_; }
  const DLGTEMPLATE* dialog() const { return static_cast<const DLGTEMPLATE*>(block_); }

 private:
  void* block_;
};
// A new block with the list's entries in list order, entry n at [n]; null when the
// memory cannot be had. Freed with FreeBlock.
FileEntry** EntryTable(FileListView list);
// The base entry of a patch entry (null when it has none; the loader refuses archives
// whose patch entries name no existing base). The first call for a list indexes it; the
// index goes with ReleaseArchive.
FileEntry* BaseEntry(const FileEntry* entry);
