#!/usr/bin/env bash
# Runs the Win32 benchmarks of a win32 build tree under Wine, each in a prefix of its own.
#   bench/win32/run.sh BUILD/win32
set -euo pipefail
tree=$(cd "$1" && pwd)
rig=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../rig" && pwd)/wine-test.sh
cd "$tree"
for exe in "$tree"/engine_install_bench.exe; do
  [ -f "$exe" ] || { echo "bench: $exe not built" >&2; exit 1; }
  bash "$rig" --name "bench.$(basename "$exe" .exe)" -- "$exe"
done
