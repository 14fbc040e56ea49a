#!/usr/bin/env bash
# Runs the tests of every build tree with ctest and closes with one summary line.
set -uo pipefail
jobs=${JOBS:-$(bash "$(dirname "$0")/cpus.sh")}
passed=0
failed=0
status=0
for tree in "$@"; do
  echo "== ctest in $tree"
  log=$(mktemp)
  ctest --test-dir "$tree" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  [ "$rc" = 0 ] || status=1
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1)
  if [ -n "$line" ]; then
    total=$(printf '%s' "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
    bad=$(printf '%s' "$line" | sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/')
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  elif grep -q 'No tests were found' "$log"; then
    :
  else
    status=1
  fi
  rm -f "$log"
done
echo
echo "$passed passed, $failed failed"
exit "$status"
