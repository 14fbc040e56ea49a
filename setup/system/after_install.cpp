#include "system/after_install.h"

#include "archive/language.h"
#include "archive/loader.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "system/entries.h"
#include "system/integration.h"
#include "system/shortcuts.h"
#include "system/uninstall_log.h"
#include "unpack/data_reader.h"
#include "unpack/unpack.h"

int AfterInstall() {
  CloseData();
  ReleaseLzma();
  if (Wide.errorCode) return Wide.errorCode;
  UninstallLog log{};
  bool logged = *Wide.uninstallerPath;
  if (logged) BeginUninstallLog(&log);
  // A log that records the values and entries the setup writes lists them in front of
  // its installed items: they are written, and recorded, first. Any other log is
  // finished before them, in the first format's order of the steps.
  bool recorded = log.rules;
  if (!recorded) {
    if (logged)
      FinishUninstallLog(&log);
    else
      MakeGroupShortcuts(nullptr);
  }
  if (CurrentBlock && CurrentLanguage >= 0 && CurrentLanguage < Archive.languageCount) {
    const ArchiveLanguage& language = Archive.languages[CurrentLanguage];
    WriteFolderValue(CurrentBlock, &log);
    WriteIniEntries(language.iniList.data, language.iniList.size, &log);
    WriteRegistryEntries(language.registryList.data, language.registryList.size, &log);
    ApplyFileEdits(language.fileEditList.data, language.fileEditList.size);
  }
  if (recorded) FinishUninstallLog(&log);
  SelfRegisterLibraries();
  return 0;
}
