#!/usr/bin/env bash
# setwright --version names the program and the version the project declares.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
want=$(sed -nE 's/^project\(Setwright VERSION ([0-9.]+).*/\1/p' "$src/CMakeLists.txt")
[ -n "$want" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
out=$("$1" --version)
[ "$out" = "setwright $want" ] || { echo "unexpected: '$out', the project is at $want" >&2; exit 1; }
