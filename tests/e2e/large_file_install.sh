#!/usr/bin/env bash
# Files longer than a piece of the packed data install byte for byte through the real
# setup program: a 5 MB library at the default level, its pieces spread over data volumes
# of 256 KB, and one of 880 KB at level 10, whose pieces reach back into the piece before.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)
dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
large=$dlls/ole32.dll    # about 5 MB
smaller=$dlls/oleacc.dll # about 880 KB

for level in 9 10; do
  name=large$level
  payload=$large
  extra='volume_size = "256KB"'
  if [ $level = 10 ]; then payload=$smaller; extra='compression = "max"'; fi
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
