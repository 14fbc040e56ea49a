#pragma once
// The installation: its start and the one-file step. What they show goes through the
// hooks of install/hooks.h; what went wrong is the installation error code.

// Resets the error code and the file iteration, removes the setup's installations in its
// other languages when the archive asks for it, and opens the data: 0, or ErrorOpenFile
// (recorded) when the program file cannot be opened.
int StartInstallation();
// Whether this run has started the installation (StartInstallation has been called).
bool InstallationStarted();
// Checks, before anything is written, that every data volume the current language's
// files are read from is there and as long as it says: 0, or ErrorReadData (recorded,
// subject the first volume that is not). For a run that cannot ask for disks.
int CheckDataVolumes();

// What one step came to.
enum StepResult : int {
  StepInstalled,  // an entry was handled; more may follow
  StepFinished,   // no entry was left: nothing was touched
  StepFailed,     // the entry failed: the installation error code and subject say why
};
// Installs the next file entry of the current language. After StepFinished or
// StepFailed no further entry is taken.
StepResult InstallNextFile();

// After the installation and its after-install step: the installation error code, set to
// ErrorFileInUse when an entry failed without one (the finish page and the quiet run
// report the same outcome).
int InstallationOutcome();
