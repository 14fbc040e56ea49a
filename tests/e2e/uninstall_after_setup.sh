#!/usr/bin/env bash
# A real installation taken away again: a setup built with the kit installs files, a
# folder entry, a Start-menu group and a desktop shortcut and registers itself; the
# uninstaller it wrote then removes all of it, once asked and answered through the
# robot, once with /X as a later setup starts it, once with a sub-folder replaced by a link,
# and once started by a setup installing another of its languages. The user's own file
# stays.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test'

{
  wz_setup full
  wz_language English en 'C:\\Full' '"1.1" = ""'
  cat <<'TOML'
[[file]]
source = "payload/app.txt"
target = "app.txt"
start_menu = { group = "Full Test", name = "Full", arguments = "", icon = 0 }
desktop = { name = "Full Desk", arguments = "" }
[[file]]
source = "payload/data.bin"
target = "data\\data.bin"
[[file]]
kind = "folder"
target = "logs\\day"
TOML
} | wz_project full

# Installs into C:\Full; the folder page asks to create the folder when it is missing.
install() {
  local ask=()
  [ -d "$c/Full" ] || ask=(";" box "create it" Yes)
  wz_start full
  wz_robot click 1 ";" title "Full Setup - Destination Folder" ";" click 1 "${ask[@]}" ";" \
    title "Full Setup - Ready to Install" ";" click 1 ";" title "Full Setup - Setup Complete" ";" click 1 ";" \
    title "Full Setup" ";" click 2
  wz_exit 0
  [ -e "$c/Full/uninstall.exe" ] || sw_fail "no uninstaller was installed"
  echo mine >"$c/Full/notes.txt"
}

# Every path the log names, as Unix paths (folder records without a name included).
logged_paths() {
  "$SW_KIT/setwright" uninstall-log "$c/Full/uninstall.exe" | tr -d '\r' |
    sed -n 's/^  //p' | while IFS= read -r p; do
      case "$p" in .*) p="C:\\Full${p#.}" ;; esac
      sw_unix_path "$p"
    done
}

gone_soon() {
  for _ in $(seq 300); do [ -e "$1" ] || return 0; sleep 0.1; done
  return 1
}

check_removed() {
  local p
  while IFS= read -r p; do
    [ ! -e "$p" ] || sw_fail "still there after the removal: $p"
  done <<<"$1"
  [ ! -e "$c/Full/logs" ] || sw_fail "the folder entry's folder is still there"
  [ -e "$c/Full/notes.txt" ] || sw_fail "the user's notes.txt was removed"
  if sw_reg_value "$key" DisplayName >/dev/null; then sw_fail "the registration is still there"; fi
}

# ---- Asked and answered. -----------------------------------------------------------
install
paths=$(logged_paths)
echo "logged:"; echo "$paths"
[ "$(grep -c . <<<"$paths")" -ge 5 ] || sw_fail "the log names too few items"
# A folder entry makes its folder, and the folders above it.
[ -d "$c/Full/logs/day" ] || sw_fail "the folder entry did not make its folder: $(ls -R "$c/Full")"
grep -q "/Full/logs/day$" <<<"$paths" || sw_fail "the folder entry is not logged as its folder"
while IFS= read -r p; do
  [ -e "$p" ] || sw_fail "logged but not installed: $p"
done <<<"$paths"
[ "$(sw_reg_value "$key" UninstallString)" = '"C:\Full\uninstall.exe"' ] || sw_fail "registration"
sw_robot start 'C:\Full\uninstall.exe' ";" box "Remove English Test" Yes ";" box "was removed" OK ";" exit 0 ||
  sw_fail "interactive removal"
check_removed "$paths"
gone_soon "$c/Full/uninstall.exe" || sw_fail "the uninstaller's own file stayed"

# ---- /X, as a later setup starts it. ------------------------------------------------
rm -f "$c/Full/notes.txt"
install
paths=$(logged_paths)
status=0
wine 'C:\Full\uninstall.exe' /X || status=$?
[ "$status" = 0 ] || sw_fail "/X ended with $status"
check_removed "$paths"
[ -e "$c/Full/uninstall.exe" ] || sw_fail "/X deleted its own file; the setup that started it does that"

# ---- A sub-folder replaced by a link (a junction on Windows; a Unix link here, which
# Wine shows as a folder with FILE_ATTRIBUTE_REPARSE_POINT) after the installation: the
# genuine log's records below it are not followed into the link's target, and the link,
# which Wine would not remove as a link, stays as it is. Exit 4: not all of it went.
rm -f "$c/Full/notes.txt"
install
victim="$c/Linked target"
mkdir -p "$victim"
echo theirs >"$victim/data.bin"  # the name the log gives the file below the link
echo theirs >"$victim/other.txt"
rm -rf "$c/Full/data"
ln -s "$victim" "$c/Full/data"
status=0
wine 'C:\Full\uninstall.exe' /QUIET '/LOG=C:\links.log' || status=$?
[ "$status" = 4 ] || sw_fail "the removal through a link ended with $status"
[ -f "$victim/data.bin" ] && [ -f "$victim/other.txt" ] && [ -d "$victim" ] ||
  sw_fail "the link's target was changed: $(ls -la "$victim" 2>&1)"
[ -L "$c/Full/data" ] || sw_fail "the link went some other way"
grep -qxF 'left: C:\Full\data\data.bin' <(tr -d '\r' <"$c/links.log") ||
  sw_fail "the file below the link is not reported as left: $(cat "$c/links.log")"
[ ! -e "$c/Full/app.txt" ] || sw_fail "the files beside the link stayed"
if sw_reg_value "$key" DisplayName >/dev/null; then sw_fail "the registration is still there"; fi
gone_soon "$c/Full/uninstall.exe" || sw_fail "the uninstaller's own file stayed"
rm -rf "$c/Full" "$victim" "$c/links.log"
echo "ok: nothing is removed through a link below the install folder"

# ---- A setup whose languages replace each other: installing German first removes the
# English installation through its own uninstaller (/X), then deletes that program file.
# The folders hold a space, so the uninstaller's path must reach it whole.
wz_project two <<TOML
$(wz_setup two)
remove_previous = true
$(wz_language English en 'C:\\Two Apps\\En' '"1.1" = ""')
$(wz_language Deutsch de 'C:\\Two Apps\\De' '"1.1" = ""' '"6.0" = "Zwei Setup"')
[[file]]
source = "payload/app.txt"
target = "app.txt"
TOML
wz_start two
wz_robot title "Two Setup - Welcome" ";" click 1 ";" title "Two Setup - Language" ";" click 1 ";" \
  title "Two Setup - Destination Folder" ";" click 1 ";" box "create it" Yes ";" \
  title "Two Setup - Ready to Install" ";" click 1 ";" title "Two Setup - Setup Complete" ";" click 1 ";" \
  title "Two Setup" ";" click 2
wz_exit 0
en="$c/Two Apps/En"
[ -e "$en/app.txt" ] && [ -e "$en/uninstall.exe" ] || sw_fail "the English installation is incomplete"
en_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test'
[ "$(sw_reg_value "$en_key" UninstallString)" = '"C:\Two Apps\En\uninstall.exe"' ] || sw_fail "English registration"

wz_start two
wz_robot title "Two Setup - Welcome" ";" click 1 ";" title "Two Setup - Language" ";" radio 1022 ";" \
  title "Zwei Setup - Sprache" ";" click 1 ";" title "Zwei Setup - Zielordner" ";" click 1 ";" \
  box "anlegen" Yes ";" title "Zwei Setup - Bereit zur Installation" ";" click 1 ";" \
  title "Zwei Setup - Installation abgeschlossen" ";" click 1 ";" title "Two Setup" ";" click 2
wz_exit 0
[ -e "$c/Two Apps/De/app.txt" ] || sw_fail "the German installation did not happen"
[ ! -e "$en/app.txt" ] || sw_fail "the English installation's files stayed"
[ ! -e "$en/uninstall.exe" ] || sw_fail "the English uninstaller's file stayed"
if sw_reg_value "$en_key" DisplayName >/dev/null; then sw_fail "the English registration stayed"; fi
[ "$(sw_reg_value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Deutsch Test' UninstallString)" = \
  '"C:\Two Apps\De\uninstall.exe"' ] || sw_fail "German registration"
echo "ok: the German installation replaced the English one"
