#!/usr/bin/env bash
# The kit's own programs on an installed uninstaller: a log written here byte by byte
# (independently of the encoders) behind the kit's uninstall.exe, read back by
# `setwright uninstall-log`, then carried out by the uninstaller under Wine, once asked
# and answered through the robot, once with /X.
set -euo pipefail
. "$SW_RIG/lib.sh"

c="$WINEPREFIX/drive_c"
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Kit Test'

# Counted string, chunk header, u32: printf escapes for the log's bytes.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { printf '%s%s' "$(le16 $(($1 & 65535)))" "$(le16 $(($1 >> 16)))"; }
cs() { printf '%s%s' "$(le16 ${#1})" "$(sed 's/\\/\\\\/g' <<<"$1")"; }
bytes_of() { printf "$1" | wc -c; }

# Installs the files the log will name and writes the uninstaller into folder $1.
install_into() {
  local dir=$1 win=$2
  mkdir -p "$dir/bin"
  echo app >"$dir/app.exe"
  echo lib >"$dir/bin/tool.dll"
  echo mine >"$dir/notes.txt"  # the user's own file
  local rec="" n=0
  for r in ".|app.exe" ".\\bin|tool.dll" ".\\bin|"; do
    rec="$rec$(cs "${r%%|*}")$(cs "${r#*|}")\\x00"
    n=$((n + 1))
  done
  local items="\\x35\\x12\\x00\\x00$(le32 $((4 + $(bytes_of "$rec"))))$(le32 $n)$rec"
  local path
  path="$(cs "$key")"
  local keychunk="\\x38\\x12\\x00\\x00$(le32 $(($(bytes_of "$path") + 4)))$(le32 $((0x80000002)))$path"
  local end='\x7f\x7f\x00\x00\x00\x00\x00\x00'
  { cat "$SW_KIT/uninstall.exe"; printf "$items$keychunk$end"; } >"$dir/uninst.exe"
  wine reg add "HKLM\\$key" /v DisplayName /d "Kit Test" /f >/dev/null
  wine reg add "HKLM\\$key" /v UninstallString /d "$win\\uninst.exe" /f >/dev/null
}

check_removed() {
  local dir=$1
  for f in app.exe bin/tool.dll bin; do [ ! -e "$dir/$f" ] || sw_fail "$dir/$f is still there"; done
  [ -e "$dir/notes.txt" ] || sw_fail "the user's notes.txt was removed"
  if sw_reg_value "HKLM\\$key" DisplayName >/dev/null; then sw_fail "the registration is still there"; fi
}

# 1. The log view reads what was written.
install_into "$c/KitApp" 'C:\KitApp'
size=$(stat -c %s "$SW_KIT/uninstall.exe")
view=$("$SW_KIT/setwright" uninstall-log "$c/KitApp/uninst.exe")
want="uninstall log at offset $size
installed items: 3
  .\\app.exe
  .\\bin\\tool.dll
  .\\bin
shortcuts: none recorded
uninstall key: HKLM\\$key"
[ "$view" = "$want" ] || sw_fail "log read back as:
$view
expected (the log right behind the program):
$want"
if "$SW_KIT/setwright" uninstall-log "$SW_KIT/uninstall.exe" 2>/dev/null; then
  sw_fail "the program as built has no log"
fi

# 2. Asked and answered.
sw_robot start 'C:\KitApp\uninst.exe' ";" box "Remove Kit Test" Yes ";" box "was removed" OK ";" exit 0 ||
  sw_fail "interactive removal"
check_removed "$c/KitApp"

# 3. /X, as a later setup starts it: no box, exit code 0, the program file left to it.
install_into "$c/KitApp2" 'C:\KitApp2'
status=0
wine 'C:\KitApp2\uninst.exe' /X || status=$?
[ "$status" = 0 ] || sw_fail "/X ended with $status"
check_removed "$c/KitApp2"
[ -e "$c/KitApp2/uninst.exe" ] || sw_fail "/X deleted its own file; the setup that started it does that"
echo "uninstall.exe: $size bytes"
