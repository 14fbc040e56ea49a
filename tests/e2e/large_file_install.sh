#!/usr/bin/env bash
# Files longer than a piece of the packed data install byte for byte through the real
# setup program, their pieces spread over data volumes of 256 KB: a 5 MB library at the
# default level, and as LZMA with a 1 MB dictionary, its pieces of 2 MB reaching back into
# the piece before.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)
dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
large=$dlls/ole32.dll    # about 5 MB

for level in 9 lzma; do
  name=large$level
  payload=$large
  extra='volume_size = "256KB"'
  if [ $level = lzma ]; then extra=$(printf '%s\ncompression = "lzma"\ndictionary = "1MB"' "$extra"); fi
  WZ_EXTRA_PAYLOAD=$payload wz_project $name <<TOML
$(wz_setup $name)
$extra
$(wz_language English en "C:\\\\$name" '"1.1" = ""')
[[file]]
source = "payload/$(basename "$payload")"
TOML
  status=0
  timeout 120 wine "$WZ_WORK/$name/$name.exe" /QUIET "/DIR=C:\\$name" || status=$?
  [ "$status" = 0 ] || sw_fail "level $level: the quiet install ended with $status"
  cmp "$c/$name/$(basename "$payload")" "$payload" || sw_fail "level $level: the installed file differs"
  echo "ok level $level ($(stat -c %s "$payload") bytes, $(ls "$WZ_WORK/$name" | grep -c '\.D[0-9]*$') volumes)"
done
