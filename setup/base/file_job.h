#pragma once
// One file entry on its way through the installation: what the one-file step, putting
// the file in place (install/replace.h) and rebuilding it by a patch (install/patch.h)
// hand on to each other. The paths point into the run-wide buffers.
#include <windows.h>
#include <stdint.h>

struct FileEntry;

// What became of an entry that did not fail (the run's log names it).
enum FileOutcome : uint8_t {
  OutcomeInstalled,     // there was no file at the destination
  OutcomeReplaced,      // the file there was replaced
  OutcomeScheduled,     // it replaces a busy file at the next restart
  OutcomeKeptNewer,     // the file there is newer and was kept
  OutcomeKeptLanguage,  // the file there is in another language and was kept
  OutcomeKeptSame,      // the file there is the same file
  OutcomeKeptBusy,      // the file there is busy and was kept (a font, or ignored)
  OutcomeFolder,        // a folder entry: its folders exist
  OutcomeSource,        // a file of the setup's own disk: nothing is written
};

struct FileJob {
  FileEntry* entry;
  char* target;          // TargetPathSize bytes: the destination
  char* temporary;       // PathSize bytes: the temporary file beside it; "" while none is ours
  HANDLE temporaryFile;  // open while the contents are written, until it is put in place
  bool inUse;            // an existing System-folder file the system reports in use
  uint32_t progressBefore, progressAfter;  // percent of the whole installation
  FileOutcome outcome;
  // The SHA-256 digest the program file records for the entry (FileDigestSize bytes),
  // checked beside its checksum; null when its language records none.
  const uint8_t* digest;
  // With LZMA2 data: where the entry's contents begin in its stream (StreamCursor).
  uint32_t streamAt;
};
