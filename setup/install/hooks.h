#pragma once
// How the installation shows what it does: hooks that the user interface installs while
// it shows the installation. A hook left unset shows nothing, so the installation runs
// the same without any window.
#include <stdint.h>

#include "unpack/data_reader.h"

struct InstallHooks {
  void (*showFileName)(const char* path);  // the destination of the file being installed
  void (*setProgress)(uint32_t percent);   // of the whole installation, 0 to 100
  DiskPrompt askForDisk;                   // removable-media mode only (unpack/data_reader.h)
};

// Installs the hooks (null: none) until the next call.
void SetInstallHooks(const InstallHooks* hooks);

// What the installation calls; nothing happens where no hook is set.
void ReportFileName(const char* path);
void ReportProgress(uint32_t percent);
