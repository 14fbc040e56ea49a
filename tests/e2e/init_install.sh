#!/usr/bin/env bash
# A publisher's first setup, as the docs' "start from nothing" goes: a folder of files,
# `setwright init` on it, a build that warns of nothing, and the setup it makes run
# through with the defaults under Wine: every file in its folder, the program's
# Start-menu shortcut, the readme and the program offered on the finish page.
set -euo pipefail
. "$SW_RIG/lib.sh"
p=$SW_TEST_DIR/tool
mkdir -p "$p/files/lib" "$p/files/data/maps" "$p/files/.git"
cp "$SW_W32_BIN/wizard_marker.exe" "$p/files/tool.exe"
echo "Read me first." > "$p/files/readme.txt"
head -c 20000 /dev/urandom > "$p/files/lib/engine.dll"
echo "map" > "$p/files/data/maps/one.map"
echo "not for the user" > "$p/files/.git/config"
cd "$p"
"$SW_KIT/setwright" init files > init.log || sw_fail "init: $(cat init.log)"
grep -q "wrote setup.toml (4 files of files/; the program to run: files/tool.exe; the readme: files/readme.txt)" init.log ||
  sw_fail "init said: $(cat init.log)"
"$SW_KIT/setwright" build setup.toml --warnings-as-errors > build.log 2>&1 || sw_fail "build: $(cat build.log)"

wine "$p/setup.exe" &
pid=$!
robot() { sw_robot attach VorelClass ";" "$@" || sw_fail "robot: $*"; }
robot title "Tool Setup - Welcome" ";" click 1
robot title "Tool Setup - Destination Folder" ";" text 1004 'C:\Program Files\Tool' ";" click 1 ";" \
  box "create it" Yes
robot title "Tool Setup - Ready to Install" ";" click 1
robot title "Tool Setup - Setup Complete" ";" enabled 1014 yes ";" checked 1015 yes ";" \
  check 1015 off ";" click 1
robot title "Tool Setup" ";" click 2
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || sw_fail "the setup ended with $status"

dest="$WINEPREFIX/drive_c/Program Files/Tool"
for f in tool.exe readme.txt lib/engine.dll data/maps/one.map uninstall.exe; do
  [ -f "$dest/$f" ] || sw_fail "$f not installed: $(cd "$dest" && find . | sort | tr '\n' ' ')"
done
cmp -s "$dest/lib/engine.dll" "$p/files/lib/engine.dll" || sw_fail "engine.dll differs"
[ ! -e "$dest/.git" ] || sw_fail "the hidden folder was installed"
# A setup for the machine makes its shortcuts for all users.
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
[ -f "$menu/Tool/Tool.lnk" ] || sw_fail "no Start-menu shortcut: $(find "$menu" -name '*.lnk' | tr '\n' ' ')"
echo ok
