# Shared by the scripts of products for 64-bit Windows, x64_product and x64_refused
# (sourced, not a test of its own): a real 64-bit program, built here with mingw-w64's
# x86_64 compiler, that writes where it runs from into C:\x64run.txt; a real 64-bit
# self-registering library for the System folder, whose registration writes a value in
# the registry's 64-bit view; and the project "X64 Tool" of VERSION (1.0 carries a file
# that 2.0 no longer has).
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)
x64_payload=$SW_TEST_DIR/x64-payload
mkdir -p "$x64_payload"

command -v x86_64-w64-mingw32-gcc >/dev/null ||
  sw_fail "x86_64-w64-mingw32-gcc is missing (scripts/install-deps.sh installs it)"
cat >"$x64_payload/tool64.c" <<'C'
#include <windows.h>
int main(void) {
  char line[2048], folder[MAX_PATH];
  const char* args = GetCommandLineA();
  if (*args == '"') {
    for (++args; *args && *args != '"'; ++args) {}
    if (*args) ++args;
  } else {
    while (*args > ' ') ++args;
  }
  while (*args == ' ') ++args;
  GetCurrentDirectoryA(MAX_PATH, folder);
  int n = wsprintfA(line, "bits=%d\r\nfolder=%s\r\nargs=%s\r\n", (int)(sizeof(void*) * 8), folder, args);
  HANDLE h = CreateFileA("C:\\x64run.txt", GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  DWORD written;
  WriteFile(h, line, n, &written, 0);
  CloseHandle(h);
  return 0;
}
C
cat >"$x64_payload/swx64.c" <<'C'
#include <windows.h>
#define SERVER "Software\\SwX64\\Server"
__declspec(dllexport) HRESULT WINAPI DllRegisterServer(void) {
  HKEY key;
  char bits[4];
  int n = wsprintfA(bits, "%d", (int)(sizeof(void*) * 8));
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, SERVER, 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0)) return E_FAIL;
  RegSetValueExA(key, "Registered", 0, REG_SZ, (const BYTE*)bits, n + 1);
  RegCloseKey(key);
  return S_OK;
}
__declspec(dllexport) HRESULT WINAPI DllUnregisterServer(void) {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, SERVER);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\SwX64");  /* only when left empty */
  return S_OK;
}
C
x86_64-w64-mingw32-gcc -O1 -s -mwindows -o "$x64_payload/tool64.exe" "$x64_payload/tool64.c" ||
  sw_fail "building the 64-bit program"
x86_64-w64-mingw32-gcc -O1 -s -shared -Wl,--kill-at -o "$x64_payload/swx64.dll" \
  "$x64_payload/swx64.c" || sw_fail "building the 64-bit library"
echo "version one" >"$x64_payload/v1.txt"

# x64_project VERSION [SETUP-LINES]: builds $WZ_WORK/x64-VERSION/x64tool.exe.
x64_project() {
  local version=$1 dir=$WZ_WORK/x64-$1 only_v1=
  mkdir -p "$dir"
  [ "$version" = 1.0 ] && only_v1='[[file]]
source = "'$x64_payload/v1.txt'"'
  cat >"$dir/project.toml" <<TOML
[setup]
name = "X64 Tool"
output = "x64tool.exe"
architecture = "x64"
version = "$version.0"
${2:-}

[[language]]
name = "English"
uninstall_name = "X64 Tool"
folder = "#Program Files#\\\\X64 Tool"
folder_registry = { root = "HKLM", key = "Software\\\\SwX64", value = "Folder" }
texts = { "1.1" = "" }

[[file]]
source = "$x64_payload/tool64.exe"
role = "run"
start_menu = { group = "X64 Tool", name = "Tool", arguments = "--from-menu" }
desktop = { name = "X64 Tool", arguments = "--from-desktop" }

[[file]]
source = "$x64_payload/swx64.dll"
base = "system"
action = "self_register"
$only_v1

[[registry]]
root = "HKLM"
key = "Software\\\\SwX64"
name = "Common"
value = "#Common Files#\\\\SwX64"
TOML
  "$SW_KIT/setwright" build "$dir/project.toml" >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log" >&2; sw_fail "building X64 Tool $version"; }
}
