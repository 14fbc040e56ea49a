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
