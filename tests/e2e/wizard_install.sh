#!/usr/bin/env bash
# Installation scenarios of the wizard under Wine: Cancel on the progress page (No goes
# on, Yes keeps the files so far and writes no log), the folder page's questions and a
# folder that cannot be created, a read-only destination asked on the ready page (once,
# however many clicks), the readme and the program started at the end (and not started
# when unchecked), clicks and keys on Install posted at once, a failed installation on
# the finish page, a busy System-folder file offering the restart, single-page mode, and
# too little space on a small drive (Yes and No; the folder made goes again on Cancel).
# rig-options: --small-drive 1m
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)

# ---- Cancel on the progress page. ------------------------------------------------------
{
  wz_setup many
  wz_language English en 'C:\\Many' '"1.1" = ""'
  for i in $(seq 1 80); do printf '[[file]]\nsource = "payload/app.txt"\ntarget = "f%03d.txt"\n' "$i"; done
} | wz_project many
wz_start many
wz_robot click 1 ";" title "Many Setup - Destination Folder" ";" click 1 ";" box "create it" Yes ";" \
  title "Many Setup - Ready to Install" ";" click 1 ";" title "Many Setup - Installing" ";" \
  enabled 2 yes ";" enabled 1 no ";" enabled 1007 no ";" text 2 Cancel ";" contains 1010 "%"
wz_shot normal-progress
wz_robot click 2 ";" box "stop the installation" No
sleep 0.3
wz_robot click 2 ";" box "stop the installation" Yes ";" box "cancelled" OK
wz_robot enabled 1 no ";" enabled 2 yes ";" click 2
wz_exit 0
n=$(ls "$c/Many" | grep -c '^f[0-9]*\.txt$' || true)
echo "files installed before the cancel: $n"
[ "$n" -gt 0 ] && [ "$n" -lt 80 ] || sw_fail "cancel kept $n of 80 files"
if [ -e "$c/Many/uninstall.exe" ] && "$SW_KIT/setwright" uninstall-log "$c/Many/uninstall.exe" >/dev/null 2>&1; then
  sw_fail "a cancelled installation left an uninstall log"
fi
! sw_reg_value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test' DisplayName \
  >/dev/null || sw_fail "a cancelled installation was registered"

# ---- Folder page questions, a read-only destination, the readme and the program. -------
cp "$SW_W32_BIN/wizard_marker.exe" "$WZ_WORK/wizard_marker.exe"
# The marker's log (CRLF lines) holds PATTERN, waiting up to 5 s for it to appear.
marker_has() {
  for _ in $(seq 300); do  # up to 30 s: a loaded machine starts the handler slowly
    { tr -d '\r' < "$c/wizard_marker.log" | grep -q "$1"; } 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
wz_project_run() {
  wz_setup "$1"
  wz_language English en "C:\\\\$2" '"1.1" = ""' ${3:+"$3"}
  cat <<'TOML'
[[file]]
source = "../wizard_marker.exe"
target = "marker.exe"
role = "run"
[[file]]
source = "payload/app.txt"
target = "readme.txt"
role = "readme"
TOML
}
wz_project_run run Run | wz_project run
# .txt documents open with the marker program, which records its command line.
wine reg add 'HKCR\.txt' /ve /d txtfile /f >/dev/null
wine reg add 'HKCR\txtfile\shell\open\command' /ve /d 'C:\wizard_marker.exe "%1"' /f >/dev/null
# So do web addresses (the closing page's link).
wine reg add 'HKCR\http\shell\open\command' /ve /d 'C:\wizard_marker.exe "%1"' /f >/dev/null
wine reg add 'HKCR\.htm' /ve /d htmlfile /f >/dev/null
wine reg add 'HKCR\htmlfile\shell\open\command' /ve /d 'C:\wizard_marker.exe "%1"' /f >/dev/null
cp "$SW_W32_BIN/wizard_marker.exe" "$c/wizard_marker.exe"
mkdir -p "$c/Run"
printf 'old' > "$c/Run/readme.txt"
chmod 444 "$c/Run/readme.txt"
rm -f "$c/wizard_marker.log"
wz_start run
# Declining to create a folder keeps the page; a folder on a missing drive cannot be made.
wz_robot click 1 ";" title "Run Setup - Destination Folder" ";" type 1004 'C:\Run\sub' ";" \
  click 1 ";" box "create it" No ";" title "Run Setup - Destination Folder"
[ ! -e "$c/Run/sub" ] || sw_fail "the folder was created although declined"
wz_robot type 1004 'Q:\nowhere' ";" click 1 ";" box "create it" Yes ";" box "could not be opened" OK ";" \
  title "Run Setup - Destination Folder" ";" type 1004 'C:\Run' ";" click 1
# The read-only readme.txt is found by the folder test: the ready page asks.
# Two clicks posted at once ask once: the second comes while the question is open.
wz_robot title "Run Setup - Ready to Install" ";" click 1 2 ";" box "write-protected" No ";" \
  timeout 5000 ";" nobox ";" timeout 30000 ";" \
  title "Run Setup - Ready to Install" ";" click 1 ";" box "write-protected" Yes
wz_robot title "Run Setup - Setup Complete" ";" text 1014 "&View Readme" ";" checked 1015 yes ";" \
  enabled 1007 no ";" enabled 2 no
wz_shot normal-finish-readme-run
wz_robot click 1014
marker_has 'readme\.txt' || sw_fail "the readme was not opened"
# Wait for the closing page itself: the frame holds a control 1006 (the placeholder) too.
wz_robot click 1 ";" text 1006 "http://example.test/run" ";" click 1006
marker_has 'example.test/run' || sw_fail "the closing page's web address was not opened"
wz_robot click 2
wz_exit 0
[ "$(cat "$c/Run/readme.txt")" = "app" ] || sw_fail "the read-only file was not replaced"
marker_has 'marker.exe | cwd: C:\\Run$' ||
  { cat "$c/wizard_marker.log" >&2; sw_fail "the program was not started in C:\\Run"; }

# Unchecked, the program is not started. Without a readme button caption the readme
# opens as soon as the finish page shows.
wz_project_run run2 Run2 '"5.5" = ""' | wz_project run2
rm -f "$c/wizard_marker.log"
# Another product under the same uninstall name: not Run's earlier installation, whose
# folder the setup would offer.
wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test' /f >/dev/null
wz_start run2
wz_robot click 1 ";" click 1 ";" box "create it" Yes ";" title "Run2 Setup - Ready to Install" ";" \
  click 1 ";" title "Run2 Setup - Setup Complete"
marker_has 'Run2.readme\.txt' || sw_fail "the readme did not open with the finish page"
wz_robot check 1015 off ";" click 1 ";" enabled 1 no ";" click 2
wz_exit 0
! marker_has 'marker.exe | cwd: C:\\Run2' || sw_fail "started although unchecked"

# ---- One installation per Install: clicks and keys posted at once, as scripts and
# impatient users make them, start it once; the finish page follows it.
{
  wz_setup twice
  wz_language English en 'C:\\Twice' '"1.1" = ""'
  for i in $(seq 1 6); do printf '[[file]]\nsource = "payload/app.txt"\ntarget = "f%d.txt"\n' "$i"; done
} | wz_project twice
for press in "click 1 3" "key 1 return 3"; do
  rm -rf "$c/Twice"
  wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test' /f >/dev/null 2>&1 || true
  wz_start twice
  # shellcheck disable=SC2086  # the press is a robot command with its arguments
  wz_robot click 1 ";" click 1 ";" box "create it" Yes ";" title "Twice Setup - Ready to Install" ";" \
    $press ";" title "Twice Setup - Setup Complete"
  wz_robot click 1 ";" enabled 1 no ";" click 2
  wz_exit 0
  n=$(ls "$c/Twice" | grep -c '^f[0-9]\.txt$' || true)
  [ "$n" = 6 ] || sw_fail "$press on Install: the finish page came with $n of 6 files installed"
  "$SW_KIT/setwright" uninstall-log "$c/Twice/uninstall.exe" >/dev/null ||
    sw_fail "$press on Install: the installation was not finished (no uninstall log)"
done

# ---- A failed installation: damaged data. -------------------------------------------
wz_project_run bad Bad | wz_project bad
size=$(stat -c %s "$WZ_WORK/bad/bad.exe")
# The last bytes are the last file's packed data: spoil them.
printf '\xff\xfe\xfd\xfc' | dd of="$WZ_WORK/bad/bad.exe" bs=1 seek=$((size - 6)) conv=notrunc status=none
rm -f "$c/wizard_marker.log"
wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test' /f >/dev/null 2>&1 || true
wz_start bad
wz_robot click 1 ";" click 1 ";" box "create it" Yes ";" title "Bad Setup - Ready to Install" ";" click 1
wz_robot title "Bad Setup - Setup Complete" ";" contains 1000 "could not be completed" ";" \
  enabled 1007 no ";" enabled 2 no
wz_shot normal-finish-error
wz_robot click 1 ";" enabled 1 no ";" click 2
wz_exit 0
sleep 1
[ ! -s "$c/wizard_marker.log" ] || sw_fail "something was started after a failed installation"
! sw_reg_value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test' DisplayName \
  >/dev/null || sw_fail "a failed installation was registered"

# ---- A busy System-folder file: replaced at the next restart, the finish page offers it.
sys32=$c/windows/system32
printf 'old' > "$sys32/wzbusy.txt"
wine "$SW_W32_BIN/engine_holder.exe" 'C:\windows\system32\wzbusy.txt' &
holder=$!
sw_robot event engine_holder_ready || sw_fail "the holder did not take the busy file"
{
  wz_setup busy
  wz_language English en 'C:\\Busy' '"1.1" = ""'
  printf '[[file]]\nsource = "payload/app.txt"\ntarget = "wzbusy.txt"\nbase = "system"\n'
} | wz_project busy
wz_start busy
wz_robot click 1 ";" click 1 ";" box "create it" Yes ";" title "Busy Setup - Ready to Install" ";" click 1
wz_robot title "Busy Setup - Setup Complete" ";" enabled 1007 yes ";" text 1007 "&Restart" ";" \
  text 1003 "Windows must be restarted to complete the installation."
wz_shot normal-finish-restart
wz_robot click 1 ";" enabled 1 no ";" click 2
wz_exit 0
[ "$(cat "$sys32/wzbusy.txt")" = "old" ] || sw_fail "the busy file was replaced at once"
kill "$holder" 2>/dev/null || true

# ---- Single-page mode: only the folder page; Cancel asks nothing. ----------------------
{
  wz_setup single
  printf 'single_page = "folder"\n'
  wz_language English en 'C:\\Single' '"1.1" = ""'
  printf '[[file]]\nsource = "payload/app.txt"\n'
} | wz_project single
# Another product under the same uninstall name: not Busy's earlier installation.
wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test' /f >/dev/null
wz_start single
wz_robot title "Single Setup - Destination Folder" ";" text 1004 'C:\Single' ";" click 2
wz_exit 0
wz_start single
wz_robot title "Single Setup - Destination Folder" ";" click 1
wz_exit 0
[ ! -e "$c/Single" ] || sw_fail "single-page Next tested or created the folder"
# ---- Too little space: a 1 MB drive D: and 2 MB to install. ----------------------------
if [ -n "${SW_SMALL_DRIVE:-}" ]; then
  head -c 2000000 /dev/urandom > "$WZ_WORK/big.bin"
  {
    wz_setup space
    wz_language English en 'D:\\Space' '"1.1" = ""'
    printf '[[file]]\nsource = "payload/big.bin"\n'
  } | WZ_EXTRA_PAYLOAD=$WZ_WORK/big.bin wz_project space
  wz_start space
  wz_robot click 1 ";" title "Space Setup - Destination Folder" ";" text 1016 "2 MB" ";" text 1019 "1 MB" ";" \
    click 1 ";" box "create it" Yes ";" box "not enough free space" No ";" \
    title "Space Setup - Destination Folder" ";" click 1 ";" box "not enough free space" Yes ";" \
    title "Space Setup - Ready to Install" ";" text 1001 'Into D:\Space now.'
  wz_robot click 2 ";" box "leave the setup" Yes ";" box "cancelled" OK
  wz_robot click 2
  wz_exit 0
  # Nothing was installed: the folder the run made is gone again.
  [ -z "$(ls -A "$SW_SMALL_DRIVE")" ] || sw_fail "left on the small drive: $(ls -AR "$SW_SMALL_DRIVE")"
else
  echo "wizard install: no small drive (not started as root): the free-space questions are not tried"
fi
echo "wizard install: all scenarios passed"
