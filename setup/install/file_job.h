#pragma once
// One file entry on its way through the installation: what the one-file step, putting
// the file in place (install/replace.h) and rebuilding it by a patch (install/patch.h)
// hand on to each other. The paths point into the run-wide buffers.
#include <windows.h>
#include <stdint.h>

struct FileEntry;

struct FileJob {
  FileEntry* entry;
  char* target;          // TargetPathSize bytes: the destination
  char* temporary;       // PathSize bytes: the temporary file beside it; "" while none is ours
  HANDLE temporaryFile;  // open while the contents are written and verified
  bool inUse;            // an existing System-folder file the system reports in use
  uint32_t progressBefore, progressAfter;  // percent of the whole installation
};
