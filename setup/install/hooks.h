#pragma once
// How the installation shows what it does: hooks that the user interface (or the quiet
// run) installs while it runs the installation. A display hook left unset shows
// nothing, so the installation runs the same without any window; a question without a
// hook goes to a message box.
#include <windows.h>
#include <stdint.h>

#include "unpack/data_reader.h"

// The questions the installation asks about one file.
enum Question : uint8_t {
  QuestionNewerFile,      // Yes replaces the newer file on disk (MB_YESNO)
  QuestionOtherLanguage,  // Yes replaces the file in another language (MB_YESNO)
  QuestionFileInUse,      // a busy file of the install folder (MB_ABORTRETRYIGNORE)
};
// A further answer to QuestionFileInUse beside the box's: the new file replaces the
// busy one at the next restart.
enum : int { AnswerReplaceAtRestart = 100 };

struct InstallHooks {
  void (*showFileName)(const char* path);  // the destination of the file being installed
  void (*setProgress)(uint32_t percent);   // of the whole installation, 0 to 100
  DiskPrompt askForDisk;                   // removable-media mode only (unpack/data_reader.h)
  // The answer (IDYES, IDNO, IDABORT, ...) to `question`, whose text is `message` and
  // whose box would be of `type`.
  int (*ask)(Question question, const char* message, UINT type);
};

// Installs the hooks (null: none) until the next call.
void SetInstallHooks(const InstallHooks* hooks);

// What the installation calls; nothing happens where no display hook is set.
void ReportFileName(const char* path);
void ReportProgress(uint32_t percent);
// The answer of the question hook, or of a message box (ShowMessage) without one.
int AskQuestion(Question question, const char* message, UINT type);
