#!/usr/bin/env bash
# A setup built with the kit loads its archive under Wine: the main window carries text
# (6, 0). The same setup with one byte appended, or one byte cut, shows text (6, 31) and
# ends with -1; with an empty (6, 31) it ends at once, without a box.
set -euo pipefail
. "$SW_RIG/lib.sh"
t=$SW_TEST_DIR
mkdir -p "$t/p/out"
echo "hello" > "$t/p/hello.txt"
cat > "$t/p/setup.toml" <<'TOML'
[setup]
name = "Load Test"
output = "out/SETUP.EXE"

[[language]]
name = "English"
catalogue = "en"
folder = "C:\\LoadTest"
texts."6.0" = "Load Test Setup"
texts."6.31" = "The archive is damaged."

[[file]]
source = "hello.txt"
TOML
"$SW_KIT/setwright" build "$t/p/setup.toml" --kit "$SW_KIT" --quiet || sw_fail "build"
"$SW_KIT/setwright" inspect --verify "$t/p/out/SETUP.EXE" > "$SW_ARTIFACTS/inspect.txt" || sw_fail "inspect --verify"
win() { wine winepath -w "$1" 2>/dev/null; }

for damage in append cut; do
  cp "$t/p/out/SETUP.EXE" "$t/$damage.exe"
  if [ $damage = append ]; then printf x >> "$t/$damage.exe"; else truncate -s -1 "$t/$damage.exe"; fi
  sw_robot start "$(win "$t/$damage.exe")" ";" box "The archive is damaged." OK ";" exit -1 ||
    sw_fail "$damage: no notice, or another exit code"
  echo "ok $damage"
done

sed -i 's/^texts."6.31" = .*/texts."6.31" = ""/' "$t/p/setup.toml"
"$SW_KIT/setwright" build "$t/p/setup.toml" --kit "$SW_KIT" --quiet -o "$t/quiet.exe" || sw_fail "build quiet"
printf x >> "$t/quiet.exe"
sw_robot start "$(win "$t/quiet.exe")" ";" exit -1 || sw_fail "empty notice: the setup did not end at once"
echo "ok quiet"

sw_robot start "$(win "$t/p/out/SETUP.EXE")" ";" attach VorelClass ";" title "Load Test Setup - Welcome" ||
  sw_fail "the sound setup shows no main window with its caption"
sw_shot loaded
echo "ok loaded"
