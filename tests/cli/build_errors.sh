#!/usr/bin/env bash
# The build command's contract for scripts: exit status, the error's place in the
# project file, --quiet, --json, and no output left behind by a failed build.
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
make_stand_in_kit "$t/kit"

cat > "$t/p.toml" <<'TOML'
[setup]
name = "Tool"

[[language]]
name = "English"

[[file]]
source = "missing.txt"
TOML
status=0
out=$("$sw" build "$t/p.toml" --kit "$t/kit" 2>"$t/err") || status=$?
[ "$status" = 1 ] || fail "exit status $status for a missing source"
[ -z "$out" ] || fail "output on stdout: $out"
grep -q "p.toml:8:10: the file 'missing.txt' does not exist" "$t/err" || fail "message: $(cat "$t/err")"
json=$("$sw" build "$t/p.toml" --kit "$t/kit" --json 2>/dev/null) && fail "--json build succeeded"
echo "$json" | python3 -c 'import json,sys; j=json.load(sys.stdin); assert j["ok"] is False and "p.toml:8:10" in j["error"], j'
[ ! -e "$t/p.exe" ] || fail "a failed build left p.exe"

echo "hello" > "$t/missing.txt"
out=$("$sw" build "$t/p.toml" --kit "$t/kit" --quiet 2>&1)
[ -z "$out" ] || fail "--quiet printed: $out"
[ -s "$t/p.exe" ] || fail "no p.exe"
"$sw" build "$t/p.toml" --kit "$t/kit" --json -o "$t/other.exe" | python3 -c '
import json, os, sys
j = json.load(sys.stdin)
assert j["ok"] and j["files"] == 1 and j["languages"][0]["entries"] == 2, j
out = j["outputs"][0]
assert out["path"].endswith("other.exe") and os.path.getsize(out["path"]) == out["size"], out
assert j["chunks"][-1] == "DataBlock", j["chunks"]
'
ls "$t" | grep -q part && fail "temporary files left: $(ls "$t")"
# Chunks the setup program would refuse to load (more than 64 MiB of them) are refused
# here, at the picture that takes the most.
python3 - "$t/huge.bmp" <<'PY'
import struct, sys
w = h = 4736  # 24 bits: 67 MB of pixels
size = 54 + w * 3 * h
with open(sys.argv[1], "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", size, 0, 0, 54))
    f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, 0, 0, 0, 0, 0))
    f.truncate(size)
PY
cat > "$t/huge.toml" <<'TOML'
[setup]
name = "Tool"
compression = 0

[background]
bitmap = "huge.bmp"

[[language]]
name = "English"

[[file]]
source = "missing.txt"
TOML
status=0
"$sw" build "$t/huge.toml" --kit "$t/kit" 2>"$t/err" || status=$?
[ "$status" = 1 ] || fail "exit status $status for 67 MB of chunks"
grep -q "huge.toml:6:10: .* take 65 MiB unpacked, the background picture 65 MiB .*at most 64 MiB" "$t/err" ||
  fail "message: $(cat "$t/err")"
[ ! -e "$t/huge.exe" ] || fail "a refused build left huge.exe"
# Warnings: on standard error and in the JSON summary; with --warnings-as-errors the
# build fails and writes nothing.
printf '[setup]\nname = "Tool"\n[[language]]\nname = "English"\n' > "$t/empty.toml"
"$sw" build "$t/empty.toml" --kit "$t/kit" 2>"$t/err" >/dev/null || fail "a warning failed the build"
grep -q "^setwright: warning: .*empty.toml: the project installs no files" "$t/err" || fail "warning: $(cat "$t/err")"
"$sw" build "$t/empty.toml" --kit "$t/kit" --json 2>/dev/null | python3 -c '
import json, sys
j = json.load(sys.stdin)
assert j["ok"] and len(j["warnings"]) == 1 and "installs no files" in j["warnings"][0]["message"], j
'
rm "$t/empty.exe"
status=0
"$sw" build "$t/empty.toml" --kit "$t/kit" --warnings-as-errors --json 2>"$t/err" >"$t/out.json" || status=$?
[ "$status" = 1 ] || fail "exit status $status with --warnings-as-errors"
[ ! -e "$t/empty.exe" ] || fail "--warnings-as-errors wrote the setup"
python3 -c '
import json, sys
j = json.load(open(sys.argv[1]))
assert not j["ok"] and "treated as an error" in j["error"] and len(j["warnings"]) == 1, j
' "$t/out.json"
# A built setup is no kit: its stub size no longer matches its length.
mkdir "$t/kit2"
cp "$t/p.exe" "$t/kit2/setup.exe"
cp "$t/kit/uninstall.exe" "$t/kit2/"
status=0
"$sw" build "$t/p.toml" --kit "$t/kit2" -o "$t/x.exe" 2>"$t/err" || status=$?
[ "$status" = 1 ] && grep -q "not the program as built" "$t/err" || fail "built setup as kit: $(cat "$t/err")"
# Without a kit beside it and without --kit, the error names the missing program.
cp "$sw" "$t/alone"
status=0
"$t/alone" build "$t/p.toml" 2>"$t/err" || status=$?
[ "$status" = 1 ] && grep -q "setup.exe beside itself" "$t/err" || fail "kit message: $(cat "$t/err")"
echo ok
