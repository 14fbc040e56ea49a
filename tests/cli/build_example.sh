#!/usr/bin/env bash
# The example project builds, reads back complete, and each language installs its own
# readme beside the shared files.
set -euo pipefail
sw=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir "$t/kit"
# A stand-in program image of 2140 bytes whose stub size field says so.
{ printf 'MZ'; head -c 1000 /dev/zero; printf 'wwgT)H\x5c\x08\0\0'; head -c 1128 /dev/zero; } > "$t/kit/setup.exe"
head -c 600 /dev/zero > "$t/kit/uninstall.exe"

"$sw" build "$src/examples/hello/setup.toml" --kit "$t/kit" -o "$t/hello.exe" --quiet
"$sw" inspect --verify "$t/hello.exe" > "$t/inspect.txt" || fail "inspect: $(tail -3 "$t/inspect.txt")"
grep -q '^verdict: complete' "$t/inspect.txt" || fail "not complete"
grep -q 'setup flags: 0x00000001' "$t/inspect.txt" || fail "background mode not set"
grep -q 'web address\|https://example.org/hello' "$t/hello.exe" || fail "no web address in the image"
"$sw" extract "$t/hello.exe" -o "$t/en" --language 0 > /dev/null
"$sw" extract "$t/hello.exe" -o "$t/de" --language 1 > /dev/null
cmp "$t/en/readme.txt" "$src/examples/hello/readme.txt" || fail "English readme"
cmp "$t/de/liesmich.txt" "$src/examples/hello/liesmich.txt" || fail "German readme"
cmp "$t/en/hello.txt" "$src/examples/hello/hello.txt" || fail "hello.txt"
cmp "$t/de/hello.txt" "$src/examples/hello/hello.txt" || fail "hello.txt (German)"
echo ok
