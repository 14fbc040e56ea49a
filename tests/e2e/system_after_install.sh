#!/usr/bin/env bash
# A whole setup run through its wizard: everything written outside the installed files.
# The one-file step registers a font and counts a shared library; the after-install step
# makes Start-menu shortcuts (logged in the uninstaller's shortcuts chunk), stores the
# install folder, writes INI and registry entries (leaving values that are already
# there alone), edits an installed file and calls a library's DllRegisterServer.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)
dir=$WZ_WORK/sys
mkdir -p "$dir/payload"
perl -0777 -pe 's/DejaVu/SwPost/g; s/\0D\0e\0J\0a\0V\0u/\0S\0w\0P\0o\0s\0t/g' \
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf >"$dir/payload/SWAFTER.TTF"
cp "$SW_W32_BIN/system_selfreg_dll.dll" "$dir/payload/selfreg.dll"
printf 'shared\n' >"$dir/payload/swshare.dll"
printf 'name=old\nhome=\nend\n' >"$dir/payload/tool.cfg"
{
  wz_setup sys
  wz_language English en 'C:\\SysApp' '"1.1" = ""'
  cat <<'TOML'
folder_registry = { root = "HKCU", key = "Software\\SetwrightTest\\SysApp", value = "InstallDir", store = true }
folder_ini = { file = "sysapp.ini", section = "Setup", key = "Folder", store = true }

[[file]]
source = "payload/app.txt"
target = "bin\\tool.exe"
start_menu = { group = "SysApp\\Extras", name = "Tool", arguments = "-x", icon = 2 }
desktop = { name = "SysApp Tool" }

[[file]]
source = "payload/tool.cfg"

[[file]]
source = "payload/app.txt"
target = "notes.txt"

[[file]]
source = "payload/app.txt"
target = "start.exe"
start_menu = { group = "#STARTUP#", name = "SysApp Start" }

[[file]]
source = "payload/SWAFTER.TTF"
base = "fonts"

[[file]]
source = "payload/swshare.dll"
base = "system"
shared = true

[[file]]
source = "payload/selfreg.dll"
action = "self_register"

[[registry]]
root = "HKCU"
key = "Software\\SetwrightTest\\SysApp"
name = "Path"
value = "#InstallDir#\\bin\\tool.exe"

[[registry]]
root = "HKCU"
key = "Software\\SetwrightTest\\SysApp"
name = "Kept"
value = "new"
only_if_absent = true

[[registry]]
root = "HKCU"
key = "Software\\SetwrightTest\\SysApp"
name = ""
value = "default"

[[ini]]
file = "#InstallDir#\\sysapp.ini"
section = "Settings"
key = "Zero"
value = "replaced"
only_if_absent = true

[[ini]]
file = "#InstallDir#\\sysapp.ini"
section = "Settings"
key = "Home"
value = "#InstallDir#"

[[file_edit]]
file = "tool.cfg"
text = "#InstallDir#"
after = "home="

[[file_edit]]
file = "tool.cfg"
text = "NAME"
offset = 0
TOML
} | wz_project sys
# Values that are already there: a kept registry value and an INI key holding "0".
wine reg add 'HKCU\Software\SetwrightTest\SysApp' /v Kept /d 'before' /f >/dev/null
mkdir -p "$c/SysApp"
printf '[Settings]\r\nZero=0\r\n' >"$c/SysApp/sysapp.ini"

wz_start sys
wz_robot click 1 ";" title "Sys Setup - Destination Folder" ";" click 1 ";" \
  title "Sys Setup - Ready to Install" ";" click 1 ";" title "Sys Setup - Setup Complete" ";" \
  click 1 ";" title "Sys Setup" ";" click 2
wz_exit 0

# ---- Shortcuts, read back with lnkinfo; the uninstaller's log lists the Start-menu ones.
# In the folders of all users, as a setup for the machine makes them by default.
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs"
link_field() { lnkinfo "$1" | sed -n "s/^[[:space:]]*$2[[:space:]]*: //p" | head -n1; }
tool="$menu/SysApp/Extras/Tool.lnk"
[ -f "$tool" ] || sw_fail "no Start-menu shortcut in SysApp\\Extras"
[ "$(link_field "$tool" 'Local path')" = 'C:\SysApp\bin\tool.exe' ] || sw_fail "Tool.lnk target"
[ "$(link_field "$tool" 'Working directory')" = 'C:\SysApp\bin' ] || sw_fail "Tool.lnk folder"
[ "$(link_field "$tool" 'Command line arguments')" = '-x' ] || sw_fail "Tool.lnk arguments"
[ "$(link_field "$tool" 'Icon index')" = 2 ] || sw_fail "Tool.lnk icon"
[ -f "$menu/StartUp/SysApp Start.lnk" ] || sw_fail "no Startup shortcut"
[ -f "$c/users/Public/Desktop/SysApp Tool.lnk" ] || sw_fail "no desktop shortcut"
log=$("$SW_KIT/setwright" uninstall-log "$c/SysApp/uninstall.exe") || sw_fail "no uninstall log"
echo "$log" >"$SW_ARTIFACTS/uninstall-log.txt"
wz_log_has "$log" 'SysApp\Extras\Tool.lnk'
wz_log_has "$log" 'StartUp\SysApp Start.lnk'

# ---- Install folder, registry and INI entries.
[ "$(sw_reg_value 'HKCU\Software\SetwrightTest\SysApp' InstallDir)" = 'C:\SysApp' ] || sw_fail "install folder value"
[ "$(tr -d '\r' <"$c/windows/sysapp.ini" | sed -n 's/^Folder=//p')" = 'C:\SysApp' ] || sw_fail "install folder INI"
[ "$(sw_reg_value 'HKCU\Software\SetwrightTest\SysApp' Path)" = 'C:\SysApp\bin\tool.exe' ] || sw_fail "registry Path"
[ "$(sw_reg_value 'HKCU\Software\SetwrightTest\SysApp' Kept)" = before ] || sw_fail "only_if_absent value replaced"
wine reg query 'HKCU\Software\SetwrightTest\SysApp' /ve 2>/dev/null | tr -d '\r' | grep -q 'REG_SZ[[:space:]]*default$' ||
  sw_fail "default value"
ini=$(tr -d '\r' <"$c/SysApp/sysapp.ini")
grep -qx 'Zero=0' <<<"$ini" || sw_fail "only_if_absent INI key replaced"
grep -qx 'Home=C:\\SysApp' <<<"$ini" || sw_fail "INI Home: $ini"

# ---- The installed file's edits: at offset 0, and after the first "home=".
[ "$(cat "$c/SysApp/tool.cfg")" = "$(printf 'NAME=old\nhome=C:\\SysApp')" ] ||
  sw_fail "tool.cfg: $(od -c "$c/SysApp/tool.cfg" | head)"

# ---- Font, shared count, self-registration.
fonts='HKLM\Software\Microsoft\Windows\CurrentVersion\Fonts'
wine reg query "$fonts" /v 'SwPost Sans Mono (TrueType)' 2>/dev/null | tr -d '\r' | grep -q 'REG_SZ[[:space:]]*SWAFTER.TTF$' ||
  sw_fail "font not registered"
[ "$(sw_reg_value 'HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs' 'C:\windows\system32\swshare.dll')" = 0x1 ] ||
  sw_fail "shared count"
[ "$(sw_reg_value 'HKCU\Software\SetwrightTest\SelfRegister' Calls)" = 0x1 ] || sw_fail "DllRegisterServer not called"
echo "shortcuts, folder value, INI, registry, file edits, font, shared count and self-registration in place"
