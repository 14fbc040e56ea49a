#!/usr/bin/env bash
# A file stored as a patch is rebuilt by the real setup program: a newer build of a real
# DLL, patched from the older build that the same setup installs, comes out byte for
# byte through the wizard's installation.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)
old=/usr/lib/gcc/i686-w64-mingw32/12-posix/libobjc-4.dll
new=/usr/lib/gcc/i686-w64-mingw32/12-win32/libobjc-4.dll
dir=$WZ_WORK/patch
mkdir -p "$dir/payload"
cp "$old" "$dir/payload/old.dll"
cp "$new" "$dir/payload/new.dll"
{
  wz_setup patch
  wz_language English en 'C:\\Patched' '"1.1" = ""'
  cat <<'TOML'
[[file]]
source = "payload/old.dll"
target = "v1\\objc.dll"
[[file]]
source = "payload/new.dll"
target = "v2\\objc.dll"
patch_from = "v1\\objc.dll"
TOML
} | wz_project patch
"$SW_KIT/setwright" inspect "$dir/patch.exe" >"$SW_ARTIFACTS/inspect.txt" 2>&1
grep -q IsPatch "$SW_ARTIFACTS/inspect.txt" || sw_fail "the new DLL was not stored as a patch: $(cat "$SW_ARTIFACTS/inspect.txt")"

wz_start patch
wz_robot click 1 ";" title "Patch Setup - Destination Folder" ";" click 1 ";" box "create it" Yes ";" \
  title "Patch Setup - Ready to Install" ";" click 1 ";" title "Patch Setup - Setup Complete" ";" click 1 ";" \
  title "Patch Setup" ";" click 2
wz_exit 0
cmp "$c/Patched/v2/objc.dll" "$new" || sw_fail "the rebuilt DLL differs from the new build"
cmp "$c/Patched/v1/objc.dll" "$old" || sw_fail "the base DLL differs"
leftover=$(find "$c/Patched" -name '*.$*')
[ -z "$leftover" ] || sw_fail "temporary files left: $leftover"
echo "the patched DLL was rebuilt by the setup program"
