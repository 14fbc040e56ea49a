#!/usr/bin/env bash
# setwright --version names the program and the version the project declares, and so do
# the Debian package and the manual page.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
want=$(sed -nE 's/^project\(Setwright VERSION ([0-9.]+).*/\1/p' "$src/CMakeLists.txt")
[ -n "$want" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
out=$("$1" --version)
[ "$out" = "setwright $want" ] || { echo "unexpected: '$out', the project is at $want" >&2; exit 1; }
# The package and the manual page declare the same version.
deb=$(sed -nE '1s/^setwright \(([^)]+)\).*/\1/p' "$src/debian/changelog")
[ "$deb" = "$want" ] || { echo "debian/changelog is at '$deb', the project at $want" >&2; exit 1; }
grep -q "^\.TH SETWRIGHT 1 .* \"setwright $want\"" "$src/docs/setwright.1" ||
  { echo "docs/setwright.1 does not name setwright $want" >&2; exit 1; }
