#!/bin/sh
# After linking the setup program: the marker "wwgT)H" must occur exactly once, and the
# u32 behind it (the offset where an appended archive starts) is set to the file's own
# size. Fails when the image outgrows its budget.
set -eu
exe=$1
limit=$2
offsets=$(LC_ALL=C grep -obUa 'wwgT)H' "$exe" | cut -d: -f1)
count=$(printf '%s\n' "$offsets" | grep -c . || true)
if [ "$count" != 1 ]; then
  echo "stub-check: $exe: marker found $count times, expected once" >&2
  exit 1
fi
size=$(stat -c %s "$exe")
at=$((offsets + 6))
printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((size & 255)) $(((size >> 8) & 255)) $(((size >> 16) & 255)) $(((size >> 24) & 255)))" |
  dd of="$exe" bs=1 seek="$at" conv=notrunc status=none
stored=$(od -An -tu4 -j "$at" -N4 "$exe" | tr -d ' ')
if [ "$stored" != "$size" ]; then
  echo "stub-check: $exe: stub size field reads $stored, file is $size bytes" >&2
  exit 1
fi
echo "stub-check: $(basename "$exe") image $size bytes (limit $limit), marker at $offsets"
if [ "$size" -gt "$limit" ]; then
  echo "stub-check: $exe: image of $size bytes is over the limit of $limit" >&2
  exit 1
fi
