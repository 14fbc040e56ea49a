#!/usr/bin/env bash
# An upgrade: 1.0, then 1.1 (a program dropped, a file added, the library in both) leaves
# one registration, 1.1's files only, the library's count at 1, and offers the earlier
# folder; the quiet removal then leaves nothing.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/uninstall_common.bash"
build_mine 1.0 1.1
machine_before

install 1.0 en
install 1.1 en "$folder"
if sw_reg_value "$uninstall_keys\\Mine 1.0" DisplayName >/dev/null; then sw_fail "1.0 is still registered"; fi
[ "$(sw_reg_value "$uninstall_keys\\Mine 1.1" DisplayName)" = "Mine 1.1" ] || sw_fail "1.1 is not registered"
[ ! -e "$ufolder/helper.exe" ] && [ -e "$ufolder/extra.txt" ] && [ -e "$ufolder/mine.exe" ] ||
  sw_fail "not 1.1's files: $(ls "$ufolder")"
programs="$c/ProgramData/Microsoft/Windows/Start Menu/Programs"  # all users'
[ ! -e "$programs/Mine/Helper.lnk" ] && [ -e "$programs/Mine/Mine.lnk" ] || sw_fail "the shortcuts of 1.0 stayed"
[ "$(sw_reg_value "$shared" 'C:\windows\system32\minelib.dll')" = 0x1 ] || sw_fail "the library's count after 1.1"
key="$uninstall_keys\Mine 1.1"
[ "$(value DisplayVersion)" = 1.1.0 ] && [ "$(value Publisher)" = "Example Games" ] ||
  sw_fail "DisplayVersion/Publisher: $(value DisplayVersion) / $(value Publisher)"
# With the product's icon given, the uninstaller carries it and stands for the product.
[ "$(value DisplayIcon)" = "$folder\uninstall.exe" ] || sw_fail "DisplayIcon of 1.1: $(value DisplayIcon)"
status=0
wine "$folder\\uninstall.exe" /QUIET || status=$?
[ "$status" = 0 ] || sw_fail "the quiet removal ended with $status"
restart_after_removal
drop_kept_value
sw_snapshot_unchanged before "the upgraded installation's removal left something behind"
echo "ok: an upgrade replaces the earlier installation"
