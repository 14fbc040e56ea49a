# Shared by the scripts of one product's removal, uninstall_remove, _upgrade, _reinstall,
# _language, _broken_earlier, _example and _parents (sourced, not a test of its own): a product
# with two programs, a font, a shared library, registry values (HKLM, HKCU, HKCR) and INI
# entries (a file in the install folder, one in the Windows folder), Start-menu and desktop
# shortcuts, in English and German, installed into a folder with spaces; versions 1.0 and
# 1.1 (a program dropped, a file added, the library in both). Each script is one case,
# run in a prefix of its own, and checks the machine against a snapshot taken before it.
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
# build_mine VERSION...: builds the product's setups of those versions, 1.0 or 1.1.
build_mine() {
  local version
  for version in "$@"; do
    case $version in
      1.0) mine_project 1.0 '' "$helper" ;;
      1.1) mine_project 1.1 'remove_previous = true
version = "1.1.0"
publisher = "Example Games"
icon = "'$SW_SOURCE_DIR/examples/hello/hello.ico'"
replaces = ["Mine 1.0", "Mine 1.0 (Deutsch)", "Mine 0.9", "Mine 0.8"]' "$extra" ;;
    esac
  done
}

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

# A value of the registration $key names ("" when it has none).
value() { sw_reg_value "$key" "$1" || true; }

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

# The machine before a case: a value of the user's that the setup must leave alone, then
# the snapshot "before" that the removals are held against.
machine_before() {
  wine reg add 'HKCU\Software\SwTheme' /v Theme /d dark /f >/dev/null
  wineboot -r >/dev/null 2>&1
  sw_snapshot before
}
