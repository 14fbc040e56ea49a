#include "base/run_log.h"

namespace {
// Fixed English words, not the archive's texts: scripts read the log, and the archive's
// texts are in its languages' code pages, not necessarily the system's.
const char* const OutcomeWords[] = {
    "installed", "replaced",  "scheduled", "kept newer", "kept language",
    "kept same", "kept busy", "folder",    "source",
};
// By error code, from ErrorReadOnlyFile (9) to ErrorFileInUse (22).
const char* const ErrorWords[] = {
    "write-protected",
    "",
    "disk space",
    "no memory",
    "",
    "",
    "cancelled",
    "cannot open",
    "cannot create",
    "cannot read data",
    "cannot write",
    "disk full",
    "checksum",
    "file in use",
};
}  // namespace

void LogFile(FileOutcome outcome, const char* path) {
  Log("%s: %.600s", OutcomeWords[outcome], path);
}

void LogError(int code, const char* subject) {
  uint32_t index = uint32_t(code - 9);
  const char* what = index < sizeof ErrorWords / sizeof *ErrorWords ? ErrorWords[index] : "";
  Log("error %d (%s): %.600s", code, what, subject ? subject : "");
}
