#pragma once
// The install folder: each language's folder resolved at start-up, the folder chosen on
// the folder page (or by /DIR=) entered or created, and the levels of its path this run
// created. The folder itself is kept in the run-wide state (Wide.installFolder, written
// by SetInstallFolder alone, base/run_state.h).

// Each language's folder, in its own buffer, from the default the loader left there: its
// macros expanded, or the folder an earlier installation stored (ResolveDefaultFolder),
// or the folder an installation this setup replaces is registered in. A language
// without a default folder starts from the one before it. The current language's folder
// becomes the install folder.
void ResolveInstallFolders();

// The chosen folder, before the space test: the install folder becomes the full path it
// names, and the current directory when it exists; false when it does not. A folder other
// than the one this run created last (CreateInstallFolder) was not made by this run: the
// count of created levels goes back to 0.
bool EnterInstallFolder();
// Creates the install folder with its missing parents and counts the levels of its path
// that this creation made (Wide.createdLevels); false when it cannot be entered even so.
bool CreateInstallFolder();
// Removes the levels of the install folder's path this run created, deepest first, each
// only while it is empty, and counts none any more: for a run that ends before it
// installs, so that it leaves no folder behind.
void RemoveCreatedFolders();
