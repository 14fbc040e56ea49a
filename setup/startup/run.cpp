// Run sequence of the setup program.
#include <windows.h>

#include "archive/stub.h"
#include "startup/run_state.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // A running setup is brought to the front; this copy ends.
  if (HWND other = FindWindowA("VorelClass", nullptr)) {
    HWND popup = GetLastActivePopup(other);
    BringWindowToTop(other);
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    if (popup != other) BringWindowToTop(popup);
    return 0;
  }
  Wide.instance = instance;
  Wide.runAfterSetup = true;
  if (!AllocateRunBuffers()) return -1;
  GetModuleFileNameA(instance, Wide.programPath, PathSize);
  int result = StubSize() ? 0 : -1;
  ReleaseRunBuffers();
  return result;
}
