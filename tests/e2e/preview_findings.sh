#!/usr/bin/env bash
# setwright preview finds what a person looking at the pictures would miss: a text too
# long for its control, an access key used twice on a page and a panel picture larger than
# its box are listed on the terminal,
# in --json and under the contact sheet, and --strict makes them an error. Only the
# languages asked for are walked, and --dpi walks at another density (the wizard grows; a
# picture larger than its box keeps its pixels). A built setup (.exe) is taken as it is. A setup with data
# volumes is walked as from a disk that lacks them: its disk prompt is pictured, and the
# installation goes on once the volumes are there.
set -euo pipefail
. "$SW_RIG/lib.sh"
sw=$SW_KIT/setwright
p=$SW_TEST_DIR/long
mkdir -p "$p"
printf 'app' > "$p/app.txt"
# A 220 x 420 picture of 24 bits: larger than the panel's box at 96 dpi.
python3 - "$p/big.bmp" <<'PY'
import struct, sys
w, h = 220, 420
row = bytes([0x80, 0x40, 0x20]) * w + b"\0" * ((4 - w * 3 % 4) % 4)
pixels = row * h
head = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(head + info + pixels)
PY
long="This folder page text goes on and on, far longer than the four lines its control was made for, so that anyone reading the page would see it stop in the middle of a sentence that never ends and never quite says where the files are going to be put on this computer."
cat > "$p/setup.toml" <<TOML
[setup]
name = "Long"
output = "long.exe"
panel_bitmap = "big.bmp"

[[language]]
name = "English"
catalogue = "en"
folder = "C:\\\\Long"
texts = { "2.2" = "$long", "7.3" = "&Begin" }

[[language]]
name = "Français"
catalogue = "fr"
folder = "C:\\\\Long"

[[file]]
source = "app.txt"
TOML

out=$SW_TEST_DIR/out
"$sw" preview "$p/setup.toml" -o "$out" --kit "$SW_KIT" --language English \
  > "$SW_TEST_DIR/plain.log" 2>&1 || { cat "$SW_TEST_DIR/plain.log" >&2; sw_fail "preview without --strict failed"; }
cat "$SW_TEST_DIR/plain.log"
grep -q "the folder page in English: text 2.2 (FolderLine2) is cut off" "$SW_TEST_DIR/plain.log" ||
  sw_fail "the long text is not reported"
grep -q "the ready page in English: the access key Alt+B is used 2 times: \"< &Back\" (text 7.0 (ButtonBack)), \"&Begin\" (text 7.3 (ButtonInstall))" "$SW_TEST_DIR/plain.log" ||
  sw_fail "the access key used twice is not reported"
grep -c "access key" "$SW_TEST_DIR/plain.log" | grep -qx 1 || sw_fail "access keys reported on other pages too"
grep -q "the panel picture (panel_bitmap) is 220 x 420 pixels, larger than its box" "$SW_TEST_DIR/plain.log" ||
  sw_fail "the large picture is not reported"
grep -q "is cut off" "$out/index.html" && grep -q "larger than its box" "$out/index.html" ||
  sw_fail "the sheet does not list the findings"
ls "$out" | grep -q 'fran' && sw_fail "a language that was not asked for was walked"
[ -s "$out/folder.0-english.png" ] || sw_fail "no folder page picture"
# Plain mode: the picture is the main window, caption and all.
size() { python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print(*struct.unpack('>II', d[16:24]))" "$1"; }
read -r w96 h96 <<<"$(size "$out/folder.0-english.png")"

# Again into the same folder: the earlier pictures go, a file of the user's stays.
cp "$p/big.bmp" "$out/logo.png"
status=0
"$sw" preview "$p/setup.toml" -o "$out" --kit "$SW_KIT" --language English --strict --json \
  > "$SW_TEST_DIR/strict.json" 2> "$SW_TEST_DIR/strict.log" || status=$?
[ "$status" = 1 ] || sw_fail "--strict with findings ended with $status, not 1"
python3 - "$SW_TEST_DIR/strict.json" <<'PY' || sw_fail "the JSON summary does not hold the findings"
import json, sys
j = json.load(open(sys.argv[1]))
kinds = sorted({f["kind"] for f in j["findings"]})
assert j["ok"] is False and kinds == ["access-key", "cut-off", "picture"], j
assert any(p["row"] == "folder" and p["width"] > 0 for p in j["pictures"]), j["pictures"]
PY

cmp -s "$p/big.bmp" "$out/logo.png" || sw_fail "the user's own file in the output folder went"
# A folder whose index.html no preview wrote is refused, and left as it is.
mkdir -p "$SW_TEST_DIR/mine"
echo "my page" > "$SW_TEST_DIR/mine/index.html"
"$sw" preview "$p/setup.toml" -o "$SW_TEST_DIR/mine" --kit "$SW_KIT" --language 0 \
  > "$SW_TEST_DIR/mine.log" 2>&1 && sw_fail "a folder with another index.html was taken"
grep -q "was not written by a preview" "$SW_TEST_DIR/mine.log" || sw_fail "$(cat "$SW_TEST_DIR/mine.log")"
[ "$(cat "$SW_TEST_DIR/mine/index.html")" = "my page" ] && [ "$(ls -A "$SW_TEST_DIR/mine")" = "index.html" ] ||
  sw_fail "the refused folder was changed: $(ls -A "$SW_TEST_DIR/mine")"

# At 144 dpi the wizard is half as large again; the long text is still cut off.
"$sw" preview "$p/setup.toml" -o "$SW_TEST_DIR/dpi" --kit "$SW_KIT" --language 0 --dpi 144 \
  > "$SW_TEST_DIR/dpi.log" 2>&1 || { cat "$SW_TEST_DIR/dpi.log" >&2; sw_fail "preview at 144 dpi failed"; }
cat "$SW_TEST_DIR/dpi.log"
read -r w144 h144 <<<"$(size "$SW_TEST_DIR/dpi/folder.0-english.png")"
[ $((w144 * 10)) -gt $((w96 * 13)) ] && [ $((h144 * 10)) -gt $((h96 * 13)) ] ||
  sw_fail "at 144 dpi the wizard is ${w144}x$h144, at 96 dpi ${w96}x$h96"
grep -q "is cut off" "$SW_TEST_DIR/dpi.log" || sw_fail "at 144 dpi the long text is not reported"

# A built setup, taken as it is, in its other language: the same checks apply.
"$sw" build "$p/setup.toml" -o "$SW_TEST_DIR/built/long.exe" --kit "$SW_KIT" --quiet
"$sw" preview "$SW_TEST_DIR/built/long.exe" -o "$SW_TEST_DIR/built-out" --kit "$SW_KIT" --language Français \
  > "$SW_TEST_DIR/built.log" 2>&1 || { cat "$SW_TEST_DIR/built.log" >&2; sw_fail "preview of a built setup failed"; }
[ -s "$SW_TEST_DIR/built-out/folder.1-fran-ais.png" ] || sw_fail "no picture of the built setup: $(ls "$SW_TEST_DIR/built-out")"
grep -q "larger than its box" "$SW_TEST_DIR/built.log" || sw_fail "the built setup's picture is not reported"
[ "$(ls "$SW_TEST_DIR/built")" = "long.exe" ] || sw_fail "the preview left files beside the built setup"
# Data volumes: the prompt for the next disk, then the installation to its end.
v=$SW_TEST_DIR/volumes
mkdir -p "$v"
head -c 300000 /dev/urandom > "$v/a.bin"
head -c 300000 /dev/urandom > "$v/b.bin"
cat > "$v/setup.toml" <<'TOML'
[setup]
name = "Volumes"
output = "vol.exe"
volume_size = "200KB"
[[language]]
name = "English"
folder = "C:\\Vol"
[[file]]
source = "a.bin"
[[file]]
source = "b.bin"
TOML
"$sw" preview "$v/setup.toml" -o "$v/out" --kit "$SW_KIT" --json > "$v/preview.json" 2> "$v/preview.log" ||
  { cat "$v/preview.log" >&2; sw_fail "preview of a setup with volumes failed"; }
python3 - "$v/preview.json" <<'PY' || sw_fail "the walk of a setup with volumes: $(cat "$v/preview.json")"
import json, sys
j = json.load(open(sys.argv[1]))
rows = {p["row"] for p in j["pictures"]}
assert {"box-6.28", "progress", "finish", "closing"} <= rows and j["ok"] and not j["errors"], rows
PY
echo "preview_findings: all checks passed"
