#pragma once
// Removing installations this one takes the place of: those of the setup's other
// languages, and the earlier ones a project names (upgrades, reinstalls).
//
// Only an uninstaller a setup of this kind wrote for that very registration is started
// (its whole file carries a sound uninstall log that names the registration's key), and
// only it is deleted afterwards; anything else the registration names is left alone.
// Its file is held against writing from the check to its end, and an uninstaller that
// takes /COPYOF= runs from a copy in a folder of the run's own that users cannot write
// (docs/uninstaller.md, "Removing an earlier installation").

// Removes the installation registered under `name`: starts its uninstaller with /X,
// waits for its end without spinning, and deletes its program file (and the folder it
// leaves empty) when it reports the installation removed. Every failure is passed over;
// the run's log says what was found, started and done. When its log's install folder is
// this run's and names levels above it that its setup created (Parents), this run's
// count of created levels (Wide.createdLevels) becomes at least as large, so that the
// new log names them too.
void RemoveRegisteredInstallation(const char* name);

// For every other language with an uninstaller entry and a registration: the above.
void UninstallOtherLanguages();

// The earlier installations the current language's Replaces list names, one after the
// other, as above (upgrades, and a reinstall of the same version: the builder lists the
// language's own uninstall name too).
void RemoveReplacedInstallations();

// After this run registered its uninstaller (a setup of this format): the registration of
// an installation it replaces that stays although this run's uninstaller took the place
// of its own (missing, refused or failed) at the same path goes. It would name this
// run's uninstaller too: a second entry in the list of installed programs.
void ForgetTakenOverRegistration();

// True when `path` is a file counted in the shared-file counts by that earlier
// installation, when its uninstaller ran and removed nothing: its count stands for this
// installation, which does not raise it again.
bool CountedByTakenOver(const char* path);

struct ArchiveLanguage;
// The folder of the first earlier installation a language's Replaces list names that is
// still there (its registration's "InstallLocation") into `folder` (PathSize bytes); left
// as it is when there is none.
void UseEarlierInstallFolder(const ArchiveLanguage& language, char* folder);
