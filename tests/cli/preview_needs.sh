#!/usr/bin/env bash
# setwright preview without Wine or Xvfb on the PATH says in one line what to install, and
# without the walker in the kit which kit is incomplete; neither makes an output folder.
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$(realpath "$1")
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
make_stand_in_kit "$t/kit"
src=$(cd "$(dirname "$0")/../.." && pwd)

status=0
"$sw" preview "$src/examples/hello/setup.toml" -o "$t/out" --kit "$t/kit" > "$t/nokit.txt" 2>&1 || status=$?
[ "$status" = 1 ] || fail "a kit without the walker: exit $status"
grep -q "holds no walker.exe: the kit is incomplete" "$t/nokit.txt" || fail "$(cat "$t/nokit.txt")"

: > "$t/kit/walker.exe"
mkdir "$t/bin"
for tool in wine wineserver wineboot Xvfb; do
  [ "$tool" = Xvfb ] && continue
  printf '#!/bin/sh\necho wine-8.0\n' > "$t/bin/$tool" && chmod +x "$t/bin/$tool"
done
for path in "/nonexistent" "$t/bin"; do
  status=0
  env PATH="$path" "$sw" preview "$src/examples/hello/setup.toml" -o "$t/out" --kit "$t/kit" \
    > "$t/missing.txt" 2>&1 || status=$?
  [ "$status" = 1 ] || fail "PATH=$path: exit $status"
  [ "$(wc -l < "$t/missing.txt")" = 1 ] || fail "PATH=$path: more than one line: $(cat "$t/missing.txt")"
  grep -q "preview needs .*Xvfb (Debian: xvfb).*install" "$t/missing.txt" || fail "$(cat "$t/missing.txt")"
done
grep -q "Wine" "$t/missing.txt" && fail "Wine is there, yet named: $(cat "$t/missing.txt")"
[ ! -e "$t/out" ] || fail "an output folder was made"
echo ok
