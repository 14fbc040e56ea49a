#!/usr/bin/env bash
# Install and uninstall (asked): nothing is left but the value marked to keep; a value that
# was there before (and the setup left alone) stays; the registration is a modern
# program's, its commands quoted.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/uninstall_common.bash"
build_mine 1.0
machine_before

install 1.0 en
key="$uninstall_keys\\Mine 1.0"
[ "$(value UninstallString)" = "\"$folder\\uninstall.exe\"" ] || sw_fail "UninstallString: $(value UninstallString)"
[ "$(value QuietUninstallString)" = "\"$folder\\uninstall.exe\" /QUIET" ] ||
  sw_fail "QuietUninstallString: $(value QuietUninstallString)"
[ "$(value InstallLocation)" = "$folder" ] || sw_fail "InstallLocation: $(value InstallLocation)"
[ "$(value DisplayIcon)" = "$folder\\mine.exe" ] || sw_fail "DisplayIcon: $(value DisplayIcon)"
[ "$(value URLInfoAbout)" = https://example.test/mine ] || sw_fail "URLInfoAbout: $(value URLInfoAbout)"
[ "$(value NoModify)" = 0x1 ] && [ "$(value NoRepair)" = 0x1 ] || sw_fail "NoModify/NoRepair"
[ "$(($(value EstimatedSize)))" -ge 100 ] || sw_fail "EstimatedSize: $(value EstimatedSize)"
[ "$(sw_reg_value "$shared" 'C:\windows\system32\minelib.dll')" = 0x1 ] || sw_fail "the library's count"
[ "$(sw_reg_value 'HKCU\Software\SwTheme' Theme)" = dark ] || sw_fail "the earlier Theme was written over"
[ -e "$c/windows/swmine.ini" ] && [ -e "$ufolder/mine.ini" ] || sw_fail "the INI files were not written"
sw_robot start "$folder\\uninstall.exe" ";" box "Remove Mine 1.0" Yes ";" box "was removed" OK ";" exit 0 ||
  sw_fail "the asked removal"
restart_after_removal
drop_kept_value
sw_snapshot_unchanged before "the removal left something behind"
echo "ok: install and uninstall leave the machine as it was"
