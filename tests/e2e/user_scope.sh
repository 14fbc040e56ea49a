#!/usr/bin/env bash
# rig-options: --win64
# A setup with scope = "user" (here of a product for 64-bit Windows) run by a user who may
# not write the machine's places. Wine has no rights of its own to take away: the closest
# it allows is a prefix whose Program Files, ProgramData (the all-users Start menu) and
# Public folders the Unix user running it cannot write, and a look at HKEY_LOCAL_MACHINE
# afterwards, which Wine would let anyone change. The setup and the uninstaller it
# carries ask for the invoker's rights; the folder page refuses a folder of the machine's
# with the messages it has for that; the product goes into the user's own programs
# folder, its registration under HKEY_CURRENT_USER, its shortcuts into the user's own
# Start menu and desktop; nothing is written under the machine's folders or HKLM. An
# upgrade finds the earlier installation there, and the removal leaves the prefix as it
# was.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/x64_common.bash"
user="$c/users/$(id -un)"
programs="$user/AppData/Local/Programs"
folder="$programs/User Tool"
wfolder="C:\\users\\$(id -un)\\AppData\\Local\\Programs\\User Tool"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\User Tool'

# user_project VERSION [FILES]: builds $WZ_WORK/user-VERSION/usertool.exe.
user_project() {
  local dir=$WZ_WORK/user-$1
  mkdir -p "$dir"
  cat >"$dir/project.toml" <<TOML
[setup]
name = "User Tool"
output = "usertool.exe"
architecture = "x64"
scope = "user"
version = "$1"

[[language]]
name = "English"
uninstall_name = "User Tool"
folder_registry = { key = "Software\\\\SwUser", value = "Folder" }
texts = { "1.1" = "" }

[[file]]
source = "$x64_payload/tool64.exe"
start_menu = { group = "User Tool", name = "Tool" }
desktop = { name = "User Tool" }

[[registry]]
key = "Software\\\\SwUser"
name = "Program"
value = "#InstallDir#\\\\tool64.exe"
${2:-}
TOML
  "$SW_KIT/setwright" build "$dir/project.toml" >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log" >&2; sw_fail "building the user's setup $1"; }
}
echo "version one" >"$SW_TEST_DIR/v1.txt"
user_project 1.0.0 "[[file]]
source = \"$SW_TEST_DIR/v1.txt\""
user_project 2.0.0
dir=$WZ_WORK/user-1.0.0
json=$("$SW_KIT/setwright" inspect --json "$dir/usertool.exe")
python3 - "$json" <<'PY' || sw_fail "the manifests or the platform are not a user's"
import json, sys
j = json.loads(sys.argv[1])
assert j["identity"]["executionLevel"] == "asInvoker", j["identity"]
assert j["uninstallerExecutionLevel"] == "asInvoker", j.get("uninstallerExecutionLevel")
assert j["platform"] == {"architecture": "x64", "scope": "user", "shortcuts": "current-user"}
PY

# The machine's places, closed to this user; the prefix as it is now.
machine=("$c/Program Files" "$c/Program Files (x86)" "$c/ProgramData" "$c/users/Public")
chmod -R a-w "${machine[@]}"
trap 'chmod -R u+w "${machine[@]}" 2>/dev/null || true' EXIT
# A new Wine profile has no list of installed programs of its own yet; the registration
# makes it, and its removal leaves it (the setup does not say it made it, and another
# program's registration may come and go there meanwhile).
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' /f >/dev/null
wineboot -r >/dev/null 2>&1
sw_snapshot before

# ---- The wizard: the machine's folders refused, the user's own taken. --------------------
wine "$dir/usertool.exe" &
WZ_PID=$!
wz_robot title "User Tool Setup - Welcome" ";" click 1 ";" title "User Tool Setup - Destination Folder" \
  ";" text 1004 "$wfolder" \
  ";" type 1004 'C:\Program Files\User Tool' ";" click 1 ";" box "create it" Yes \
  ";" box "could not be opened" OK \
  ";" type 1004 'C:\Program Files' ";" click 1 ";" box 'C:\Program Files\setup.$$A could not be created' OK \
  ";" title "User Tool Setup - Destination Folder" ";" type 1004 "$wfolder" ";" click 1 \
  ";" box "create it" Yes ";" title "User Tool Setup - Ready to Install" ";" click 1 \
  ";" title "User Tool Setup - Setup Complete" ";" click 1 ";" title "User Tool Setup" ";" click 2
wz_exit 0
[ -f "$folder/tool64.exe" ] && [ -f "$folder/v1.txt" ] && [ -f "$folder/uninstall.exe" ] ||
  sw_fail "not installed into the user's programs folder: $(ls -R "$programs" 2>&1)"
[ "$(sw_reg_value "$key" UninstallString)" = "\"$wfolder\\uninstall.exe\"" ] ||
  sw_fail "no registration under HKEY_CURRENT_USER"
[ "$(sw_reg_value 'HKCU\Software\SwUser' Program)" = "$wfolder\\tool64.exe" ] || sw_fail "the user's value"
[ "$(sw_reg_value 'HKCU\Software\SwUser' Folder)" = "$wfolder" ] || sw_fail "the folder's value"
[ -f "$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/User Tool/Tool.lnk" ] ||
  sw_fail "no shortcut in the user's Start menu"
[ -f "$user/Desktop/User Tool.lnk" ] || sw_fail "no shortcut on the user's desktop"

# Nothing of the machine's changed: no file below its folders, no key or value in HKLM.
sw_snapshot installed
changed=$( (diff "$SW_TEST_DIR/before.files" "$SW_TEST_DIR/installed.files";
            diff "$SW_TEST_DIR/before.reg" "$SW_TEST_DIR/installed.reg") | grep '^[<>]' |
  grep -e '^. [a-z] ./Program Files' -e '^. [a-z] ./ProgramData' -e '^. [a-z] ./users/Public' \
       -e '^. \[HKEY_LOCAL_MACHINE' || true)
[ -z "$changed" ] || { echo "$changed" | head -40 >&2; sw_fail "the user's setup wrote to the machine's places"; }
echo "ok: installed for the user alone"

# ---- Upgraded: the earlier installation found under HKEY_CURRENT_USER and removed first.
status=0
wine "$WZ_WORK/user-2.0.0/usertool.exe" /QUIET || status=$?
[ "$status" = 0 ] || sw_fail "the upgrade ended with $status"
[ -f "$folder/tool64.exe" ] && [ ! -e "$folder/v1.txt" ] || sw_fail "not 2.0's files: $(ls "$folder")"
[ "$(sw_reg_value "$key" DisplayVersion)" = 2.0.0 ] || sw_fail "2.0 is not the one registered"
echo "ok: upgraded"

# ---- Removed: the registration found under HKEY_CURRENT_USER, nothing left. --------------
status=0
wine "$wfolder\\uninstall.exe" /QUIET || status=$?
[ "$status" = 0 ] || sw_fail "the removal ended with $status"
for _ in $(seq 300); do [ -e "$folder" ] || break; sleep 0.1; done
[ ! -e "$folder" ] || sw_fail "the install folder stayed: $(ls "$folder")"
if sw_reg_value "$key" DisplayName >/dev/null; then sw_fail "the registration stayed"; fi
wineboot -r >/dev/null 2>&1
sw_snapshot_unchanged before "the removal left something behind"
echo "ok: removed without a trace"
