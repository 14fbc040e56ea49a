#!/usr/bin/env bash
# The folders above the install folder: a publisher's folder the setup created goes with
# the product, also after a reinstall and an upgrade into the same folder; a parent that
# was there before (holding the user's file, or empty) stays as it was.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/uninstall_common.bash"
build_mine 1.0 1.1

# The temporary copy's last act is to leave itself to the restart: its work is done then.
copy_finished() {
  local pending='HKLM\System\CurrentControlSet\Control\Session Manager'
  for _ in $(seq 300); do
    wine reg query "$pending" /v PendingFileRenameOperations 2>/dev/null | grep -qi 'swu' && return 0
    sleep 0.1
  done
  return 1
}
# parents FOLDER LEVELS [VERSION...]: installs each VERSION (1.1 when none is given) in turn
# quietly into FOLDER (under Program Files), each removing the one before; the last log
# must name LEVELS levels above it ("" none), then it is removed quietly.
parents() {
  local dir="C:\\Program Files\\$1" unix="$c/Program Files/${1//\\//}" wanted=$2 version
  shift 2
  for version in "${@:-1.1}"; do
    local status=0
    wine "$WZ_WORK/mine$version/mine$version.exe" /QUIET "/DIR=$dir" || status=$?
    [ "$status" = 0 ] || sw_fail "installing $version into $dir ended with $status"
  done
  local levels
  levels=$("$SW_KIT/setwright" uninstall-log "$unix/uninstall.exe" --json |
    sed -n 's/.*"parent_levels": \([0-9]*\).*/\1/p')
  [ "$levels" = "$wanted" ] || sw_fail "$dir: the log names ${levels:-no} levels above it, not ${wanted:-none}"
  wine "$dir\\uninstall.exe" /QUIET || sw_fail "removing $dir"
  copy_finished || sw_fail "the uninstaller's copy did not finish"
  [ ! -e "$unix" ] || sw_fail "the install folder $dir stayed: $(ls "$unix")"
  wineboot -r >/dev/null 2>&1
  drop_kept_value
}
programs_folder="$c/Program Files"
sw_snapshot parents
parents 'Sw Publisher\Mine Sweeper' 1
sw_snapshot_unchanged parents "the publisher's folder the setup created stayed"
# A reinstall of the same version, then an upgrade that replaces it, into the same folder:
# the publisher's folder the first created goes with the last.
parents 'Sw Publisher\Mine Sweeper' 1 1.0 1.0 1.1
sw_snapshot_unchanged parents "the publisher's folder stayed after a reinstall and an upgrade"
mkdir -p "$programs_folder/Sw Kept" "$programs_folder/Sw Empty"
echo mine >"$programs_folder/Sw Kept/notes.txt"
sw_snapshot parents-kept
parents 'Sw Kept\Mine Sweeper' ''
parents 'Sw Empty\Deep\Mine Sweeper' 1
sw_snapshot_unchanged parents-kept "a folder that was there before changed"
echo "ok: the folders above the install folder go only when the setup created them"
