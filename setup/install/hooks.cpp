/*
 * Keeps one run-wide set of hooks and passes file names, progress and questions to it.
 */
#include "install/hooks.h"

#include "archive/language.h"

namespace {
InstallHooks Hooks;
}  // namespace

void SetInstallHooks(const InstallHooks* hooks) {
  // Copied, so the caller's struct may go afterwards; null also clears the disk prompt.
  Hooks = hooks ? *hooks : InstallHooks{};
  SetDiskPrompt(Hooks.askForDisk);
}

void ReportFileName(const char* path) {
  if (Hooks.showFileName) Hooks.showFileName(path);
}

void ReportProgress(uint32_t percent) {
  if (Hooks.setProgress) Hooks.setProgress(percent);
}

int AskQuestion(Question question, const char* message, UINT type) {
  return Hooks.ask ? Hooks.ask(question, message, type) : ShowMessage(message, type);
}
