#!/usr/bin/env bash
# The German installation replaces the English one of the same version, and its
# uninstaller speaks German and leaves nothing.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/uninstall_common.bash"
build_mine 1.1
machine_before
install 1.1 en

install 1.1 de  # replaces the English installation of 1.1 (remove_previous)
if sw_reg_value "$uninstall_keys\\Mine 1.1" DisplayName >/dev/null; then sw_fail "the English 1.1 stayed"; fi
sw_robot start "$folder\\uninstall.exe" ";" box "chten Sie Mine 1.1 (Deutsch) und alle" Yes \
  ";" box "wurde von diesem Computer entfernt" OK ";" exit 0 || sw_fail "the German removal"
restart_after_removal
drop_kept_value
sw_snapshot_unchanged before "the German removal left something behind"
echo "ok: the German uninstaller speaks German and leaves nothing"
