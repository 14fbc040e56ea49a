#!/usr/bin/env bash
# The example project builds, reads back complete, and each language (taken by number and
# by name) installs its own readme beside the shared files; on one thread it builds the
# same bytes.
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
make_stand_in_kit "$t/kit"

"$sw" build "$src/examples/hello/setup.toml" --kit "$t/kit" -o "$t/hello.exe" --quiet
mkdir "$t/one"
"$sw" build "$src/examples/hello/setup.toml" --kit "$t/kit" -o "$t/one/hello.exe" --quiet --jobs 1
cmp "$t/hello.exe" "$t/one/hello.exe" || fail "one thread built other bytes"
"$sw" inspect --verify "$t/hello.exe" > "$t/inspect.txt" || fail "inspect: $(tail -3 "$t/inspect.txt")"
grep -q '^verdict: complete' "$t/inspect.txt" || fail "not complete"
grep -q 'setup flags: 0x00000001' "$t/inspect.txt" || fail "background mode not set"
grep -q 'web address\|https://example.org/hello' "$t/hello.exe" || fail "no web address in the image"
"$sw" extract "$t/hello.exe" -o "$t/en" --language 0 > /dev/null
"$sw" extract "$t/hello.exe" -o "$t/de" --language Deutsch > /dev/null
cmp "$t/en/readme.txt" "$src/examples/hello/readme.txt" || fail "English readme"
cmp "$t/de/liesmich.txt" "$src/examples/hello/liesmich.txt" || fail "German readme"
cmp "$t/en/hello.txt" "$src/examples/hello/hello.txt" || fail "hello.txt"
cmp "$t/de/hello.txt" "$src/examples/hello/hello.txt" || fail "hello.txt (German)"
echo ok
