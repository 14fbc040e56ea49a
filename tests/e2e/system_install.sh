#!/usr/bin/env bash
# A built setup installs a font, a shared System-folder library and a file with a desktop
# shortcut: the one-file step registers the font under its full name, counts the shared
# file and makes the shortcut. The wizard is left out (w32_system_install_run.exe runs
# the steps), so that only the installation itself is under test.
set -euo pipefail
. "$SW_RIG/lib.sh"
work="$SW_TEST_DIR/project"
mkdir -p "$work"
# A real font from the host, renamed inside so that the system's copy of the host font
# cannot answer for it.
perl -0777 -pe 's/DejaVu/SwTest/g; s/\0D\0e\0J\0a\0V\0u/\0S\0w\0T\0e\0s\0t/g' \
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf >"$work/SWTEST.TTF"
printf 'shared library stand-in\n' >"$work/swshared.dll"
printf 'tool\n' >"$work/tool.exe"
cat >"$work/setup.toml" <<'TOML'
[setup]
name = "System Run"
output = "setup.exe"

[[language]]
name = "English"
code_page = 1252
catalogue = "en"
folder = "C:\\SwInstall"

[[file]]
source = "SWTEST.TTF"
base = "fonts"

[[file]]
source = "swshared.dll"
base = "system"
shared = true

[[file]]
source = "tool.exe"
desktop = { name = "Sw Tool", arguments = "--desk" }
TOML
"$SW_KIT/setwright" build "$work/setup.toml" >"$SW_ARTIFACTS/build.log" 2>&1 || sw_fail "build failed: $(cat "$SW_ARTIFACTS/build.log")"

SW_SETUP_EXE=$(wine winepath -w "$work/setup.exe" 2>/dev/null | tr -d '\r') \
  WINEDEBUG=-all wine "$SW_W32_BIN/w32_system_install_run.exe" >"$SW_ARTIFACTS/run.log" 2>&1 ||
  sw_fail "install run failed: $(tail -n 20 "$SW_ARTIFACTS/run.log")"
grep -q 'SKIPPED' "$SW_ARTIFACTS/run.log" && sw_fail "the install run was skipped"

# The data of a registry value whose name may hold spaces (sw_reg_value takes one word).
reg_data() {
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v n="$2" 'index($0, "    " n "    ") == 1 { s = substr($0, length(n) + 9); sub(/^[A-Z_]+    /, "", s); print s; f = 1 } END { exit !f }'
}
fonts='HKLM\Software\Microsoft\Windows\CurrentVersion\Fonts'
font=$(reg_data "$fonts" 'SwTest Sans Mono (TrueType)') || sw_fail "font not registered"
[ "$font" = SWTEST.TTF ] || sw_fail "font registered as '$font'"
[ -f "$WINEPREFIX/drive_c/windows/Fonts/SWTEST.TTF" ] || sw_fail "font file not in the Fonts folder"

shared='HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs'
count=$(sw_reg_value "$shared" 'C:\windows\system32\swshared.dll') || sw_fail "shared file not counted"
[ "$count" = 0x1 ] || sw_fail "shared count $count"

link="$WINEPREFIX/drive_c/users/Public/Desktop/Sw Tool.lnk"  # all users' (the default)
[ -f "$link" ] || sw_fail "no desktop shortcut"
info=$(lnkinfo "$link")
printf '%s\n' "$info" | grep -q 'Local path[[:space:]]*: C:\\SwInstall\\tool.exe' || sw_fail "shortcut target: $info"
printf '%s\n' "$info" | grep -q 'Command line arguments[[:space:]]*: --desk' || sw_fail "shortcut arguments: $info"
echo "font, shared count and desktop shortcut made by the one-file step"
