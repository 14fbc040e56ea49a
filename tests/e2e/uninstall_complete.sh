#!/usr/bin/env bash
# Removal that leaves the machine as it was, and upgrades. A product with two programs, a
# font, a shared library, registry values (HKLM, HKCU, HKCR) and INI entries (a file in
# the install folder, one in the Windows folder), Start-menu and desktop shortcuts, in
# English and German, installed into a folder with spaces. Each case is checked against a
# snapshot of the prefix (files and registry) taken before it:
#   1. install, uninstall (asked): nothing left but the value marked to keep; a value that
#      was there before (and the setup left alone) stays; the registration as a modern
#      program's, quoted
#   2. install 1.0, then 1.1 (a program dropped, a file added, the library in both): one
#      registration, 1.1's files only, the count 1, the earlier folder offered; uninstall
#      (quiet) leaves nothing
#   3. the same version again: still one registration, the count 1
#   4. the German installation's uninstaller speaks German
#   5. earlier installations whose uninstaller is missing or fails are passed over
#   6. the example project installs and uninstalls without a trace
#   7. folders above the install folder: a publisher's folder the setup created goes with
#      the product, also after a reinstall and an upgrade into the same folder; a parent
#      that was there before (holding the user's file, or empty) stays as it was
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)
uninstall_keys='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
shared='HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs'
folder='C:\Program Files\Mine Sweeper'
ufolder="$c/Program Files/Mine Sweeper"

# ---- The product: version 1.0 and 1.1. ---------------------------------------------------
payload=$SW_TEST_DIR/mine-payload
mkdir -p "$payload"
echo mine >"$payload/mine.exe"
echo helper >"$payload/helper.exe"
echo extra >"$payload/extra.txt"
echo library >"$payload/minelib.dll"
# A real TrueType font under a family name of its own, so that no font of the system
# stands in for it.
python3 - "$payload/swmine.ttf" <<'PY'
import sys
font = open("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "rb").read()
for a, b in ((b"DejaVu", b"SwMine"), ("DejaVu".encode("utf-16-be"), "SwMine".encode("utf-16-be"))):
    font = font.replace(a, b)
open(sys.argv[1], "wb").write(font)
PY

# project VERSION NAME-SUFFIX EXTRA-SETUP-LINES FILES
mine_project() {
  local version=$1 setup_lines=$2 files=$3 dir=$WZ_WORK/mine$1
  mkdir -p "$dir"
  cat >"$dir/project.toml" <<TOML
[setup]
name = "Mine"
output = "mine$version.exe"
web_address = "https://example.test/mine"
$setup_lines

[[language]]
name = "English"
catalogue = "en"
uninstall_name = "Mine $version"
folder = "#Program Files#\\\\Mine"
folder_registry = { root = "HKLM", key = "Software\\\\SwMine\\\\Setup", value = "Folder" }
texts = { "1.1" = "", "6.0" = "Mine Setup" }

[[language]]
name = "Deutsch"
catalogue = "de"
uninstall_name = "Mine $version (Deutsch)"
folder = "#Program Files#\\\\Mine"
texts = { "1.1" = "", "6.0" = "Mine Setup" }

[[file]]
source = "$payload/mine.exe"
role = "run"
start_menu = { group = "Mine", name = "Mine" }
desktop = { name = "Mine" }
$files
[[file]]
source = "$payload/minelib.dll"
base = "system"
[[file]]
source = "$payload/swmine.ttf"
base = "fonts"
[[file]]
kind = "folder"
target = "saves"

[[registry]]
root = "HKCU"
key = "Software\\\\SwMine\\\\Mine"
name = "Path"
value = "#InstallDir#\\\\mine.exe"
[[registry]]
root = "HKLM"
key = "Software\\\\SwMine\\\\Mine\\\\Settings"
name = "Level"
value = "expert"
[[registry]]
root = "HKCU"
key = "Software\\\\SwTheme"
name = "Theme"
value = "light"
only_if_absent = true
[[registry]]
root = "HKCU"
key = "Software\\\\SwMineScores"
name = "Best"
value = "0"
remove = "keep"
[[registry]]
root = "HKCR"
key = ".swmine"
name = ""
value = "SwMine.Game"
remove = "key"

[[ini]]
file = "#InstallDir#\\\\mine.ini"
section = "Game"
key = "Installed"
value = "#Date#"
[[ini]]
file = "swmine.ini"
section = "Mine"
key = "Folder"
value = "#InstallDir#"
TOML
  "$SW_KIT/setwright" build "$dir/project.toml" >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log" >&2; sw_fail "building mine $version"; }
}
helper='[[file]]
source = "'$payload/helper.exe'"
start_menu = { group = "Mine", name = "Helper" }'
extra='[[file]]
source = "'$payload/extra.txt'"'
mine_project 1.0 '' "$helper"
mine_project 1.1 'remove_previous = true
version = "1.1.0"
publisher = "Example Games"
icon = "'$SW_SOURCE_DIR/examples/hello/hello.ico'"
replaces = ["Mine 1.0", "Mine 1.0 (Deutsch)", "Mine 0.9", "Mine 0.8"]' "$extra"

# install VERSION LANGUAGE [FOLDER-OFFERED]: walks the wizard in English or German into
# $folder; with FOLDER-OFFERED, the folder page must offer that folder first.
install() {
  local version=$1 language=$2 offered=${3:-}
  local folder_title="Destination Folder" ready="Ready to Install" finish="Setup Complete" create="create it"
  local choose=()
  if [ "$language" = de ]; then
    folder_title=Zielordner ready="Bereit zur Installation" finish="Installation abgeschlossen" create=anlegen
    choose=(";" radio 1022 ";" title "Mine Setup - Sprache")
  fi
  local ask=() check=()
  [ -d "$ufolder" ] || ask=(";" box "$create" Yes)
  [ -z "$offered" ] || check=(";" text 1004 "$offered")
  wine "$WZ_WORK/mine$version/mine$version.exe" &
  WZ_PID=$!
  wz_robot title "Mine Setup - Welcome" ";" click 1 ";" title "Mine Setup - Language" "${choose[@]}" \
    ";" click 1 ";" title "Mine Setup - $folder_title" "${check[@]}" ";" type 1004 "$folder" ";" click 1 \
    "${ask[@]}" ";" title "Mine Setup - $ready" ";" click 1 ";" title "Mine Setup - $finish" \
    ";" check 1015 off ";" click 1 ";" title "Mine Setup" ";" click 2
  wz_exit 0
}

gone_soon() {
  for _ in $(seq 300); do [ -e "$1" ] || return 0; sleep 0.1; done
  return 1
}

# After an uninstaller that deleted itself: its copy in the temporary folder goes at the
# restart.
restart_after_removal() {
  gone_soon "$ufolder/uninstall.exe" || sw_fail "the uninstaller's own file stayed"
  wineboot -r >/dev/null 2>&1
}

# The one value marked to keep stays; it is taken away by hand before the comparison.
drop_kept_value() {
  [ "$(sw_reg_value 'HKCU\Software\SwMineScores' Best)" = 0 ] || sw_fail "the value marked to keep is gone"
  wine reg delete 'HKCU\Software\SwMineScores' /f >/dev/null
}

wine reg add 'HKCU\Software\SwTheme' /v Theme /d dark /f >/dev/null
wineboot -r >/dev/null 2>&1
sw_snapshot before

# ---- 1. Install and uninstall. ----------------------------------------------------------
install 1.0 en
key="$uninstall_keys\\Mine 1.0"
value() { sw_reg_value "$key" "$1" || true; }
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

# ---- 2. Upgrade 1.0 -> 1.1, then a quiet removal. ---------------------------------------
install 1.0 en
install 1.1 en "$folder"
if sw_reg_value "$uninstall_keys\\Mine 1.0" DisplayName >/dev/null; then sw_fail "1.0 is still registered"; fi
[ "$(sw_reg_value "$uninstall_keys\\Mine 1.1" DisplayName)" = "Mine 1.1" ] || sw_fail "1.1 is not registered"
[ ! -e "$ufolder/helper.exe" ] && [ -e "$ufolder/extra.txt" ] && [ -e "$ufolder/mine.exe" ] ||
  sw_fail "not 1.1's files: $(ls "$ufolder")"
programs="$c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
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

# ---- 3. The same version twice. ---------------------------------------------------------
install 1.1 en
install 1.1 en "$folder"
[ "$(sw_reg_value "$shared" 'C:\windows\system32\minelib.dll')" = 0x1 ] || sw_fail "the count after a reinstall"
[ "$(wine reg query "$uninstall_keys" 2>/dev/null | grep -c 'Mine ')" = 1 ] || sw_fail "more than one registration"

# ---- 4. German: the uninstaller speaks the installed language. --------------------------
install 1.1 de  # replaces the English installation of 1.1 (remove_previous)
if sw_reg_value "$uninstall_keys\\Mine 1.1" DisplayName >/dev/null; then sw_fail "the English 1.1 stayed"; fi
sw_robot start "$folder\\uninstall.exe" ";" box "chten Sie Mine 1.1 (Deutsch) und alle" Yes \
  ";" box "wurde von diesem Computer entfernt" OK ";" exit 0 || sw_fail "the German removal"
restart_after_removal
drop_kept_value
sw_snapshot_unchanged before "the German removal left something behind"
echo "ok: the German uninstaller speaks German and leaves nothing"

# ---- 5. Earlier installations whose uninstaller is missing or fails. ---------------------
broken="$c/Broken"
mkdir -p "$broken"
# An uninstaller of this kind for "Mine 0.9" whose log is damaged: it refuses (exit 3).
python3 - "$SW_KIT/uninstall.exe" "$broken/uninstall.exe" <<'PY'
import struct, sys
key = b"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mine 0.9"
items = struct.pack("<HHII", 0x1235, 0, 4, 7)  # says 7 records, holds none
chunk = struct.pack("<HHIIH", 0x1238, 0, len(key) + 6, 0x80000002, len(key)) + key
open(sys.argv[2], "wb").write(open(sys.argv[1], "rb").read() + items + chunk + struct.pack("<HHI", 0x7F7F, 0, 0))
PY
wine reg add "$uninstall_keys\\Mine 0.9" /v UninstallString /d '"C:\Broken\uninstall.exe"' /f >/dev/null
wine reg add "$uninstall_keys\\Mine 0.8" /v UninstallString /d '"C:\Broken\gone.exe"' /f >/dev/null
install 1.1 en
[ -e "$ufolder/mine.exe" ] || sw_fail "1.1 was not installed past the broken earlier installations"
[ -e "$broken/uninstall.exe" ] || sw_fail "the failed uninstaller was deleted"
for name in "Mine 0.9" "Mine 0.8"; do
  sw_reg_value "$uninstall_keys\\$name" UninstallString >/dev/null || sw_fail "the registration of $name went"
done
wine "$folder\\uninstall.exe" /QUIET || sw_fail "removing 1.1"
restart_after_removal
echo "ok: missing and failing earlier uninstallers are passed over"

# ---- 6. The example project. --------------------------------------------------------------
wine reg delete "$uninstall_keys\\Mine 0.9" /f >/dev/null
wine reg delete "$uninstall_keys\\Mine 0.8" /f >/dev/null
rm -rf "$broken"
drop_kept_value
sw_snapshot example
mkdir -p "$WZ_WORK/hello"
"$SW_KIT/setwright" build "$SW_SOURCE_DIR/examples/hello/setup.toml" -o "$WZ_WORK/hello/hello.exe" \
  >"$WZ_WORK/hello/build.log" 2>&1 || { cat "$WZ_WORK/hello/build.log" >&2; sw_fail "building the example"; }
# The demo's walk: every page's Next, Yes to every question.
bash "$SW_SOURCE_DIR/examples/demo.sh" --walk "$WZ_WORK/hello/hello.exe" || sw_fail "walking the example"
hello="$c/Program Files/Hello Setwright"
[ -e "$hello/hello.ini" ] || sw_fail "the example did not install"
sw_robot start 'C:\Program Files\Hello Setwright\uninstall.exe' ";" box "Remove Hello Setwright" Yes \
  ";" box "was removed" OK ";" exit 0 || sw_fail "removing the example"
gone_soon "$hello" || sw_fail "the example's install folder stayed: $(ls "$hello")"
wineboot -r >/dev/null 2>&1
sw_snapshot_unchanged example "the example left something behind"
echo "ok: the example uninstalls without a trace"

# ---- 7. The folders above the install folder. ---------------------------------------------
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
