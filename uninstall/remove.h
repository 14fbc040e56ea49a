#pragma once
// Removing what an uninstall log lists. The log is read, and its records judged, by
// core/uninstall (log_format.h, removal_rules.h); this is the part that acts.
#include <windows.h>

#include "core/uninstall/log_format.h"
#include "core/uninstall/removal_rules.h"

struct Removal {
  const uint8_t* file;  // the uninstaller's own file image, holding the log
  const UlogLog* log;
  char self[MAX_PATH];           // this program's path
  char installFolder[MAX_PATH];  // the folder "." of the log stands for (UlogInstallFolder)
  // The machine's places the rules are judged against, and their storage.
  UlogPlaces places;
  char folders[3 + UlogShortcutRootCount + 2 + UlogKeptFolderCount][MAX_PATH];
  bool ntFamily;
  // A later setup removes this installation before installing its own (/X): nothing is
  // left to the next restart, since that setup may put new files at the same paths.
  bool beforeReinstall;
  // Outcome.
  unsigned removed;    // files, folders, shortcuts, values and keys gone now
  unsigned scheduled;  // left to the next restart (in use now)
  unsigned left;       // could not be removed, or the record names nothing it may remove
};

// Fills in the machine's places for the rules (install folder from r.installFolder).
void FindPlaces(Removal& r);

// Removes the registry values and INI entries the setup wrote (last first), the
// shortcuts, the installed items (last first), the folders they emptied and the
// uninstall registration.
void RemoveInstallation(Removal& r);

// Asks the system to delete path at the next restart; true when that was recorded.
bool DeleteAtRestart(const Removal& r, const char* path);
// Leaves the folders from path's folder up to the install folder to the next restart,
// deepest first, behind path, which waits for it there: each goes then when it is empty.
// Every file that waits queues them again, so that a folder's last turn comes after the
// last file in it. Only folders that hold something waiting are queued; the 9x family's
// restart deletes files only.
void QueueFoldersAtRestart(const Removal& r, const char* path);

// Links (junctions, symbolic links) in place of a folder or file: nothing is done through
// one, and one goes only as a link, never taking what it leads to.
bool IsLink(const char* path);
// Removes the link at path as a link, only where the system opens the link itself (a
// handle that does not follow it shows it as one: Windows does, for junctions and symbolic
// links); false otherwise, and for a system that follows it even so (Wine), which keeps it.
bool RemoveLink(const char* path);
// Removes the folder at path now when it is empty, or the link in its place as a link.
bool RemoveFolderNow(const char* path);
