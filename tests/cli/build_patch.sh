#!/usr/bin/env bash
# Files stored as patches: a newer build of a real DLL patched from the older one, in the
# same and in another language, verified and extracted through the rebuild; a patch not
# smaller than the file is stored whole; and the errors for a base that cannot serve.
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
make_stand_in_kit "$t/kit"
old=/usr/lib/gcc/i686-w64-mingw32/12-posix/libobjc-4.dll
new=/usr/lib/gcc/i686-w64-mingw32/12-win32/libobjc-4.dll
[ -r "$old" ] && [ -r "$new" ] || { echo "skip: the cross compiler's libraries are not installed"; exit 0; }
cp "$old" "$t/old.dll"
cp "$new" "$t/new.dll"
head -c 3000 /dev/urandom > "$t/noise.bin"
head -c 3000 /dev/urandom > "$t/other.bin"

cat > "$t/p.toml" <<'TOML'
[setup]
name = "Tool"

[[language]]
name = "English"

[[language]]
name = "Deutsch"

[[file]]
source = "old.dll"
target = "lib\\objc.dll"
languages = ["English"]

[[file]]
source = "new.dll"
target = "lib\\objc2.dll"
patch_from = "lib/objc.dll"

[[file]]
source = "other.bin"
patch_from = "noise.bin"

[[file]]
source = "noise.bin"
TOML
"$sw" build "$t/p.toml" --kit "$t/kit" -o "$t/p.exe" --quiet
"$sw" inspect --verify "$t/p.exe" > "$t/inspect.txt" || fail "inspect: $(tail -5 "$t/inspect.txt")"
grep -q '^verdict: complete' "$t/inspect.txt" || fail "not complete: $(cat "$t/inspect.txt")"
[ "$(grep -c 'IsPatch' "$t/inspect.txt")" = 2 ] || fail "not one patch entry per language: $(cat "$t/inspect.txt")"
# Random bytes make no patch smaller than themselves: stored whole.
size=$(stat -c %s "$t/p.exe")
[ "$size" -lt $(( $(stat -c %s "$new") / 2 )) ] || fail "the setup ($size bytes) holds the new DLL whole"
for l in 0 1; do
  "$sw" extract "$t/p.exe" -o "$t/x$l" --language $l > /dev/null
  cmp "$t/x$l/lib/objc2.dll" "$new" || fail "language $l: the rebuilt DLL differs"
  cmp "$t/x$l/other.bin" "$t/other.bin" || fail "language $l: other.bin"
done
cmp "$t/x0/lib/objc.dll" "$old" || fail "the base DLL"

expect_error() {  # expect_error PATTERN: the build fails with a message matching it
  local status=0
  "$sw" build "$t/bad.toml" --kit "$t/kit" -o "$t/bad.exe" 2>"$t/err" || status=$?
  [ "$status" = 1 ] || fail "exit status $status for: $1"
  grep -q "$1" "$t/err" || fail "message: $(cat "$t/err")"
  [ ! -e "$t/bad.exe" ] || fail "a failed build left its output"
}
base='[setup]
name = "Tool"
[[language]]
name = "English"
[[file]]
source = "old.dll"
'
printf '%s[[file]]\nsource = "new.dll"\npatch_from = "missing.dll"\n' "$base" > "$t/bad.toml"
expect_error "bad.toml:9:14: patch_from 'missing.dll' names no file of the project"
printf '%s[[file]]\nsource = "new.dll"\npatch_from = "new.dll"\n' "$base" > "$t/bad.toml"
expect_error "names this file itself"
printf '%s[[file]]\nkind = "folder"\ntarget = "data"\n[[file]]\nsource = "new.dll"\npatch_from = "data"\n' "$base" > "$t/bad.toml"
expect_error "names a folder or a file beside the setup program"
printf '%s[[file]]\nsource = "new.dll"\npatch_from = "old.dll"\n[[file]]\nsource = "noise.bin"\npatch_from = "new.dll"\n' "$base" > "$t/bad.toml"
expect_error "bad.toml:12:14: .*itself stored as a patch (.*bad.toml:9:14)"
printf '%s[[file]]\nkind = "folder"\ntarget = "data"\npatch_from = "old.dll"\n' "$base" > "$t/bad.toml"
expect_error "only a file that is installed can be stored as a patch"
# Across data volumes the setup reads only forward: a patch whose base data lies in an
# earlier volume than the data read before it is refused; in reading order it builds.
head -c 400000 /dev/urandom > "$t/big.bin"
printf '[setup]\nname = "Tool"\nvolume_size = "100KB"\n[[language]]\nname = "English"\n[[file]]\nsource = "old.dll"\n[[file]]\nsource = "big.bin"\n[[file]]\nsource = "new.dll"\npatch_from = "old.dll"\n' > "$t/bad.toml"
expect_error "bad.toml:12:14: .*the setup reads the data only forward"
printf '[setup]\nname = "Tool"\nvolume_size = "500KB"\n[[language]]\nname = "English"\n[[file]]\nsource = "old.dll"\n[[file]]\nsource = "new.dll"\npatch_from = "old.dll"\n[[file]]\nsource = "big.bin"\n' > "$t/vol.toml"
"$sw" build "$t/vol.toml" --kit "$t/kit" -o "$t/vol.exe" --quiet
"$sw" extract "$t/vol.exe" -o "$t/v" > /dev/null
[ -e "$t/vol.D01" ] || fail "no data volume"
cmp "$t/v/new.dll" "$new" || fail "the patched DLL across volumes"
echo ok
