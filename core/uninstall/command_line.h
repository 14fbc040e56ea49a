#pragma once
// The uninstaller's command line, in one portable routine (the native tests and the
// fuzzer run it):
//
//   (none)                  asks before removing, and says how it went
//   /QUIET, /VERYSILENT, /Q removes without a word, as fully as when asked: files in use
//                           go at the next restart, the program deletes itself
//   /X                      removes without a word for a setup that installs next: nothing
//                           is left to the restart (the setup may put new files at the same
//                           paths), and the program file is left to that setup to delete
//   /LOG=file               beside any of the above: a line per item into the file (the
//                           value quoted or up to the next space, or the option quoted
//                           whole, as for the setup program)
//   /COPYOF=path            beside /X: this program is a copy of the uninstaller at path
//                           (which a setup started from a folder of its own, so that no
//                           one can change it or put a library beside it): the install
//                           folder and the registration are those of path's. Read as
//                           /LOG=; a value that does not fit makes the command malformed
//   /D PID "PATH" ["FOLDER" [LEVELS]] (internal) the program's temporary copy: waits for
//                           process PID to end, deletes PATH, then the folders from
//                           PATH's folder up to FOLDER that are left empty, and once FOLDER
//                           is gone up to LEVELS more above it, while each is empty
//
// Options begin with "/" or "-", in any case; words it does not know are passed over.
#include <stdint.h>

enum UninstallMode : int {
  UninstallAsk = 0,
  UninstallQuiet = 1,
  UninstallBeforeReinstall = 2,
  UninstallFinishSelfDeletion = 3,
};

enum : uint32_t { UninstallPathSize = 260 };

struct UninstallCommand {
  UninstallMode mode;
  uint32_t pid;                    // /D
  char path[UninstallPathSize];    // /D: the program file to delete
  char folder[UninstallPathSize];  // /D: the install folder, removed when empty ("" none)
  uint32_t levels;                 // /D: the levels above it to remove too, each when empty
  char log[UninstallPathSize];     // /LOG=: "" none
  bool logTooLong;                 // the /LOG= value does not fit (dropped, never cut)
  char copyOf[UninstallPathSize];  // /COPYOF=: "" none
};

// Carried in the uninstaller's program image, so that a setup can tell an uninstaller
// that takes /COPYOF= (this kit's) from one that does not: the setup starts only such an
// uninstaller from a copy.
constexpr char UninstallCopyMarker[] = "swu/COPYOF";

// The text after the program's own name (quoted or not), as GetCommandLineA gives it.
const char* UninstallArguments(const char* commandLine);

// Reads the arguments into `out`; false only for a command that is malformed (/D without
// its number or quoted path, a path that does not fit), which must do nothing.
bool ParseUninstallCommand(const char* arguments, UninstallCommand* out);
