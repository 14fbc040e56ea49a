#pragma once
// The unattended install (/QUIET): the wizard's steps in the wizard's order, without a
// window, each question answered the way that loses nothing.

// The answers a quiet run gives beyond the fixed ones (the command line's options).
struct QuietAnswers {
  bool overwriteReadOnly;  // write-protected files are replaced (else the run ends, error 9)
  bool replaceAtRestart;   // busy files of the install folder are replaced at the next
                           // restart (else the run ends, error 22)
};

// Installs the current language into InstallFolder as the folder, ready and progress
// pages would with Next pressed on each: the folder is entered or created, space and
// access are tested, the files installed and the after-install step run. Returns the
// exit code: 0, ExitRestartNeeded, or the installation error code.
int RunQuietly(QuietAnswers answers);
