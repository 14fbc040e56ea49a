#!/usr/bin/env bash
# Whole wizard runs under Wine, driven from outside: the page sequence with one and three
# languages (information page, language switch, Back paths), Cancel answered No and
# Yes, a full installation checked on disk, in the uninstall log and in the registry,
# a second start, an incomplete archive, and screenshots of every page in both modes.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"

# ---- One language, no information page: the whole road, in normal mode. ------------
wz_project one <<TOML
$(wz_setup one)
$(wz_language English en 'C:\\One' '"1.1" = ""')
[[file]]
source = "payload/app.txt"
[[file]]
source = "payload/data.bin"
target = "data\\\\data.bin"
TOML
wz_start one
wz_robot title "One Setup - Welcome" ";" text 1000 "Welcome text" ";" \
  enabled 1007 no ";" enabled 1 yes ";" enabled 2 yes
wz_shot normal-welcome
# The builder's own panel picture fills the frame's picture box (135 x 270 pixels): the
# gradient's colours inside the box's 1-pixel sunken border.
python3 - "$SW_ARTIFACTS/wizard-normal-welcome.png" <<'PY' || sw_fail "the panel picture does not fill its box"
import subprocess, sys
w, h = map(int, subprocess.check_output(["identify", "-format", "%w %h", sys.argv[1]]).split())
rgb = subprocess.check_output(["convert", sys.argv[1], "-depth", "8", "rgb:-"])
def shade(top, bottom, i):  # the builder's integer arithmetic, truncating toward zero
    d = (bottom - top) * i
    return top + (d // 255 if d >= 0 else -((-d) // 255))
gradient = {bytes(shade(t, b, i) for t, b in ((40, 8), (104, 32), (176, 80))) for i in range(256)}
xs, ys = [], []
for y in range(h):
    row = rgb[3 * w * y:3 * w * (y + 1)]
    for x in range(w):
        if row[3 * x:3 * x + 3] in gradient:
            xs.append(x), ys.append(y)
assert xs, "no pixel of the gradient on the screen"
box = (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
print("panel picture inside its border:", box, "pixels at", (min(xs), min(ys)))
assert box == (133, 268), box
PY
wz_robot click 1
wz_robot title "One Setup - Destination Folder" ";" text 1004 'C:\One' ";" enabled 1007 yes
wz_shot normal-folder
wz_robot click 1 ";" box "create it" Yes
wz_robot title "One Setup - Ready to Install" ";" text 1001 'Into C:\One now.' ";" text 1 "&Install"
wz_shot normal-ready
wz_robot click 1
wz_robot title "One Setup - Setup Complete" ";" enabled 2 no ";" enabled 1007 no ";" text 1003 ""
wz_shot normal-finish
wz_robot click 1
wz_robot title "One Setup" ";" enabled 1 no ";" enabled 2 yes
wz_shot normal-closing
wz_robot click 2
wz_exit 0
c=$(wz_c)
[ "$(cat "$c/One/app.txt")" = "app" ] || sw_fail "app.txt not installed"
cmp -s "$c/One/data/data.bin" "$WZ_WORK/one/payload/data.bin" || sw_fail "data.bin differs"
log=$("$SW_KIT/setwright" uninstall-log "$c/One/uninstall.exe") || sw_fail "no uninstall log"
echo "$log"
wz_log_has "$log" 'installed items: 2'
wz_log_has "$log" '.\app.txt'
wz_log_has "$log" '.\data\data.bin'
wz_log_has "$log" 'uninstall key: HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test'
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test'
[ "$(sw_reg_value "$key" DisplayName)" = "English Test" ] || sw_fail "DisplayName"
[ "$(sw_reg_value "$key" UninstallString)" = '"C:\One\uninstall.exe"' ] || sw_fail "UninstallString"

# ---- One language with the information page; Back paths; the folder browser; Cancel No
# and Yes. ---------------------------------------------------------------------------
wz_project info <<TOML
$(wz_setup info)
$(wz_language English en 'C:\\Info' '"1.1" = "Read this first."')
[[file]]
source = "payload/app.txt"
TOML
# Another product under the same uninstall name: not One's earlier installation, whose
# folder the setup would offer.
wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test' /f >/dev/null
wz_start info
wz_robot title "Info Setup - Welcome" ";" click 2 ";" box "leave the setup" No
wz_robot title "Info Setup - Welcome" ";" click 1
wz_robot title "Info Setup - Information" ";" text 1000 "Read this first." ";" enabled 1007 yes
wz_shot normal-information
wz_robot click 1 ";" title "Info Setup - Destination Folder" ";" click 1007
wz_robot title "Info Setup - Information" ";" click 1007
wz_robot title "Info Setup - Welcome" ";" click 1 ";" title "Info Setup - Information" ";" click 1
# The folder browser: OK takes the folder in its control 101, Cancel changes nothing.
wz_robot title "Info Setup - Destination Folder" ";" click 1005
browser() { sw_robot attach VorelClass ";" dialog "Choose Folder" ";" "$@" || sw_fail "browser: $*"; }
browser text 101 'C:\Info' ";" text 1 OK
wz_shot normal-browser
browser type 101 'C:\windows' ";" click 1
wz_robot text 1004 'C:\windows' ";" click 1005
browser type 101 'C:\nothing' ";" click 2
wz_robot text 1004 'C:\windows'
wz_robot title "Info Setup - Destination Folder" ";" type 1004 'C:\Info2' ";" click 1 ";" \
  box "create it" Yes ";" title "Info Setup - Ready to Install"
wz_robot click 2 ";" box "leave the setup" Yes ";" box "cancelled" OK
wz_robot title "Info Setup" ";" click 2
wz_exit 0
[ ! -e "$(wz_c)/Info2/app.txt" ] || sw_fail "files installed after a cancel on the ready page"

# ---- Three languages: the language page, switching, folders kept per language. --------
wz_project three <<TOML
$(wz_setup three)
$(wz_language English en 'C:\\Three\\En' '"1.1" = ""')
$(wz_language Deutsch de 'C:\\Three\\De' '"1.1" = ""' '"6.0" = "Drei Setup"')
$(wz_language Francais fr 'C:\\Three\\Fr' '"1.1" = "Lisez ceci."' '"6.0" = "Trois Setup"')
[[file]]
source = "payload/app.txt"
TOML
wz_start three
wz_robot title "Three Setup - Welcome" ";" click 1
wz_robot title "Three Setup - Language" ";" enabled 1021 yes ";" enabled 1023 yes ";" \
  text 1022 Deutsch ";" checked 1021 yes
wz_shot normal-language
# Back with an empty information text goes to the welcome page.
wz_robot click 1007 ";" title "Three Setup - Welcome" ";" click 1
wz_robot title "Three Setup - Language" ";" click 1
wz_robot title "Three Setup - Destination Folder" ";" text 1004 'C:\Three\En' ";" \
  type 1004 'C:\Typed\En' ";" click 1007
wz_robot title "Three Setup - Language" ";" radio 1022 ";" title "Drei Setup - Sprache" ";" \
  text 1 "&Weiter >"
wz_robot click 1 ";" title "Drei Setup - Zielordner" ";" text 1004 'C:\Three\De' ";" click 1007
wz_robot radio 1021 ";" title "Three Setup - Language" ";" click 1
wz_robot title "Three Setup - Destination Folder" ";" text 1004 'C:\Typed\En' ";" click 1007
# French has an information text: Back from the language page now shows it.
wz_robot radio 1023 ";" title "Trois Setup - Langue" ";" click 1007
wz_robot title "Trois Setup - Informations" ";" click 2 ";" box "" Yes ";" box "" OK
wz_robot click 2
wz_exit 0

# ---- A second start brings the first to the front and ends with 0. ----------------------
wz_start one
wz_robot title "One Setup - Welcome"
status=0
wine "$WZ_WORK/one/one.exe" || status=$?
[ "$status" = 0 ] || sw_fail "second start ended with $status"
wz_robot title "One Setup - Welcome" ";" click 2 ";" box "" Yes ";" box "" OK
wz_robot click 2
wz_exit 0

# ---- An incomplete archive shows its text and ends with -1. ---------------------------
size=$(stat -c %s "$WZ_WORK/one/one.exe")
head -c $((size - 40)) "$WZ_WORK/one/one.exe" > "$WZ_WORK/cut.exe"
sw_robot start "$(winepath -w "$WZ_WORK/cut.exe" 2>/dev/null)" ";" box "incomplete" OK ";" exit -1 ||
  sw_fail "the incomplete archive: no notice, or not ended with -1"

# ---- Background mode: every page's look. -------------------------------------------
{
  wz_setup back
  printf '[background]\nenabled = true\ntitle = "Back Test\\nSecond line"\n'
  wz_language English en 'C:\\Back' '"1.1" = "Some information."'
  printf '[[file]]\nsource = "payload/app.txt"\nrole = "readme"\n'
  for i in $(seq 1 40); do printf '[[file]]\nsource = "payload/data.bin"\ntarget = "d%03d.bin"\n' "$i"; done
} | wz_project back
wz_start back
# The main window keeps the setup caption; the frame carries the page titles.
wz_robot title "Back Setup" ";" text 1000 "Welcome text"
wz_shot background-welcome
wz_robot click 1 ";" text 1000 "Some information."
wz_shot background-information
wz_robot click 1 ";" text 1004 'C:\Back'
wz_shot background-folder
wz_robot click 1 ";" box "create it" Yes ";" text 1 "&Install"
wz_shot background-ready
wz_robot click 1 ";" contains 1010 "%"
wz_shot background-progress
wz_robot text 1014 "&View Readme" ";" title "Back Setup"
wz_shot background-finish
wz_robot click 1 ";" enabled 1 no
wz_shot background-closing
wz_robot click 2
wz_exit 0
echo "wizard walk: all scenarios passed"
