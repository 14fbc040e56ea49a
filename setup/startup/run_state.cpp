#include "startup/run_state.h"

RunState Wide;

void* AllocBlock(uint32_t size, bool zeroed) {
  HANDLE heap = GetProcessHeap();
  DWORD flags = zeroed ? HEAP_ZERO_MEMORY : 0;
  void* block = HeapAlloc(heap, flags, size ? size : 1);
  if (!block) {
    HeapCompact(heap, 0);
    block = HeapAlloc(heap, flags, size ? size : 1);
  }
  return block;
}

void FreeBlock(void*& block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
  block = nullptr;
}

static char** const RunBuffers[] = {&Wide.programPath, &Wide.dataFilePath, &Wide.installFolder,
                                    &Wide.targetPath,  &Wide.scratchPath,  &Wide.errorSubject,
                                    &Wide.uninstallerPath};

bool AllocateRunBuffers() {
  bool ok = true;
  // A failed allocation does not end the loop, so each pointer is set before the caller turns to
  // ReleaseRunBuffers.
  for (char** buffer : RunBuffers) {
    uint32_t size = buffer == &Wide.targetPath ? TargetPathSize : PathSize;
    *buffer = static_cast<char*>(AllocBlock(size, true));
    ok = ok && *buffer;
  }
  return ok;
}

void ReleaseRunBuffers() {
  for (char** buffer : RunBuffers) {
    void* block = *buffer;
    FreeBlock(block);
    *buffer = nullptr;
  }
}

void SetError(int code, const char* subject) {
  Wide.errorCode = code;
  if (Wide.errorSubject) {
    if (subject) lstrcpynA(Wide.errorSubject, subject, PathSize);
    else Wide.errorSubject[0] = 0;
  }
}
