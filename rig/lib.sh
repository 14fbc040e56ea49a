# Helpers for test scripts run by wine-test.sh. Source it: . "$SW_RIG/lib.sh"

# Saves the whole display as a PNG among the test's artifacts.
sw_shot() {
  /usr/bin/import -display "$DISPLAY" -window root "$SW_ARTIFACTS/$1.png" >/dev/null 2>&1 ||
    echo "sw_shot: no screenshot $1" >&2
}

# The robot (see tools/robot/robot_cli.cpp for its commands).
sw_robot() { wine "$SW_W32_BIN/robot.exe" "$@"; }

# Unix path of a Windows path in this prefix.
sw_unix_path() { wine winepath -u "$1" 2>/dev/null; }

# Value of a registry value, or nothing (status 1) when absent.
sw_reg_value() {
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^  */, ""); print; found = 1 } END { exit !found }'
}

sw_fail() {
  echo "FAIL: $*" >&2
  sw_shot failure-step
  exit 1
}

# A snapshot of the prefix, for telling what a program left: every file and folder
# under drive_c (type, path, size) and the registry (HKEY_LOCAL_MACHINE\Software and
# HKEY_CURRENT_USER as exported, one line each). Written to $SW_TEST_DIR/NAME.files and
# NAME.reg. Wine's own bookkeeping is left out: the cache of fonts it has seen and the
# system parameters it sets up for the first program with a window.
sw_snapshot() {
  local out=$SW_TEST_DIR/$1 reg=$SW_TEST_DIR/snapshot.reg
  (cd "$WINEPREFIX/drive_c" && find . -xdev -printf '%y %p %s\n' | LC_ALL=C sort) >"$out.files"
  for key in 'HKLM\Software' 'HKCU'; do
    rm -f "$reg"
    wine reg export "$key" "$(wine winepath -w "$reg" 2>/dev/null)" /y >/dev/null 2>&1 ||
      sw_fail "the registry key $key could not be exported"
    # One line per value: a key's header before each, so that a line names its key.
    iconv -f utf-16 -t utf-8 "$reg" | tr -d '\r' |
      awk '/^\[/ { key = $0; print key; next } NF { print key " " $0 }'
  done | grep -v -F -e '[HKEY_CURRENT_USER\Software\Wine\Fonts\Cache' \
    -e '[HKEY_CURRENT_USER\Software\Wine\Temporary System Parameters' | LC_ALL=C sort >"$out.reg"
}

# Compares the prefix now with snapshot NAME; prints what differs (lines with < were
# there before, > are new) and fails with MESSAGE when anything does.
sw_snapshot_unchanged() {
  local name=$1 message=$2 now=now-$1
  sw_snapshot "$now"
  local d
  d=$( (diff "$SW_TEST_DIR/$name.files" "$SW_TEST_DIR/$now.files"; \
        diff "$SW_TEST_DIR/$name.reg" "$SW_TEST_DIR/$now.reg") | grep '^[<>]' || true)
  if [ -n "$d" ]; then
    echo "$d" | head -60 >&2
    sw_fail "$message"
  fi
}
