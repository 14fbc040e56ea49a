#!/usr/bin/env bash
# The shortcuts that w32_system_shortcuts.exe makes on the real shell, read back from
# their .lnk files with lnkinfo: target, working folder, arguments and icon.
set -euo pipefail
. "$SW_RIG/lib.sh"
wine "$SW_W32_BIN/w32_system_shortcuts.exe" >"$SW_ARTIFACTS/w32_system_shortcuts.log" 2>&1 ||
  sw_fail "w32_system_shortcuts.exe failed (see its log)"

user="$WINEPREFIX/drive_c/users/$(id -un)"
menu="$user/AppData/Roaming/Microsoft/Windows/Start Menu"
# link | target | working folder | arguments ("-": none) | icon index | icon location ("-": none)
checks=(
  "$menu/Programs/Tools/Extras/Alpha.lnk|C:\\SwApps\\Tool\\bin\\alpha.exe|C:\\SwApps\\Tool\\bin|-x --y|2|C:\\SwApps\\Tool\\bin\\alpha.exe"
  "$menu/Programs/StartUp/Gamma.lnk|C:\\SwApps\\Tool\\gamma.exe|C:\\SwApps\\Tool|-|0|-"
  "$menu/Programs/Tools/Delta.lnk|C:\\SwApps\\Tool\\delta.exe|C:\\SwApps\\Tool|-|0|-"
  "$menu/Programs/Read Me.lnk|C:\\SwApps\\Tool\\readme.txt|C:\\SwApps\\Tool|-|0|-"
  "$menu/Gamma Top.lnk|C:\\SwApps\\Tool\\gamma.exe|C:\\SwApps\\Tool|/q|0|-"
  "$user/Desktop/Gamma Desk.lnk|C:\\SwApps\\Tool\\gamma.exe|C:\\SwApps\\Tool|--from-desktop|0|-"
)

field() { # the value of one "Name : value" line of lnkinfo's output, or "-"
  local v
  v=$(printf '%s\n' "$info" | sed -n "s/^[[:space:]]*$1[[:space:]]*: //p" | head -n1)
  printf '%s' "${v:--}"
}

for c in "${checks[@]}"; do
  IFS='|' read -r link target folder args icon location <<<"$c"
  [ -f "$link" ] || sw_fail "no shortcut $link"
  info=$(lnkinfo "$link")
  got="$(field 'Local path')|$(field 'Working directory')|$(field 'Command line arguments')|$(field 'Icon index')|$(field 'Icon location')"
  want="$target|$folder|$args|$icon|$location"
  [ "$got" = "$want" ] || sw_fail "$(basename "$link"): got '$got', want '$want'"
  echo "ok $(basename "$link")"
done
# "Tools\" is the same group as "Tools": no folder with a trailing separator or empty name.
[ "$(find "$menu/Programs/Tools" -maxdepth 1 -name '*.lnk' | wc -l)" = 1 ] || sw_fail "Tools holds other links"
