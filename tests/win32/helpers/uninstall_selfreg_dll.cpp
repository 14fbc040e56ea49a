// A self-registering library for the uninstaller's tests: its unregistration writes
// HKCU\Software\SwTest\Unregistered = its own path, so the test can see it was called.
#include <windows.h>

static HMODULE Self;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(Self, path, MAX_PATH);
  HKEY key;
  if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\SwTest", &key) != ERROR_SUCCESS) return E_FAIL;
  RegSetValueExA(key, "Unregistered", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), n);
  RegCloseKey(key);
  return S_OK;
}
