#!/usr/bin/env bash
# The wizard at 96, 120, 144 and 192 dpi: on every page each control shown lies inside its
# dialog and clear of the others, and the default panel picture fills its box (measured
# from the screen: its sunken border lies on the box's edges). At 144 dpi, the same in
# background mode, with a Polish title. A screenshot of each page stays as evidence.
set -euo pipefail
. "$SW_RIG/lib.sh"
sw=$SW_KIT/setwright
p=$SW_TEST_DIR/density
mkdir -p "$p/files"
printf 'read me' > "$p/files/readme.txt"
# Enough files that the progress page is seen at work, one file a tick.
for i in $(seq 1 40); do printf '%s' "$i" > "$p/files/f$i.txt"; done
project() {  # NAME BACKGROUND FIRST-LANGUAGE SECOND-LANGUAGE
  cat > "$p/$1.toml" <<TOML
[setup]
name = "Density"
output = "$1.exe"
progress_batching = false
[background]
enabled = $2
title = "Gęstość 2.0"
$3
$4
[[file]]
source = "files/readme.txt"
role = "readme"
[[file]]
source = "files/f*.txt"
TOML
  "$sw" build "$p/$1.toml" --kit "$SW_KIT" --quiet || sw_fail "the project $1 does not build"
}
english='[[language]]
name = "English"
folder = "C:\\Density"
information = "Read this first."'
polish='[[language]]
name = "Polski"
catalogue = "Polski"
folder = "C:\\Density"
information = "Przeczytaj to najpierw."'
# The title is written in the first language's code page; the walk goes in Polish.
project plain false "$polish" "$english"
project screen true "$polish" "$english"

set_density() {
  for key in 'HKCU\Control Panel\Desktop' \
    'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    wine reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
      sw_fail "the density $1 cannot be set"
  done
}
r() { LC_ALL=C.UTF-8 sw_robot attach VorelClass ";" "$@" || sw_fail "robot at $dpi dpi: $*"; }
# The page is laid out as it should be, and pictured.
page() {
  r contains 1000 "$1" ";" layout
  sw_shot "$dpi-$2"
}
fills() {
  local sizes
  sizes=$(r picture 1011 | tr -d '\r')
  read -r _ bw bh _ pw ph <<<"$sizes"
  [ "$bw $bh" = "$pw $ph" ] && [ "$bw" -gt 0 ] ||
    sw_fail "at $dpi dpi the panel picture does not fill its box: $sizes"
  echo "$dpi dpi: $sizes"
}

for dpi in 96 120 144 192; do
  set_density "$dpi"
  rm -rf "$WINEPREFIX/drive_c/Density"
  LC_ALL=C.UTF-8 wine "$p/plain.exe" &
  pid=$!
  page "Witamy w kreatorze instalacji programu Density" welcome
  fills
  r click 1
  page "Przed kontynuowaniem przeczytaj" information
  r click 1
  page "Wybierz język instalacji." language
  r click 1
  page "Program Density zostanie zainstalowany w tym folderze" folder
  r click 1 ";" box "" Yes
  page "Instalator ma już wszystko" ready
  r click 1
  page "Poczekaj, aż program Density" progress
  r enabled 1 yes
  page "Program Density został zainstalowany" finish
  r click 1 ";" layout ";" click 2
  wait "$pid" || sw_fail "the setup at $dpi dpi ended with $?"
done

dpi=144
set_density "$dpi"
rm -rf "$WINEPREFIX/drive_c/Density"
LC_ALL=C.UTF-8 wine "$p/screen.exe" &
pid=$!
page "Witamy w kreatorze instalacji programu Density" background
fills
r click 2 ";" box "" Yes ";" box "" OK ";" click 2
wait "$pid" || sw_fail "the background setup ended with $?"
echo "density: all scenarios passed"
