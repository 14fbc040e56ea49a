#include "install/hooks.h"

namespace {
InstallHooks Hooks;
}  // namespace

void SetInstallHooks(const InstallHooks* hooks) {
  Hooks = hooks ? *hooks : InstallHooks{};
  SetDiskPrompt(Hooks.askForDisk);
}

void ReportFileName(const char* path) {
  if (Hooks.showFileName) Hooks.showFileName(path);
}

void ReportProgress(uint32_t percent) {
  if (Hooks.setProgress) Hooks.setProgress(percent);
}
