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

int AfterInstall() {
  CloseData();
  if (Wide.errorCode) return Wide.errorCode;
  // The log's entries come before its installed items: the values and entries are
  // written, and recorded, first.
  UninstallLog log{};
  bool logged = *Wide.uninstallerPath;
  if (logged) BeginUninstallLog(&log);
  if (CurrentBlock && CurrentLanguage >= 0 && CurrentLanguage < Archive.languageCount) {
    const ArchiveLanguage& language = Archive.languages[CurrentLanguage];
    WriteFolderValue(CurrentBlock, &log);
    WriteIniEntries(language.iniList.data, language.iniList.size, &log);
    WriteRegistryEntries(language.registryList.data, language.registryList.size, &log);
    ApplyFileEdits(language.fileEditList.data, language.fileEditList.size);
  }
  if (logged)
    FinishUninstallLog(&log);
  else
    MakeGroupShortcuts(nullptr);
  SelfRegisterLibraries();
  return 0;
}
