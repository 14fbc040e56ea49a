#!/usr/bin/env bash
# The complete example of docs/project-file.md builds as it stands, and the setup it
# makes carries every file of every language intact (across its data volumes).
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/p"/{bin,docs,lib,fonts,art,dialogs,keys}  # dist/ the build makes
make_stand_in_kit "$t/kit"

# The first toml block of the document.
awk '/^```toml$/ {on = 1; next} /^```$/ && on {exit} on' "$src/docs/project-file.md" > "$t/p/setup.toml"
[ -s "$t/p/setup.toml" ] || fail "no example in the document"

# The files it names: a library with a version resource for the version check, pictures,
# texts, and enough data to need more than one diskette.
cp "$src/fuzz/corpus/pe_version/small_dll_with_version" "$t/p/bin/tool.exe"
head -c 3000000 /dev/urandom >> "$t/p/bin/tool.exe"
cp "$src/examples/hello/panel.bmp" "$t/p/art/panel.bmp"
cp "$src/examples/hello/panel.bmp" "$t/p/art/tile.bmp"
cp "$src/examples/hello/hello.ico" "$t/p/art/tool.ico"
# A code-signing certificate made here, its key under the password the example names.
export TOOL_SIGNING_PASSWORD=docs-example
openssl req -x509 -newkey rsa:2048 -keyout "$t/key.pem" -out "$t/cert.pem" -days 2 \
  -subj "/CN=Example Tools Ltd" -addext extendedKeyUsage=codeSigning -passout env:TOOL_SIGNING_PASSWORD 2>/dev/null
openssl pkcs12 -export -in "$t/cert.pem" -inkey "$t/key.pem" -passin env:TOOL_SIGNING_PASSWORD \
  -out "$t/p/keys/tool.p12" -passout env:TOOL_SIGNING_PASSWORD
echo "Tool 2.0 has a new editor." > "$t/p/info-en.txt"
echo "readme" > "$t/p/docs/readme-en.txt"
echo "liesmich" > "$t/p/docs/liesmich.txt"
head -c 5000 /dev/urandom > "$t/p/lib/toolext.dll"
head -c 3000 /dev/urandom > "$t/p/fonts/ToolSans.ttf"
if rc=$(command -v i686-w64-mingw32-windres); then
  printf '100 DIALOGEX 0,0,238,172\nSTYLE 0x50000440\nFONT 8, "MS Sans Serif"\nBEGIN\n  EDITTEXT 1004, 0, 22, 182, 13\nEND\n' > "$t/folder.rc"
  "$rc" "$t/folder.rc" -O res -o "$t/p/dialogs/folder.res"
else
  sed -i '/^\[templates\]/,$d' "$t/p/setup.toml"
fi

"$sw" build "$t/p/setup.toml" --kit "$t/kit" --json > "$t/summary.json" || fail "the example does not build"
python3 - "$t/summary.json" <<'PY'
import json, os, sys
j = json.load(open(sys.argv[1]))
outs = j["outputs"]
assert len(outs) >= 3, outs  # the program and at least two volumes
assert outs[1]["path"].endswith("tool-setup.D01"), outs
for o in outs:
    assert os.path.getsize(o["path"]) <= 1457664, o
langs = [(l["name"], l["entries"]) for l in j["languages"]]
assert langs == [("English", 6), ("Deutsch", 6)], langs
PY
# Read back: every file decodes across the volumes, and each language carries its own.
"$sw" inspect --verify "$t/p/dist/tool-setup.exe" > "$t/inspect.txt" || fail "inspect --verify: $(tail -3 "$t/inspect.txt")"
grep -q '^signature: signed by "CN=Example Tools Ltd"' "$t/inspect.txt" || fail "not signed: $(grep signature "$t/inspect.txt")"
grep -q '^identity: version 2.0.1.0, CompanyName "Example Tools Ltd", FileDescription "Tool 2.0 Setup"' "$t/inspect.txt" ||
  fail "identity: $(grep identity "$t/inspect.txt")"
# The version check carries the version resource of tool.exe (made by the Windows tool
# chain's resource compiler: 1.2.3.4, German).
"$sw" inspect --json "$t/p/dist/tool-setup.exe" | python3 -c '
import json, sys
j = json.load(sys.stdin)
tool = [e for e in j["languages"][0]["files"] if e["targetName"] == "tool.exe"][0]
assert tool["version"]["text"] == "1.2.3.4" and tool["version"]["versionLanguage"] == "0x0407", tool
assert "CheckVersion" in tool["entryFlags"]["names"] and "HasFileTimes" in tool["entryFlags"]["names"], tool
' || fail "the version block of tool.exe"
for lang in 0 1; do
  "$sw" extract "$t/p/dist/tool-setup.exe" -o "$t/x$lang" --language $lang > /dev/null
  cmp "$t/x$lang/tool.exe" "$t/p/bin/tool.exe" || fail "tool.exe of language $lang"
done
cmp "$t/x0/readme.txt" "$t/p/docs/readme-en.txt" || fail "English readme"
cmp "$t/x1/liesmich.txt" "$t/p/docs/liesmich.txt" || fail "German readme"
[ ! -e "$t/x0/liesmich.txt" ] && [ ! -e "$t/x1/readme.txt" ] || fail "a readme in the wrong language"
[ -d "$t/x0/data/logs" ] || fail "the folder entry"
echo ok
