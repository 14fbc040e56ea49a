#!/usr/bin/env bash
# Earlier installations whose uninstaller is missing or fails are passed over: the new
# one installs, the failed uninstaller and both registrations stay; one whose
# uninstaller's place the new one takes loses its registration.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/uninstall_common.bash"
build_mine 1.1

broken="$c/Broken"
mkdir -p "$broken"
# An uninstaller of this kind for "Mine 0.9" whose log is damaged: it refuses (exit 3).
python3 - "$SW_KIT/uninstall.exe" "$broken/uninstall.exe" <<'PY'
import struct, sys
key = b"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mine 0.9"
items = struct.pack("<HHII", 0x1235, 0, 4, 7)  # says 7 records, holds none
chunk = struct.pack("<HHIIH", 0x1238, 0, len(key) + 6, 0x80000002, len(key)) + key
open(sys.argv[2], "wb").write(open(sys.argv[1], "rb").read() + items + chunk + struct.pack("<HHI", 0x7F7F, 0, 0))
PY
wine reg add "$uninstall_keys\\Mine 0.9" /v UninstallString /d '"C:\Broken\uninstall.exe"' /f >/dev/null
wine reg add "$uninstall_keys\\Mine 0.8" /v UninstallString /d '"C:\Broken\gone.exe"' /f >/dev/null
# One whose uninstaller is gone from the path 1.1's takes: once 1.1 is registered, its
# registration would name 1.1's uninstaller too, so it goes.
wine reg add "$uninstall_keys\\Mine 1.0" /v UninstallString /d "\"$folder\\uninstall.exe\"" /f >/dev/null
install 1.1 en
[ -e "$ufolder/mine.exe" ] || sw_fail "1.1 was not installed past the broken earlier installations"
[ -e "$broken/uninstall.exe" ] || sw_fail "the failed uninstaller was deleted"
for name in "Mine 0.9" "Mine 0.8"; do
  sw_reg_value "$uninstall_keys\\$name" UninstallString >/dev/null || sw_fail "the registration of $name went"
done
if sw_reg_value "$uninstall_keys\\Mine 1.0" UninstallString >/dev/null; then
  sw_fail "the registration of Mine 1.0 still names 1.1's uninstaller"
fi
wine "$folder\\uninstall.exe" /QUIET || sw_fail "removing 1.1"
restart_after_removal
echo "ok: missing and failing earlier uninstallers are passed over"
