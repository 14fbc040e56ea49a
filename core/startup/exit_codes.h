#pragma once
// The setup program's exit codes beside its installation error codes
// (core/archive/error_codes.h), which a quiet run ends with when the installation fails.
// Where the system has a code for the same situation, it is that one, so that a script
// that knows the system's codes reads them right.
enum SetupExitCode : int {
  ExitSuccess = 0,
  // The archive cannot be loaded (in the wizard also: its main window cannot be made).
  ExitArchiveUnreadable = -1,
  // A quiet run: the command line cannot be followed (an unknown /LANG=, a /DIR= for a
  // setup whose folder is fixed, a value too long). ERROR_INVALID_PARAMETER.
  ExitBadCommandLine = 87,
  // A quiet run: another setup is running. ERROR_INSTALL_ALREADY_RUNNING.
  ExitSetupRunning = 1618,
  // A setup for 64-bit Windows started on a 32-bit one: nothing is done.
  // ERROR_INSTALL_PLATFORM_UNSUPPORTED.
  ExitPlatformUnsupported = 1633,
  // A quiet run: its (hidden) window, by which a second setup finds it, cannot be made
  // (seen while a session is still starting). ERROR_INSTALL_FAILURE: the system has no
  // code of its own for it, and no other failure of the setup ends with this one.
  ExitNoWindow = 1603,
  // Installed; files in use are replaced when the system restarts, which is needed to
  // finish. ERROR_SUCCESS_REBOOT_REQUIRED.
  ExitRestartNeeded = 3010,
};
