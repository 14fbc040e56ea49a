#pragma once
// Removing what an uninstall log lists. The log itself is read by core/uninstall.
#include <windows.h>

#include "core/uninstall/log_format.h"

struct Removal {
  const uint8_t* file;  // the uninstaller's own file image, holding the log
  const UlogLog* log;
  char self[MAX_PATH];           // this program's path
  char installFolder[MAX_PATH];  // the folder "." of the log stands for: this program's folder
  bool ntFamily;
  // A later setup removes this installation before installing its own (/X): nothing is
  // left to the next restart, since that setup may put new files at the same paths.
  bool beforeReinstall;
  // Outcome.
  unsigned removed;    // files, folders, shortcuts and keys gone now
  unsigned scheduled;  // left to the next restart (in use now)
  unsigned left;       // could not be removed, or the record names no safe path
};

// Removes the shortcuts, the installed items (last first), the folders they emptied and
// the uninstall registration.
void RemoveInstallation(Removal& r);

// Asks the system to delete path at the next restart; true when that was recorded.
bool DeleteAtRestart(const Removal& r, const char* path);
