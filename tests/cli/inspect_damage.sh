#!/usr/bin/env bash
# A setup built with data volumes reads back through inspect and extract, and every kind
# of damage gets a plain verdict and a non-zero exit: a missing or cut volume, a wrong
# byte in the data, a program file with one byte appended or cut, or cut before its data.
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/p/bin" "$t/p/docs" "$t/p/out"
make_stand_in_kit "$t/kit"
head -c 150000 /dev/urandom > "$t/p/bin/tool.dll"
head -c 100000 /dev/urandom > "$t/p/bin/data.bin"
echo "read me" > "$t/p/docs/readme.txt"
echo "lies mich" > "$t/p/docs/liesmich.txt"
cat > "$t/p/setup.toml" <<'TOML'
[setup]
name = "Tool"
output = "out/SETUP.EXE"
compression = 0
volume_size = 65536
uninstaller = false

[[language]]
name = "English"
catalogue = "en"
folder = "C:\\Tool"

[[language]]
name = "Deutsch"
catalogue = "de"
folder = "C:\\Werkzeug"

[[file]]
source = "docs/readme.txt"
target = "docs\\readme.txt"
languages = ["English"]

[[file]]
source = "docs/liesmich.txt"
target = "docs\\liesmich.txt"
languages = ["Deutsch"]

[[file]]
source = "bin/tool.dll"
target = "bin\\tool.dll"

[[file]]
source = "bin/data.bin"
base = "windows"
TOML
"$sw" build "$t/p/setup.toml" --kit "$t/kit" --quiet || fail "the project does not build"
exe=$t/p/out/SETUP.EXE
[ -f "$t/p/out/SETUP.D01" ] || fail "no data volume written"

"$sw" inspect --verify --json "$exe" > "$t/i.json" || fail "inspect --verify of a sound setup: $(tail -5 "$t/i.json")"
python3 - "$t/i.json" <<'PY'
import json, sys
j = json.load(open(sys.argv[1]))
assert j["verdict"] == "complete", j["verdict"]
assert j["verified"] is True
assert len(j["data"]["volumes"]) >= 2, j["data"]
assert j["languageCount"] == 2
for lang in j["languages"]:
    for e in lang["files"]:
        assert e["verify"] in ("ok", "no data"), e
names = [e["targetName"] for e in j["languages"][1]["files"]]
assert "docs\\liesmich.txt" in names and "docs\\readme.txt" not in names, names
PY

"$sw" extract "$exe" -o "$t/en" > /dev/null || fail "extract, default language"
"$sw" extract "$exe" -o "$t/de" --language 1 > /dev/null || fail "extract, language 1"
cmp "$t/en/docs/readme.txt" "$t/p/docs/readme.txt" || fail "readme"
cmp "$t/en/bin/tool.dll" "$t/p/bin/tool.dll" || fail "tool.dll"
cmp "$t/en/Windows/data.bin" "$t/p/bin/data.bin" || fail "data.bin below Windows"
cmp "$t/de/docs/liesmich.txt" "$t/p/docs/liesmich.txt" || fail "liesmich"
[ ! -e "$t/de/docs/readme.txt" ] || fail "language 1 got language 0's readme"
[ -z "$(find "$t/en" "$t/de" -name '*.part*')" ] || fail "temporary files left"

# Damage, one kind at a time, on copies.
last=$(ls "$t/p/out"/SETUP.D* | sort | tail -1)
damage() {  # name, then a command that damages the copy in $t/d
  rm -rf "$t/d"; cp -r "$t/p/out" "$t/d"
  eval "$2"
  set +e
  "$sw" inspect --verify "$t/d/SETUP.EXE" > "$t/d.txt" 2>&1
  rc=$?
  set -e
  [ $rc -eq 1 ] || fail "$1: inspect exit $rc, not 1: $(cat "$t/d.txt")"
}
damage "missing volume" 'rm "$t/d/$(basename "$last")"'
grep -q "is missing" "$t/d.txt" || fail "missing volume not named: $(grep -m3 failed "$t/d.txt")"
grep -q "^verify: FAILED" "$t/d.txt" || fail "missing volume: no FAILED line"
set +e; "$sw" extract "$t/d/SETUP.EXE" -o "$t/dx" > "$t/dx.txt" 2>&1; rc=$?; set -e
[ $rc -eq 1 ] || fail "extract with a missing volume: exit $rc"
grep -q "failed: data volume" "$t/dx.txt" || fail "extract does not name the missing volume"

damage "volume cut" 'truncate -s -1 "$t/d/$(basename "$last")"'
grep -q "is cut short" "$t/d.txt" || fail "a cut volume is not reported: $(grep -m3 failed "$t/d.txt")"

# The byte is turned into another one (writing a fixed value could leave it as it was).
damage "a wrong data byte" 'python3 -c "import sys; f = open(sys.argv[1], \"r+b\"); f.seek(100); b = f.read(1)[0]; f.seek(100); f.write(bytes([b ^ 0x5A]))" "$t/d/SETUP.D01"'
grep -q "failed: \(checksum\|its packed stream\)" "$t/d.txt" || fail "a changed byte is not found"

damage "one byte appended" 'printf x >> "$t/d/SETUP.EXE"'
grep -q "^verdict: incomplete" "$t/d.txt" || fail "appended byte: $(grep verdict "$t/d.txt")"

damage "one byte cut" 'truncate -s -1 "$t/d/SETUP.EXE"'
grep -q "^verdict: incomplete" "$t/d.txt" || fail "cut byte: $(grep verdict "$t/d.txt")"

damage "cut before the data" 'truncate -s 2200 "$t/d/SETUP.EXE"'
grep -q "^verdict: unreadable" "$t/d.txt" || fail "cut file: $(grep verdict "$t/d.txt")"

set +e; "$sw" inspect "$t/kit/uninstall.exe" > /dev/null 2> "$t/e.txt"; rc=$?; set -e
[ $rc -eq 2 ] || fail "a file without an archive: exit $rc"
grep -q "not a setup program" "$t/e.txt" || fail "no plain error for a file without an archive"
echo ok
