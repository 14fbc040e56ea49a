#!/usr/bin/env bash
# Inside the Wine rig: the real setup program's wizard against CopyFileA of the same
# files, on many small files and on one large file (bench/wizard/wizard_bench.cpp).
#   wizard_side_by_side.sh WIZARD_BENCH.exe SETWRIGHT KIT_FOLDER [ROUNDS]
set -euo pipefail
bench=$1
setwright=$2
kit=$3
rounds=${4:-3}
base=$WINEPREFIX/drive_c/bench
wine "$bench" prepare 'C:\bench'
for c in small large stored; do
  "$setwright" build "$base/$c/setup.toml" --kit "$kit" --quiet
done
wine "$bench" run 'C:\bench' "$rounds" | tr -d '\r'
