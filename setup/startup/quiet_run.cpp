// The quiet run. Its fixed answers: an existing newer or other-language file is kept; a
// folder that does not exist is created; too little space ends the run; a
// write-protected file is replaced only with /OVERWRITEREADONLY; a busy file of the
// install folder ends the run (and is never ignored), or with /REPLACEATRESTART is
// replaced at the next restart; files in use of the Windows and System folders are
// replaced at the next restart, as in the wizard. Nothing can cancel it.
#include "startup/quiet_run.h"

#include <windows.h>

#include "archive/language.h"
#include "archive/loader.h"
#include "base/paths.h"
#include "base/run_log.h"
#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "core/startup/exit_codes.h"
#include "core/ui/pages.h"
#include "install/hooks.h"
#include "install/install.h"
#include "install/install_folder.h"
#include "install/replace.h"
#include "install/space.h"
#include "system/after_install.h"
#include "ui/wizard.h"

namespace {

QuietAnswers Answers;

int Answer(Question question, const char*, UINT) {
  if (question != QuestionFileInUse) return IDNO;  // the file on disk stays
  return Answers.replaceAtRestart ? AnswerReplaceAtRestart : IDABORT;
}

// The hidden main window stays reachable for the system's broadcasts between files.
void LookAtMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// How often the installation stops to look at the window's messages: as often as the
// progress page's batched steps do, not after every file (each look is a call into the
// system, which many small files would pay for one by one).
const DWORD MessageBatchMs = 50;

// The progress page's work.
int Install() {
  if (int code = StartInstallation()) return code;
  Log("install: %d files", int(CurrentFiles.count));
  DWORD looked = GetTickCount();
  while (InstallNextFile() == StepInstalled)
    if (GetTickCount() - looked >= MessageBatchMs) {
      LookAtMessages();
      looked = GetTickCount();
    }
  if (!AfterInstall()) Log("after install: done");
  // The finish page's reckoning.
  if (int code = InstallationOutcome()) return code;
  return RestartNeeded ? ExitRestartNeeded : ExitSuccess;
}

// The folder and ready pages' work, then the installation.
int Steps() {
  bool single = SinglePageMode();
  if (single && PageOfStoredNumber(Archive.startPage) != PageProgress) return ExitSuccess;
  // No disk can be asked for: a volume that is missing, or shorter than it says, ends the
  // run before anything is written.
  if (int code = CheckDataVolumes()) return code;
  if (single) return Install();
  if (!EnterInstallFolder()) {
    if (!CreateInstallFolder()) return SetError(ErrorCreateFile, Wide.installFolder);
    Log("folder created: %.600s", Wide.installFolder);
  }
  // Named with its "\": the folder the files go into.
  char folder[PathSize];
  JoinPath(folder, Wide.installFolder, "", PathSize);
  Log("folder: %.600s", folder);
  if (int code = CheckSpace())
    return SetError(code, code == ErrorDiskSpace ? folder : Wide.errorSubject);
  if (ReadOnlyFilesFound) {
    if (!Answers.overwriteReadOnly) return SetError(ErrorReadOnlyFile, Wide.errorSubject);
    Log("write-protected files: replaced");
  }
  return Install();
}

}  // namespace

int RunQuietly(QuietAnswers answers) {
  Answers = answers;
  static const InstallHooks QuietHooks = {nullptr, nullptr, nullptr, Answer};
  SetInstallHooks(&QuietHooks);
  int code = Steps();
  SetInstallHooks(nullptr);
  if (code == ExitRestartNeeded) Log("restart needed");
  return code;
}
