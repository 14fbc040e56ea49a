#!/usr/bin/env bash
# Runs the Win32 benchmarks of a win32 build tree under Wine, each in a prefix of its own.
#   bench/win32/run.sh BUILD/win32 BUILD/native
set -euo pipefail
tree=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rig=$(cd "$here/../../rig" && pwd)/wine-test.sh
cd "$tree"
for exe in "$tree"/engine_install_bench.exe "$tree"/wizard_bench.exe "$tree"/decode_bench.exe \
  "$tree"/peer_bench.exe \
  "$native"/decode_bench "$native"/bench "$native"/setwright; do
  [ -f "$exe" ] || { echo "bench: $exe not built" >&2; exit 1; }
done
bash "$rig" --name bench.engine_install_bench -- "$tree"/engine_install_bench.exe

# What a user waits for: the wizard from the Install click to the finish page, against
# CopyFileA of the same files; the setups are built with this tree's kit.
bash "$rig" --name bench.wizard -- bash "$here/wizard_side_by_side.sh" \
  "$tree"/wizard_bench.exe "$native"/setwright "$tree" "${WIZARD_BENCH_ROUNDS:-3}"

# The decoder as the setup program ships it, under Wine, against the native build of the
# same program on the same corpus; the two take turns.
work="$tree/bench-work"
mkdir -p "$work"
chmod 755 "$work"
"$native"/bench write-decode-corpus "$work/decode.corpus"
chmod 644 "$work/decode.corpus"
bash "$rig" --name bench.decode -- bash "$here/decode_side_by_side.sh" \
  "$native"/decode_bench "$tree"/decode_bench.exe "$work/decode.corpus"

# Against the peer: the same payloads built by both, installed in turns in one prefix.
bash "$rig" --name bench.peer -- python3 "$here/../peer/peer_bench.py" \
  "$native"/setwright "$tree" "$tree"/peer_bench.exe
