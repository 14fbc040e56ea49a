// A self-registering library: each DllRegisterServer call counts up a marker value.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  HKEY key;
  if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\SetwrightTest\\SelfRegister", &key) !=
      ERROR_SUCCESS)
    return E_FAIL;
  DWORD calls = 0, size = sizeof calls;
  RegQueryValueExA(key, "Calls", nullptr, nullptr, reinterpret_cast<BYTE*>(&calls), &size);
  ++calls;
  RegSetValueExA(key, "Calls", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&calls), sizeof calls);
  RegCloseKey(key);
  return S_OK;
}
