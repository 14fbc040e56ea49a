#!/usr/bin/env bash
# The setup of a product for 64-bit Windows started on 32-bit Windows, of the NT family and
# of the 9x family (which lacks the system's redirection switch altogether): the wizard
# shows its notice in the setup's language and ends; a quiet run ends with its own code
# and logs it; neither writes anything.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/x64_common.bash"
[ "$SW_WINE_ARCH" = win32 ] || sw_fail "this test needs a 32-bit prefix"
x64_project 1.0
exe=$(wine winepath -w "$WZ_WORK/x64-1.0/x64tool.exe" 2>/dev/null | tr -d '\r')
wineboot -r >/dev/null 2>&1
sw_snapshot before

quiet() { # FAMILY
  local status=0
  wine "$exe" /QUIET '/LOG=C:\refused.log' || status=$?
  [ "$status" = $((1633 & 255)) ] || sw_fail "$1: the quiet run ended with $status"
  grep -q '^exit: 1633' "$c/refused.log" || sw_fail "$1: the log lacks the code: $(cat "$c/refused.log")"
  rm -f "$c/refused.log"
}

quiet "NT family"
sw_robot start "$exe" ";" box "for 64-bit Windows, and this computer runs a 32-bit version" OK \
  ";" exit 1633 || sw_fail "the wizard did not refuse with its notice"
wine reg add 'HKCU\Software\Wine' /v Version /d win98 /f >/dev/null
quiet "9x family"
wine reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null
wineboot -r >/dev/null 2>&1
sw_snapshot_unchanged before "a refused setup changed the machine"
echo "ok: refused on 32-bit Windows, nothing written"
