#!/usr/bin/env bash
# `setwright init` as the docs' "start from nothing" goes: the commands of that section
# run as they stand in a fresh folder (setwright on the PATH with its kit beside it) make
# a project that builds without a warning; then the choices init makes and its errors.
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
make_stand_in_kit "$t/bin"
cp "$sw" "$t/bin/setwright"
export PATH="$t/bin:$PATH"

mkdir -p "$t/tool/files/lib" "$t/tool/files/data/maps" "$t/tool/files/.git"
echo exe > "$t/tool/files/tool.exe"
echo "read me" > "$t/tool/files/readme.txt"
echo dll > "$t/tool/files/lib/engine.dll"
echo map > "$t/tool/files/data/maps/one.map"
echo git > "$t/tool/files/.git/config"
# The section's commands, from the folder that holds the product's folder.
commands=$(awk '/^## Start from nothing/ {on = 1} on && /^```$/ {n++; next} on && n == 1' \
  "$src/docs/project-file.md" | sed 's/ *#.*//')
[ -n "$commands" ] || fail "no commands in the docs' section"
(cd "$t" && eval "$commands") > "$t/out" 2> "$t/err" || fail "the docs' commands: $(cat "$t/err")"
[ ! -s "$t/err" ] || fail "warnings or notes: $(cat "$t/err")"
grep -q "wrote setup.toml (4 files of files/; the program to run: files/tool.exe; the readme: files/readme.txt)" "$t/out" ||
  fail "init said: $(cat "$t/out")"
[ -s "$t/tool/setup.exe" ] || fail "no setup.exe"
p=$t/tool/setup.toml
grep -qx 'name = "Tool" *# .*' "$p" || fail "product name: $(grep '^name' "$p")"
grep -qx 'source = "files/\*\*"' "$p" || fail "no pattern"
grep -qx 'exclude = \["files/tool.exe", "files/readme.txt"\]' "$p" || fail "exclude: $(grep exclude "$p")"
grep -qx 'start_menu = { group = "Tool", name = "Tool" }' "$p" || fail "no shortcut"
targets=$(setwright inspect "$t/tool/setup.exe" | grep -o '"[^"]*"' | tr -d '"' | sort | tr '\n' ' ')
for want in 'tool.exe' 'readme.txt' 'lib\engine.dll' 'data\maps\one.map'; do
  [[ " $targets" == *" $want "* ]] || fail "$want not in the setup: $targets"
done
[[ "$targets" != *config* ]] || fail "the hidden folder was packed"

# Again: the project file is kept unless --force.
status=0
(cd "$t/tool" && setwright init files) 2> "$t/err" || status=$?
[ "$status" = 1 ] && grep -q "setup.toml exists already; name another project file with -o, or replace it with --force" "$t/err" ||
  fail "second init: $status $(cat "$t/err")"
(cd "$t/tool" && setwright init files --force --language Deutsch --name "Werkzeug 2" -o de.toml) > /dev/null
grep -qx 'catalogue = "de" *# .*' "$t/tool/de.toml" && grep -q '^folder = "#Program Files#\\\\Werkzeug 2"' "$t/tool/de.toml" ||
  fail "language and name: $(cat "$t/tool/de.toml")"

# Names the setup cannot take are left out, with a note; the rest still builds.
mkdir "$t/odd"
echo a > "$t/odd/a.txt"
echo b > "$t/odd/b|c.txt"
echo c > "$t/odd/A.TXT"
(cd "$t/odd" && setwright init && setwright build setup.toml --warnings-as-errors) > /dev/null 2> "$t/err" ||
  fail "init of odd names: $(cat "$t/err")"
grep -q "note: left out ./b|c.txt: its name holds a character that Windows does not allow" "$t/err" &&
  grep -q "note: left out ./a.txt: its name differs from another file's name only in the case" "$t/err" ||
  fail "notes: $(cat "$t/err")"

# Errors: nothing to install, an unknown language, a name the code page lacks.
mkdir "$t/empty" "$t/empty/.hidden" "$t/Ωmega"
touch "$t/empty/.hidden/x" "$t/Ωmega/x"
check() {
  local dir=$1 expect=$2
  shift 2
  status=0
  (cd "$dir" && setwright init "$@") 2> "$t/err" || status=$?
  [ "$status" = 1 ] && grep -qF "$expect" "$t/err" || fail "init $*: $status $(cat "$t/err")"
  [ ! -e "$dir/setup.toml" ] || fail "init $* wrote setup.toml"
}
check "$t/empty" "this folder holds no files to install (names beginning with '.' are left out)"
check "$t/Ωmega" "there is no built-in catalogue 'xx'" --language xx
check "$t/Ωmega" "the product name 'Ωmega' cannot be written in code page 1252: character 'Ω' (U+03A9)"
check "$t" "nowhere is not a folder" nowhere
check "$t/Ωmega" "holds a control character" --name $'Tool\n2'

# A folder name holding line breaks stays a name: escaped in the comments and values
# init writes, it adds no line to the project (here: a [[registry]] Run entry).
evil=$'pay\n[[registry]]\nkey = "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run"\nvalue = "planted.exe"\n#'
mkdir -p "$t/ctl/$evil"
echo a > "$t/ctl/$evil/a.txt"
(cd "$t/ctl" && setwright init "$evil" --name Tool && setwright build setup.toml --warnings-as-errors) \
  > "$t/out" 2> "$t/err" || fail "init of a folder with line breaks: $(cat "$t/err")"
grep -q '^value = "planted' "$t/out" && fail "the message shows the name's lines raw: $(cat "$t/out")"
grep -Eq '^(key|value) = ' "$t/ctl/setup.toml" && fail "the folder's name added keys: $(cat "$t/ctl/setup.toml")"
grep -q '^\[\[registry\]\]' "$t/ctl/setup.toml" && fail "the folder's name added an entry: $(cat "$t/ctl/setup.toml")"
setwright inspect "$t/ctl/setup.exe" > "$t/inspect"
grep -q "^  registryEntries: absent" "$t/inspect" || fail "registry entries: $(grep -A3 registryEntries "$t/inspect")"
grep -q 'a.txt"$' "$t/inspect" || fail "a.txt not in the setup"

# A folder with a 64-bit program: a setup for 64-bit Windows, which builds without the
# warning a 32-bit one would give; without one, the key stays a comment.
mkdir -p "$t/x64"
python3 - "$t/x64/tool.exe" <<'PY'
import struct, sys
image = bytearray(512)
image[0:2] = b'MZ'
struct.pack_into('<I', image, 0x3C, 0x40)
struct.pack_into('<4sHH', image, 0x40, b'PE\0\0', 0x8664, 0)  # machine x64
open(sys.argv[1], 'wb').write(image)
PY
echo data > "$t/x64/data.bin"
(cd "$t/x64" && setwright init && setwright build setup.toml --warnings-as-errors) > /dev/null 2> "$t/err" ||
  fail "init of a 64-bit program: $(cat "$t/err")"
grep -qx 'architecture = "x64" *# .*' "$t/x64/setup.toml" || fail "no architecture: $(cat "$t/x64/setup.toml")"
grep -qx '# architecture = "x64" *# .*' "$p" || fail "no architecture comment: $(grep architecture "$p")"
echo ok
