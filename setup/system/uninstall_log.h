#pragma once
// The uninstall log, appended by the after-install step to the uninstaller it installed
// (layout in core/uninstall/log_format.h). A log whose file could not be opened takes
// every write without effect: the uninstaller then finds no log and says so.
#include <windows.h>
#include <stdint.h>

#include "core/archive/archive.h"

struct UninstallLog {
  HANDLE file;                // null: nothing is written
  const ArchiveBlock* rules;  // the current language's RemovalRules (null data: keep all)
  uint64_t listStart;         // header of the list chunk being written
  uint32_t count;             // its records so far
  uint32_t sum;               // the entries' checksum so far
};

// Opens the uninstaller file at UninstallerPath over its 8 spare last bytes, and starts
// the entries there when the archive gives removal rules. (What comes before them in the
// log, the install folder and the uninstaller's texts, the builder put into the
// uninstaller's own data.) A file too short to have the spare bytes gets no log.
void BeginUninstallLog(UninstallLog* log);

// Records a registry value or INI entry the setup has just written: record `index` of
// list `which` (its rule from the archive; nothing is recorded for keep). `created`: the
// key levels, or the INI file, that did not exist before the write.
void LogEntry(UninstallLog* log, RemovalRuleList which, uint32_t index, uint8_t created, HKEY root,
              const char* where, const char* section, const char* name, const void* data,
              uint32_t length);

// Closes the entries, then writes the installed items, makes the Start-menu shortcuts
// with their records, registers the uninstaller, writes its key and the end marker, and
// closes the file.
void FinishUninstallLog(UninstallLog* log);
