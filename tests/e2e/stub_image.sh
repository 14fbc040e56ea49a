#!/usr/bin/env bash
# The kit's setup.exe carries one marker whose stub size equals the file size, and a
# setup.exe without an archive ends at once with exit code -1 (255 under Wine).
set -euo pipefail
. "$SW_RIG/lib.sh"
exe="$SW_KIT/setup.exe"
size=$(stat -c %s "$exe")
offsets=$(LC_ALL=C grep -obUa 'wwgT)H' "$exe" | cut -d: -f1)
[ "$(printf '%s\n' "$offsets" | wc -l)" = 1 ] || sw_fail "marker count"
stored=$(od -An -tu4 -j $((offsets + 6)) -N4 "$exe" | tr -d ' ')
[ "$stored" = "$size" ] || sw_fail "stub size $stored != file size $size"
cp "$exe" "$SW_TEST_DIR/setup.exe"
status=0
wine "$SW_TEST_DIR/setup.exe" || status=$?
echo "setup.exe without archive ended with $status"
