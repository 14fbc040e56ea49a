#!/usr/bin/env bash
# The demo: builds the example project with the kit and runs its setup under Wine.
#
#   examples/demo.sh KIT_FOLDER SHOTS_FOLDER
#
# With DISPLAY set the setup appears on that display for the user to click through.
# Without it, the test rig gives it a display of its own, the GUI robot walks every
# page (answering Yes to questions) and a screenshot of each page lands in SHOTS_FOLDER.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)

if [ "${1:-}" = --walk ]; then
  # Runs inside the rig: $2 is the built setup program.
  . "$SW_RIG/lib.sh"
  exe=$2
  wine "$exe" &
  pid=$!
  sw_robot timeout 20000 ";" attach VorelClass || sw_fail "the setup window did not appear"
  step=0
  while kill -0 "$pid" 2>/dev/null && [ "$step" -lt 30 ]; do
    step=$((step + 1))
    sleep 0.7
    kill -0 "$pid" 2>/dev/null || break
    sw_shot "$(printf 'page-%02d' "$step")"
    if sw_robot timeout 300 ";" attach VorelClass ";" enabled 1 yes >/dev/null 2>&1; then
      sw_robot attach VorelClass ";" click 1 >/dev/null 2>&1 || true
      # A question (create the folder?) or a notice may follow.
      sw_robot timeout 800 ";" attach VorelClass ";" box "" Yes >/dev/null 2>&1 ||
        sw_robot timeout 300 ";" attach VorelClass ";" box "" OK >/dev/null 2>&1 || true
    elif sw_robot timeout 300 ";" attach VorelClass ";" print 1009 >/dev/null 2>&1; then
      :  # the progress page: wait for it to finish
    else
      sw_robot timeout 300 ";" attach VorelClass ";" click 2 >/dev/null 2>&1 || true
    fi
  done
  wait "$pid" || true
  echo "demo: walked $step pages"
  exit 0
fi

kit=${1:?usage: demo.sh KIT_FOLDER SHOTS_FOLDER}
shots=${2:?usage: demo.sh KIT_FOLDER SHOTS_FOLDER}
kit=$(cd "$kit" && pwd)
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
project=$(find "$here" -name '*.toml' | sort | head -n1)
[ -n "$project" ] || { echo "demo: no project file under $here" >&2; exit 1; }
work=$repo/build/demo
mkdir -p "$work"
out=$work/$(basename "$(dirname "$project")")-setup.exe
"$kit/setwright" build "$project" --kit "$kit" --output "$out"
[ -f "$out" ] || { echo "demo: the build made no setup program" >&2; exit 1; }
echo "demo: built $out ($(stat -c %s "$out") bytes)"

if [ -n "${DISPLAY:-}" ]; then
  export WINEPREFIX=${WINEPREFIX:-$work/prefix} WINEARCH=win32 WINEDEBUG=-all
  echo "demo: running the setup on $DISPLAY (prefix $WINEPREFIX)"
  wine "$out"
  exit 0
fi

export SW_RIG_ROOT=$work/rig SW_W32_BIN=$repo/build/win32
status=0
bash "$repo/rig/wine-test.sh" --name demo -- bash "$here/demo.sh" --walk "$out" || status=$?
cp "$work/rig/artifacts/demo/"*.png "$shots/" 2>/dev/null || true
echo "demo: screenshots in $shots: $(ls "$shots" | wc -l) files"
exit "$status"
