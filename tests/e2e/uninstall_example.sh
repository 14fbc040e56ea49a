#!/usr/bin/env bash
# The example project installs and uninstalls without a trace.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/uninstall_common.bash"
sw_snapshot example
mkdir -p "$WZ_WORK/hello"
"$SW_KIT/setwright" build "$SW_SOURCE_DIR/examples/hello/setup.toml" -o "$WZ_WORK/hello/hello.exe" \
  >"$WZ_WORK/hello/build.log" 2>&1 || { cat "$WZ_WORK/hello/build.log" >&2; sw_fail "building the example"; }
# The demo's walk: every page's Next, Yes to every question.
bash "$SW_SOURCE_DIR/examples/demo.sh" --walk "$WZ_WORK/hello/hello.exe" || sw_fail "walking the example"
hello="$c/Program Files/Hello Setwright"
[ -e "$hello/hello.ini" ] || sw_fail "the example did not install"
sw_robot start 'C:\Program Files\Hello Setwright\uninstall.exe' ";" box "Remove Hello Setwright" Yes \
  ";" box "was removed" OK ";" exit 0 || sw_fail "removing the example"
gone_soon "$hello" || sw_fail "the example's install folder stayed: $(ls "$hello")"
wineboot -r >/dev/null 2>&1
sw_snapshot_unchanged example "the example left something behind"
echo "ok: the example uninstalls without a trace"
