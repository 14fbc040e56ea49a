#include "install/install_folder.h"

#include "archive/language.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "system/destinations.h"
#include "system/remove_previous.h"

void ResolveInstallFolders() {
  const char* before = "";
  for (int i = 0; i < Archive.languageCount; ++i) {
    ArchiveLanguage& l = Archive.languages[i];
    if (!l.record.defaultFolder) lstrcpynA(l.folder, before, PathSize);
    ResolveDefaultFolder(&l.record, l.folder);
    UseEarlierInstallFolder(l, l.folder);
    before = l.folder;
  }
  if (CurrentLanguage >= 0) SetInstallFolder(Archive.languages[CurrentLanguage].folder);
}

// The folder this run created last (CreateInstallFolder): chosen again, its levels stay
// this run's own.
static char CreatedFolder[PathSize];

bool EnterInstallFolder() {
  char full[PathSize];
  full[0] = 0;
  DWORD n = GetFullPathNameA(Wide.installFolder, PathSize, full, nullptr);
  if (n && n < PathSize) SetInstallFolder(full);
  if (!SameText(Wide.installFolder, CreatedFolder)) Wide.createdLevels = 0;
  return SetCurrentDirectoryA(Wide.installFolder);
}

// The levels of `folder`'s path, from the folder itself upwards, that do not exist.
static uint8_t MissingLevels(const char* folder) {
  char level[PathSize];
  lstrcpynA(level, folder, PathSize);
  uint8_t missing = 0;
  for (int cut = lstrlenA(level); cut > 2 && GetFileAttributesA(level) == INVALID_FILE_ATTRIBUTES;
       ++missing) {
    while (cut && level[cut - 1] != '\\') --cut;
    if (cut) level[--cut] = 0;
  }
  return missing;
}

bool CreateInstallFolder() {
  const char* folder = Wide.installFolder;
  uint8_t missing = MissingLevels(folder);
  // CreateFolderPath makes the folders up to the path's last "\".
  char path[PathSize];
  JoinPath(path, folder, "", PathSize);
  CreateFolderPath(path);
  // Only the levels that were missing and exist now are this run's.
  Wide.createdLevels = uint8_t(missing - MissingLevels(folder));
  lstrcpynA(CreatedFolder, folder, PathSize);
  return SetCurrentDirectoryA(folder);
}

void RemoveCreatedFolders() {
  char level[PathSize];
  lstrcpynA(level, CreatedFolder, PathSize);
  SetCurrentDirectoryA("\\");  // a folder that is the current directory stays
  for (uint8_t n = Wide.createdLevels; n && RemoveDirectoryA(level); --n) {
    int cut = lstrlenA(level);
    while (cut && level[cut - 1] != '\\') --cut;
    if (cut) level[cut - 1] = 0;
  }
  Wide.createdLevels = 0;
}
