#include "system/after_install.h"

#include "archive/language.h"
#include "archive/loader.h"
#include "install/paths.h"
#include "startup/run_state.h"
#include "system/entries.h"
#include "system/integration.h"
#include "system/shortcuts.h"
#include "system/uninstall_log.h"
#include "unpack/data_reader.h"

int AfterInstall() {
  CloseData();
  if (Wide.errorCode) return Wide.errorCode;
  if (*Wide.uninstallerPath) WriteUninstallLog();
  else MakeGroupShortcuts(nullptr);
  StripBackslash(Wide.installFolder);
  if (CurrentBlock && CurrentLanguage >= 0 && CurrentLanguage < Archive.languageCount) {
    const ArchiveLanguage& language = Archive.languages[CurrentLanguage];
    WriteFolderValue(CurrentBlock);
    WriteIniEntries(language.iniList.data, language.iniList.size);
    WriteRegistryEntries(language.registryList.data, language.registryList.size);
    ApplyFileEdits(language.fileEditList.data, language.fileEditList.size);
  }
  AppendBackslash(Wide.installFolder);
  SelfRegisterLibraries();
  return 0;
}
