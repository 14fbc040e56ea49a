#!/usr/bin/env bash
# rig-options: --win64
# A product for 64-bit Windows in a 64-bit prefix, where the setup (a 32-bit program)
# runs under WoW64: installed, run from its shortcut, upgraded and removed. Every file,
# value and shortcut is looked for in the native places (Program Files, system32, the
# registry's 64-bit view, the all-users Start menu and desktop) and not in the 32-bit ones
# a 32-bit program sees; the 64-bit library is registered by the native regsvr32; after
# the removal the prefix is as it was.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/x64_common.bash"
[ "$SW_WINE_ARCH" = win64 ] || sw_fail "this test needs the rig's 64-bit prefix (--win64)"
x64_project 1.0
x64_project 2.0

folder="$c/Program Files/X64 Tool"
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/X64 Tool"
desktop="$c/users/Public/Desktop"
user="$c/users/$(id -un)"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\X64 Tool'
shared='HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs'
dll='C:\windows\system32\swx64.dll'

# A value in one view of the registry (32 or 64), or nothing (status 1).
value_in() {
  wine reg query "$2" /v "$3" "/reg:$1" 2>/dev/null | tr -d '\r' |
    awk -v n="$3" '$1 == n { $1 = ""; $2 = ""; sub(/^  */, ""); print; found = 1 } END { exit !found }'
}
key_in() { wine reg query "$2" "/reg:$1" >/dev/null 2>&1; }
expect_value() { # VIEW KEY NAME WANT
  local got
  got=$(value_in "$1" "$2" "$3") || sw_fail "no value $3 of $2 in the $1-bit view"
  [ "$got" = "$4" ] || sw_fail "$2 $3 in the $1-bit view: '$got', want '$4'"
}
quiet_install() { # VERSION
  local status=0
  wine "$WZ_WORK/x64-$1/x64tool.exe" /QUIET "/LOG=C:\\x64-$1.log" || status=$?
  cp "$c/x64-$1.log" "$SW_ARTIFACTS/" 2>/dev/null || true
  [ "$status" = 0 ] || sw_fail "the quiet install of $1 ended with $status"
}
lnk_target() { lnkinfo "$1" | sed -n 's/^[[:space:]]*Local path[[:space:]]*: //p' | head -n1; }

wineboot -r >/dev/null 2>&1
sw_snapshot before

# ---- Installed: the native places, and none of the 32-bit ones. -----------------------
quiet_install 1.0
for f in tool64.exe v1.txt uninstall.exe; do
  [ -f "$folder/$f" ] || sw_fail "not in the native Program Files: $f"
done
[ ! -e "$c/Program Files (x86)/X64 Tool" ] || sw_fail "installed into Program Files (x86)"
[ -f "$c/windows/system32/swx64.dll" ] || sw_fail "the library is not in the native system32"
[ ! -e "$c/windows/syswow64/swx64.dll" ] || sw_fail "the library went to syswow64"
expect_value 64 'HKLM\Software\SwX64' Folder 'C:\Program Files\X64 Tool'
expect_value 64 'HKLM\Software\SwX64' Common 'C:\Program Files\Common Files\SwX64'
! key_in 32 'HKLM\Software\SwX64' || sw_fail "values written in the 32-bit view"
expect_value 64 "$uninstall_key" DisplayName 'X64 Tool'
expect_value 64 "$uninstall_key" UninstallString '"C:\Program Files\X64 Tool\uninstall.exe"'
! key_in 32 "$uninstall_key" || sw_fail "registered in the 32-bit view"
expect_value 64 "$shared" "$dll" 0x1
# Registered by the native regsvr32: the library's own code ran as a 64-bit program.
expect_value 64 'HKLM\Software\SwX64\Server' Registered 64
# The machine's scope: the shortcuts for every user, none in the installing user's folders.
[ "$(lnk_target "$menu/Tool.lnk")" = 'C:\Program Files\X64 Tool\tool64.exe' ] ||
  sw_fail "no all-users Start-menu shortcut to the program: $(ls -R "$c/ProgramData/Microsoft/Windows/Start Menu" 2>&1)"
[ "$(lnk_target "$desktop/X64 Tool.lnk")" = 'C:\Program Files\X64 Tool\tool64.exe' ] ||
  sw_fail "no all-users desktop shortcut"
[ ! -e "$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/X64 Tool" ] ||
  sw_fail "a Start-menu group in the user's own menu"
[ ! -e "$user/Desktop/X64 Tool.lnk" ] || sw_fail "a shortcut on the user's own desktop"
inspected=$("$SW_KIT/setwright" inspect "$WZ_WORK/x64-1.0/x64tool.exe")
grep -qx 'platform: x64, scope machine, shortcuts all-users' <<<"$inspected" ||
  sw_fail "inspect does not show the platform"

# ---- Run from its shortcut: the 64-bit program, in its folder, with its arguments. ------
rm -f "$c/x64run.txt"
wine start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\X64 Tool\Tool.lnk' >/dev/null 2>&1 ||
  sw_fail "the shortcut cannot be started"
for _ in $(seq 100); do [ -s "$c/x64run.txt" ] && break; sleep 0.1; done
run=$(tr -d '\r' <"$c/x64run.txt" 2>/dev/null) || sw_fail "the program did not run from its shortcut"
[ "$run" = $'bits=64\nfolder=C:\\Program Files\\X64 Tool\nargs=--from-menu' ] ||
  sw_fail "the program ran as: $run"
rm -f "$c/x64run.txt"
echo "ok: installed in the native places, run from its shortcut"

# ---- Upgraded: the earlier installation removed first, found in its view. ---------------
quiet_install 2.0
[ -f "$folder/tool64.exe" ] || sw_fail "the upgrade lost the program"
[ ! -e "$folder/v1.txt" ] || sw_fail "the earlier version's file stayed"
expect_value 64 "$uninstall_key" DisplayVersion 2.0.0
expect_value 64 "$shared" "$dll" 0x1
expect_value 64 'HKLM\Software\SwX64\Server' Registered 64
[ -f "$menu/Tool.lnk" ] || sw_fail "the upgrade lost the shortcut"
echo "ok: upgraded"

# ---- Removed: nothing left, in either view. ----------------------------------------------
status=0
wine 'C:\Program Files\X64 Tool\uninstall.exe' /QUIET '/LOG=C:\x64-removal.log' || status=$?
cp "$c/x64-removal.log" "$SW_ARTIFACTS/" 2>/dev/null || true
[ "$status" = 0 ] || sw_fail "the removal ended with $status"
rm -f "$c/x64-1.0.log" "$c/x64-2.0.log" "$c/x64-removal.log"
for _ in $(seq 300); do [ -e "$folder" ] || break; sleep 0.1; done
[ ! -e "$folder" ] || sw_fail "the install folder stayed: $(ls "$folder")"
[ ! -e "$c/windows/system32/swx64.dll" ] || sw_fail "the library stayed in system32"
[ ! -e "$menu" ] || sw_fail "the all-users Start-menu group stayed"
[ ! -e "$desktop/X64 Tool.lnk" ] || sw_fail "the all-users desktop shortcut stayed"
! key_in 64 "$uninstall_key" || sw_fail "the registration stayed"
! key_in 64 'HKLM\Software\SwX64' || sw_fail "the values stayed (or the library was not unregistered)"
if value_in 64 "$shared" "$dll" >/dev/null; then sw_fail "the shared-file count stayed"; fi
wineboot -r >/dev/null 2>&1
sw_snapshot_unchanged before "the removal left something behind"
echo "ok: removed without a trace"
