/*
 * Holds the run's shared state and manages its text buffers through one table of pointers, so
 * allocation and release cover the same set. AllocateRunBuffers must succeed before
 * SetInstallFolder, which writes to its buffer unchecked. SetError keeps the latest code and
 * subject, logs them and hands the code back for callers to return.
 */
#include "base/run_state.h"

#include "base/paths.h"
#include "base/run_log.h"
#include "win32/memory.h"

RunState Wide;
LoadedArchive Archive;

static char** const RunBuffers[] = {&Wide.programPath,    &Wide.dataFilePath, &Wide.installFolder,
                                    &Wide.targetPath,     &Wide.scratchPath,  &Wide.errorSubject,
                                    &Wide.uninstallerPath};

bool AllocateRunBuffers() {
  bool ok = true;
  for (char** buffer : RunBuffers) {
    uint32_t size = buffer == &Wide.targetPath ? TargetPathSize : PathSize;
    *buffer = static_cast<char*>(AllocBlock(size, true));
    // A failure does not stop the loop, so every pointer is set, to its block or to null.
    ok = ok && *buffer;
  }
  return ok;
}

void ReleaseRunBuffers() {
  for (char** buffer : RunBuffers) FreeBlock(*buffer);
}

void SetInstallFolder(const char* folder) {
  if (folder != Wide.installFolder) lstrcpynA(Wide.installFolder, folder, PathSize);
  StripBackslash(Wide.installFolder);
}

int SetError(int code, const char* subject) {
  Wide.errorCode = code;
  // Without a buffer only the code is kept; a subject that is the buffer itself is already in
  // place.
  if (Wide.errorSubject && subject != Wide.errorSubject) {
    if (subject)
      lstrcpynA(Wide.errorSubject, subject, PathSize);
    else
      Wide.errorSubject[0] = 0;
  }
  LogError(code, Wide.errorSubject);
  return code;
}
