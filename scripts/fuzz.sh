#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build tree (the asan tree) and prints, per target, the
# executions, the coverage (cov/ft) and the crashes found.
#
#   scripts/fuzz.sh run BUILD/asan [TARGET...]    every target (or the ones named)
#   scripts/fuzz.sh merge BUILD/asan [TARGET...]  rewrites fuzz/corpus/<target> as the
#                                                 smallest set of inputs that keeps the
#                                                 coverage of the seeds and the work folder
#                                                 (seeds with names are kept as they are)
#
# Environment: FUZZ_SECONDS (default 60) per target; FUZZ_RUNS stops a target after that
# many executions instead, whichever comes first; JOBS targets run at a time, one process
# each (default: the processors this machine may use). Inputs found go to
# BUILD/asan/fuzz-work/<target> (kept between runs); a target's fuzz/<target>.dict, when
# there, gives libFuzzer the words its input compares with; crash reproducers and logs of the
# last run to BUILD/asan/fuzz-out/<target>/. A target that crashes is started again for the time left
# (at most 5 times), so that one crash does not end its run.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/.." && pwd)
mode=${1:-}
tree=${2:-}
if [ -z "$mode" ] || [ -z "$tree" ] || [ ! -d "$tree" ]; then
  echo "usage: scripts/fuzz.sh run|merge BUILD_TREE [TARGET...]" >&2
  exit 2
fi
tree=$(cd "$tree" && pwd)
shift 2
seconds=${FUZZ_SECONDS:-60}
runs=${FUZZ_RUNS:-}
jobs=${JOBS:-$(bash "$here/cpus.sh")}

targets=("$@")
if [ ${#targets[@]} = 0 ]; then
  for exe in "$tree"/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe" | sed 's/^fuzz_//')")
  done
fi
if [ ${#targets[@]} = 0 ]; then
  echo "fuzz: no fuzz targets in $tree (configure it with -DSW_FUZZ=ON, clang)" >&2
  exit 2
fi
for t in "${targets[@]}"; do
  [ -x "$tree/fuzz_$t" ] || { echo "fuzz: $tree/fuzz_$t is not built" >&2; exit 2; }
done

if [ "$mode" = merge ]; then
  for t in "${targets[@]}"; do
    seeds="$source_dir/fuzz/corpus/$t" work="$tree/fuzz-work/$t" fresh="$tree/fuzz-merge/$t"
    mkdir -p "$seeds" "$work"
    rm -rf "$fresh" "$fresh.named"
    mkdir -p "$fresh" "$fresh.named"
    if ! "$tree/fuzz_$t" -set_cover_merge=1 -timeout=20 -rss_limit_mb=2048 "$fresh" "$seeds" "$work" \
      >"$tree/fuzz-merge/$t.log" 2>&1; then
      echo "fuzz: merging $t failed (see $tree/fuzz-merge/$t.log)" >&2
      exit 1
    fi
    # Seeds with names (cases made by hand, some used by tests) stay as they are; the
    # merge names its inputs by their SHA-1, so a copy of a named one goes.
    for f in "$seeds"/*; do
      [ -f "$f" ] || continue
      name=$(basename "$f")
      [[ "$name" =~ ^[0-9a-f]{40}$ ]] && continue
      cp "$f" "$fresh.named/$name"
      rm -f "$fresh/$(sha1sum "$f" | cut -c1-40)"
    done
    rm -rf "$seeds"
    mv "$fresh" "$seeds"
    cp "$fresh.named"/* "$seeds"/ 2>/dev/null || true
    rm -rf "$fresh.named"
    printf '%-18s %5d seeds, %s\n' "$t" "$(ls "$seeds" | wc -l)" "$(du -sh "$seeds" | cut -f1)"
  done
  exit 0
fi
[ "$mode" = run ] || { echo "fuzz: unknown mode $mode (run or merge)" >&2; exit 2; }

# One target for the time given: restarted after a crash while time is left. Writes its
# figures to OUT/summary as "executions cov ft corpus crashes".
fuzz_one() {
  local t=$1 out="$tree/fuzz-out/$1" start now left n=0 executions=0 crashes=0 cov=0 ft=0 corpus=0
  local seeds="$source_dir/fuzz/corpus/$t" work="$tree/fuzz-work/$t" dict=()
  [ -f "$source_dir/fuzz/$t.dict" ] && dict=(-dict="$source_dir/fuzz/$t.dict")
  mkdir -p "$out" "$seeds" "$work"
  rm -f "$out"/run-*.log "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* "$out"/slow-unit-*
  start=$(date +%s)
  while :; do
    now=$(date +%s)
    left=$((seconds - (now - start)))
    [ "$left" -gt 0 ] || break
    n=$((n + 1))
    local log="$out/run-$n.log" before after
    before=$(ls "$out" | grep -cE '^(crash|leak|timeout|oom)-' || true)
    "$tree/fuzz_$t" -max_total_time="$left" ${runs:+-runs=$((runs - executions))} -timeout=20 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/" "${dict[@]}" "$work" "$seeds" >"$log" 2>&1
    after=$(ls "$out" | grep -cE '^(crash|leak|timeout|oom)-' || true)
    local done_line
    done_line=$(grep -E '^#[0-9]+.*cov: [0-9]+ ft: [0-9]+' "$log" | tail -n1)
    if [ -n "$done_line" ]; then
      cov=$(sed -E 's/.*cov: ([0-9]+).*/\1/' <<<"$done_line")
      ft=$(sed -E 's/.*ft: ([0-9]+).*/\1/' <<<"$done_line")
      corpus=$(sed -nE 's/.*corp: ([0-9]+).*/\1/p' <<<"$done_line")
    fi
    executions=$((executions + $(sed -nE 's/^stat::number_of_executed_units: ([0-9]+)/\1/p' "$log" | tail -n1 | grep . || echo 0)))
    if [ "$after" -gt "$before" ] || grep -qE '^==[0-9]+==ERROR|deadly signal|ALARM: working on the last Unit' "$log"; then
      crashes=$((crashes + 1))
      [ "$n" -ge 6 ] && break
    else
      break
    fi
    [ -n "$runs" ] && [ "$executions" -ge "$runs" ] && break
  done
  echo "$executions $cov $ft ${corpus:-0} $crashes" >"$out/summary"
}

echo "fuzz: ${#targets[@]} targets, ${seconds} s each${runs:+ or $runs executions}, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
printf '\n%-18s %12s %8s %8s %8s %8s\n' target executions cov ft corpus crashes
for t in "${targets[@]}"; do
  read -r executions cov ft corpus crashes <"$tree/fuzz-out/$t/summary"
  printf '%-18s %12s %8s %8s %8s %8s\n' "$t" "$executions" "$cov" "$ft" "$corpus" "$crashes"
  [ "$crashes" = 0 ] || status=1
done
for t in "${targets[@]}"; do
  for f in "$tree/fuzz-out/$t"/crash-* "$tree/fuzz-out/$t"/leak-* "$tree/fuzz-out/$t"/timeout-* \
           "$tree/fuzz-out/$t"/oom-*; do
    [ -e "$f" ] && echo "reproducer: $f (run: $tree/fuzz_$t $f)"
  done
done
exit "$status"
