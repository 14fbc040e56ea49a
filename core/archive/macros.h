#pragma once
// Macros: a name between two "#" in a folder or a text of the archive, which the setup
// replaces when it uses the text ("#InstallDir#\data"). The setup's expansion and the
// builder's check of what a project writes read the same table and the same scan.
//
// Portable and lean: no allocation.
#include <stdint.h>

enum MacroName : int {
  MacroUnknown = -1,  // removed at run time, the "#" signs with it
  MacroWindows,
  MacroSystem,
  MacroProgramFiles,
  MacroInstallDir,
  MacroSourceDir,
  MacroDate,
  // Known to a setup whose Platform chunk says its texts name it (PlatformCommonFilesMacro);
  // to any other, as to the setups made before it, an unknown macro.
  MacroCommonFiles,
  MacroCount
};

// The name of macro `m` (0 to MacroCount - 1) as a project writes it; names compare
// without the case of A to Z.
const char* MacroText(int m);

// The macro whose name is the `n` characters at `name` (between the "#" signs), or
// MacroUnknown.
int FindMacro(const char* name, uint32_t n);

// The next macro of `text`: true with *open at its opening "#" and *close at its closing
// one; false when fewer than two "#" are left. The scan goes on after *close: a closing
// "#" never opens the next macro ("#A##B#" holds "#A#" and "#B#").
bool NextMacro(const char* text, const char** open, const char** close);
