#!/usr/bin/env bash
# Inside the Wine rig: the native and the Windows build of decode_bench take turns on one
# corpus; prints the median over the rounds of the Windows figures against the native ones.
#   decode_side_by_side.sh NATIVE_DECODE_BENCH WINDOWS_DECODE_BENCH.exe CORPUS [ROUNDS]
set -euo pipefail
native=$1
windows=$2
corpus=$3
rounds=${4:-5}
dos_corpus=$(wine winepath -w "$corpus" 2>/dev/null | tr -d '\r')
# "decode_mb_per_s=A stored_mb_per_s=B lzma_mb_per_s=C" -> "A B C"
numbers() {
  tr -d '\r' | sed -E 's/decode_mb_per_s=([0-9.]+) stored_mb_per_s=([0-9.]+) lzma_mb_per_s=([0-9.]+)/\1 \2 \3/'
}
rows=()
for _ in $(seq "$rounds"); do
  n=$("$native" "$corpus" 3 | numbers)
  w=$(wine "$windows" "$dos_corpus" 3 | numbers)
  echo "MB/s coded, stored, LZMA2: native $n; setup decoders under Wine $w" >&2
  rows+=("$n $w")
done
printf '%s\n' "${rows[@]}" | awk '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { coded[NR] = $4 / $1; stored[NR] = $5 / $2; lzma[NR] = $6 / $3
    wcoded[NR] = $4; wstored[NR] = $5; wlzma[NR] = $6 }
  END {
    printf "setup_decode_mb_per_s=%.1f setup_stored_mb_per_s=%.1f setup_lzma_mb_per_s=%.1f\n",
      median(wcoded, NR), median(wstored, NR), median(wlzma, NR)
    printf "setup_decode_vs_native=%.3f\n", median(coded, NR)
    printf "setup_stored_decode_vs_native=%.3f\n", median(stored, NR)
    printf "setup_lzma_decode_vs_native=%.3f\n", median(lzma, NR)
  }'
