#!/usr/bin/env bash
# rig-options: --small-drive 1m
# Unattended installs of a built setup, with no window to drive: a quiet install into a
# folder with spaces, in the language named on the command line, checked on disk, in the
# registry and in its log; each fixed answer with its exit code and nothing half-written
# (a newer DLL on disk, a write-protected file with and without /OVERWRITEREADONLY, a
# busy file with and without /REPLACEATRESTART, damaged data, a 1 MiB drive); a command
# line it cannot follow and runs refused before they start, each logging why and its
# code (a value too long, no window); another setup running; a run killed half way,
# whose log holds what it did; a floppy set with every disk present and with one
# missing; the box of /?, in the language /LANG= names.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)

wz_floppy_drive
floppy=$WZ_FLOPPY

# Real DLLs nobody here wrote, with version resources: the setup brings the older one.
dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
old_dll=$dlls/d3dx10_33.dll   # 9.18.904.21
new_dll=$dlls/d3dx10_42.dll   # 9.29.952.3001
WZ_EXTRA_PAYLOAD=$old_dll wz_project quiet <<TOML
$(wz_setup quiet)
$(wz_language English en 'C:\\Quiet' '"1.1" = ""')
$(wz_language Deutsch de 'C:\\Leise' '"1.1" = ""')
[[file]]
source = "payload/app.txt"
[[file]]
source = "payload/d3dx10_33.dll"
target = "engine.dll"
check_version = true
[[file]]
source = "payload/data.bin"
[[registry]]
root = "HKCU"
key = "Software\\\\SetwrightTest\\\\Quiet"
name = "Folder"
value = "#InstallDir#"
TOML
cp "$WZ_WORK/quiet/quiet.exe" "$c/setup.exe"
mkdir -p "$c/logs"
log=$c/logs/quiet.log

# The runs after the first put files over those of the run before, which a setup does
# only where no installation of its own name is registered (it would remove that one
# first, as a reinstall does): the registration goes before each of them.
unregister() {
  wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Deutsch Test' /f >/dev/null 2>&1 || true
  wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test' /f >/dev/null 2>&1 || true
}
# Runs the setup (a DOS path) with the options; it must end with CODE (& 255 under Wine).
quiet_run() {
  local program=$1 code=$2 status=0
  shift 2
  [ -z "${over:-}" ] || unregister
  timeout 120 wine "$program" "$@" || status=$?
  [ "$status" = "$((code & 255))" ] || sw_fail "$program $* ended with $status, not $code; log: $(cat "$log" 2>/dev/null)"
}
# The same where the whole exit code matters: the robot reads it from the process.
quiet_code() {
  local code=$1
  shift
  [ -z "${over:-}" ] || unregister
  sw_robot timeout 120000 ";" start "$*" ";" exit "$code" || sw_fail "$* did not end with $code; log: $(cat "$log" 2>/dev/null)"
}
log_has() { grep -qxF -- "$1" <(tr -d '\r' <"$log") || sw_fail "the log lacks '$1': $(cat "$log")"; }
no_temporaries() {
  local left
  left=$(find "$1" -name '*.$$*' 2>/dev/null)
  [ -z "$left" ] || sw_fail "temporary files left: $left"
}

# ---- A quiet install into a folder with spaces, in German, with a log. -------------
app='C:\Program Files\Quiet App'
dir=$c/Program\ Files/Quiet\ App
quiet_run 'C:\setup.exe' 0 /QUIET "/DIR=$app" /LANG=deutsch '/LOG=C:\logs\quiet.log'
[ "$(cat "$dir/app.txt")" = app ] || sw_fail "app.txt not installed"
cmp -s "$dir/data.bin" "$WZ_WORK/quiet/payload/data.bin" || sw_fail "data.bin differs"
cmp -s "$dir/engine.dll" "$old_dll" || sw_fail "engine.dll differs"
[ -f "$dir/uninstall.exe" ] || sw_fail "no uninstaller"
[ ! -e "$c/Leise" ] && [ ! -e "$c/Quiet" ] || sw_fail "a default folder was made"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Deutsch Test'
[ "$(sw_reg_value "$key" UninstallString)" = "\"$app\\uninstall.exe\"" ] || sw_fail "registration: $(sw_reg_value "$key" UninstallString)"
[ "$(sw_reg_value 'HKCU\Software\SetwrightTest\Quiet' Folder)" = "$app" ] || sw_fail "registry entry"
echo "log:"; cat "$log"
log_has 'language: 1'
log_has "folder created: $app"
log_has "folder: $app\\"
log_has "installed: $app\\app.txt"
log_has "installed: $app\\engine.dll"
log_has "installed: $app\\data.bin"
log_has 'after install: done'
log_has 'exit: 0'

# ---- The quiet uninstaller leaves nothing, and logs what it removed. ---------------
status=0
timeout 120 wine "$app\\uninstall.exe" /QUIET '/LOG=C:\logs\uninstall.log' || status=$?
[ "$status" = 0 ] || sw_fail "the quiet uninstaller ended with $status: $(cat "$c/logs/uninstall.log")"
for _ in $(seq 100); do [ -e "$dir" ] || break; sleep 0.1; done
[ ! -e "$dir" ] || sw_fail "left after the removal: $(find "$dir")"
if sw_reg_value "$key" DisplayName >/dev/null; then sw_fail "the registration stayed"; fi
echo "uninstall log:"; cat "$c/logs/uninstall.log"
grep -qxF "removed: $app\\data.bin" <(tr -d '\r' <"$c/logs/uninstall.log") || sw_fail "the uninstall log lacks data.bin"
grep -qxF 'exit: 0' <(tr -d '\r' <"$c/logs/uninstall.log") || sw_fail "the uninstall log lacks its exit code"
quiet_run 'C:\setup.exe' 0 /QUIET "/DIR=$app" /LANG=deutsch

# ---- A newer DLL on disk is kept; the other files are replaced. ---------------------
over=1
cp "$new_dll" "$dir/engine.dll"
quiet_run 'C:\setup.exe' 0 /Q "/DIR=$app" /LANG=1 '/LOG=C:\logs\quiet.log'
cmp -s "$dir/engine.dll" "$new_dll" || sw_fail "the newer engine.dll was replaced"
log_has "kept newer: $app\\engine.dll"
log_has "replaced: $app\\app.txt"

# ---- A write-protected file: the run ends before anything is written, unless asked. -
printf 'mine' >"$dir/app.txt"
chmod 444 "$dir/app.txt"
before=$(stat -c %Y "$dir/data.bin")
quiet_run 'C:\setup.exe' 9 /VERYSILENT "/DIR=$app" /LANG=1 '/LOG=C:\logs\quiet.log'
[ "$(cat "$dir/app.txt")" = mine ] || sw_fail "the write-protected file was replaced"
[ "$(stat -c %Y "$dir/data.bin")" = "$before" ] || sw_fail "data.bin was written although the run ended"
log_has "error 9 (write-protected): $app\\app.txt"
! grep -q '^install:' "$log" || sw_fail "the installation began"
no_temporaries "$dir"
quiet_run 'C:\setup.exe' 0 /QUIET /OVERWRITEREADONLY "/DIR=$app" /LANG=1 '/LOG=C:\logs\quiet.log'
[ "$(cat "$dir/app.txt")" = app ] || sw_fail "/OVERWRITEREADONLY did not replace app.txt"
[ ! -w "$dir/app.txt" ] || sw_fail "app.txt lost its write protection"
log_has 'write-protected files: replaced'
chmod 644 "$dir/app.txt"

# ---- A busy file of the install folder ends the run, or waits for the restart. ------
printf 'busy' >"$dir/data.bin"
wine "$SW_W32_BIN/engine_holder.exe" "$app\\data.bin" share0 &
holder=$!
sw_robot event engine_holder_ready || sw_fail "the holder did not take data.bin"
quiet_run 'C:\setup.exe' 22 /QUIET "/DIR=$app" /LANG=1 '/LOG=C:\logs\quiet.log'
[ "$(cat "$dir/data.bin")" = busy ] || sw_fail "the busy file changed"
log_has "error 22 (file in use): $app\\data.bin"
no_temporaries "$dir"
quiet_code 3010 "C:\\setup.exe /QUIET /REPLACEATRESTART \"/DIR=$app\" /LANG=1 /LOG=C:\\logs\\quiet.log"
log_has "scheduled: $app\\data.bin"
log_has 'restart needed'
log_has 'exit: 3010'
pending=$(sw_reg_value 'HKLM\System\CurrentControlSet\Control\Session Manager' PendingFileRenameOperations) ||
  sw_fail "nothing scheduled"
grep -qiF "$app\\data.bin" <<<"$pending" || sw_fail "data.bin not scheduled: $pending"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true

# ---- Damaged data: the file whose data is damaged is not put in place. -------------
cp "$c/setup.exe" "$c/damaged.exe"
# The data is stored: find the file's first 64 bytes in the program and change one behind them.
offset=$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); p=open(sys.argv[2],"rb").read(64); print(d.find(p))' \
  "$c/damaged.exe" "$WZ_WORK/quiet/payload/data.bin")
[ "$offset" -gt 0 ] || sw_fail "data.bin's data not found in the setup"
printf '\x5a' | dd of="$c/damaged.exe" bs=1 seek=$((offset + 1000)) conv=notrunc status=none
quiet_run 'C:\damaged.exe' 21 /QUIET '/DIR=C:\Damaged' '/LOG=C:\logs\quiet.log'
[ "$(cat "$c/Damaged/app.txt")" = app ] || sw_fail "the files before the damaged one are not installed"
[ ! -e "$c/Damaged/data.bin" ] || sw_fail "the damaged data.bin was put in place"
log_has 'error 21 (checksum): C:\Damaged\data.bin'
no_temporaries "$c/Damaged"

# ---- A 1 MiB drive: too little space ends the run before any file. -----------------
if [ -n "${SW_SMALL_DRIVE:-}" ]; then
  head -c 2000000 /dev/urandom >"$WZ_WORK/big.bin"
  WZ_EXTRA_PAYLOAD=$WZ_WORK/big.bin wz_project big <<TOML
$(wz_setup big)
$(wz_language English en 'C:\\Big' '"1.1" = ""')
[[file]]
source = "payload/big.bin"
TOML
  cp "$WZ_WORK/big/big.exe" "$c/big.exe"
  quiet_run 'C:\big.exe' 11 /QUIET '/DIR=D:\Publisher\Small App' '/LOG=C:\logs\quiet.log'
  log_has 'error 11 (disk space): D:\Publisher\Small App\'
  # Nothing written, and the folders the run made are gone again.
  [ -z "$(ls -A "$SW_SMALL_DRIVE")" ] || sw_fail "left on the small drive: $(ls -AR "$SW_SMALL_DRIVE")"
else
  echo "no small drive: the space case is skipped"
fi

# ---- Command lines a quiet run cannot follow, and runs refused before they start: each
# says why in its log, and with which code it ended.
quiet_run 'C:\setup.exe' 87 /QUIET /LANG=Klingon '/LOG=C:\logs\quiet.log'
log_has 'unknown language: Klingon'
log_has 'exit: 87'
quiet_run 'C:\setup.exe' 87 /QUIET "/DIR=C:\\$(printf 'x%.0s' $(seq 300))" '/LOG=C:\logs\quiet.log'
log_has 'a value is too long'
log_has 'exit: 87'
# A drive's root as the folder, an empty value, a quote left open (the exact command line,
# as a script writes it), and, as the system resolves the folder, a drive's or a share's
# root or the Windows or System folder: nothing is installed, wherever it would have gone.
for option in '/DIR=C:\' '/DIR=C:' '/DIR=' '/LANG=' '/DIR="C:\Open Quote' '"/DIR=C:\Open Quote' \
  '/DIR=C:\windows' '/DIR=c:\WINDOWS\System32\' '/DIR=C:\windows\..' '/DIR=\\server\share'; do
  quiet_code 87 "C:\\setup.exe /QUIET $option"
done
quiet_run 'C:\setup.exe' 87 /QUIET '/DIR=C:\windows\..\windows' '/LOG=C:\logs\quiet.log'
log_has 'no folder to install to: C:\windows'
log_has 'exit: 87'
[ ! -e "$c/app.txt" ] && [ ! -e "$c/Open Quote" ] || sw_fail "a refused command line installed: $(ls "$c")"
printf 'not a setup' >"$c/plain.txt"
quiet_run 'C:\setup.exe' -1 /QUIET '/SC:\plain.txt' '/LOG=C:\logs\quiet.log'
log_has 'the archive cannot be loaded'
log_has 'exit: -1'
# Without a display no window can be made: the hidden window a second setup finds the
# quiet one by. Its own code, not the one of a setup that cannot be loaded.
(unset DISPLAY; quiet_run 'C:\setup.exe' 1603 /QUIET '/DIR=C:\NoWindow' '/LOG=C:\logs\quiet.log')
log_has 'no window'
log_has 'exit: 1603'
[ ! -e "$c/NoWindow" ] || sw_fail "a run without its window installed"

# ---- Another setup is running: a quiet one says so, and installs nothing. ----------
wine 'C:\setup.exe' &
wizard=$!
sw_robot attach VorelClass || sw_fail "the wizard did not start"
quiet_run 'C:\setup.exe' 1618 /QUIET '/DIR=C:\Second' '/LOG=C:\logs\quiet.log'
[ ! -e "$c/Second" ] || sw_fail "a second setup installed"
log_has 'another setup is running'
log_has 'exit: 1618'
sw_robot attach VorelClass ";" click 2 ";" box "leave the setup" Yes ";" box "cancelled" OK ";" \
  title "Quiet Setup" ";" click 2 || sw_fail "closing the wizard"
wait "$wizard" || true

# ---- The log is written as the run goes: a run killed half way leaves its lines. ----
{
  wz_setup many
  wz_language English en 'C:\\Many' '"1.1" = ""'
  for i in $(seq 1 2000); do printf '[[file]]\nsource = "payload/app.txt"\ntarget = "f%04d.txt"\n' "$i"; done
} | wz_project many
cp "$WZ_WORK/many/many.exe" "$c/many.exe"
wine 'C:\many.exe' /QUIET '/LOG=C:\logs\killed.log' &
killed=$!
# The files the log names (0 before it exists).
logged() {
  local n
  n=$(grep -c '^installed: C:\\Many\\f' "$c/logs/killed.log" 2>/dev/null) || true
  echo "${n:-0}"
}
for _ in $(seq 400); do [ "$(logged)" -ge 100 ] && break; sleep 0.025; done
kill -9 "$killed"
wait "$killed" 2>/dev/null || true
lines=$(logged)
[ "$lines" -ge 100 ] && ! grep -q '^exit: ' "$c/logs/killed.log" || sw_fail "the killed run's log: $lines files"
n=$(find "$c/Many" -name 'f*.txt' | wc -l)
[ "$n" -ge "$lines" ] || sw_fail "the log names $lines files, $n are installed"
echo "a run killed after $lines files left them in its log"

# ---- A floppy set: every disk present, then one missing (an error, no prompt). -----
wz_floppy_project
cp "$WZ_WORK/floppy/floppy.exe" "$floppy/SETUP.EXE"
cp "$WZ_WORK/floppy/floppy.D01" "$floppy/SETUP.D01"
[ -e "$WZ_WORK/floppy/floppy.D02" ] && cp "$WZ_WORK/floppy/floppy.D02" "$floppy/SETUP.D02"
quiet_run 'A:\SETUP.EXE' 0 /QUIET '/LOG=C:\logs\quiet.log'
cmp -s "$c/Floppy/data.bin" "$WZ_WORK/floppy/payload/data.bin" || sw_fail "data.bin from the floppy set differs"
log_has 'setup: A:\SETUP.EXE'
# A volume missing, or shorter than it says: the run ends before it writes anything (no
# folder, no uninstaller) and before it removes the earlier installation in C:\Floppy,
# which it would replace.
rm "$floppy/SETUP.D01"
over='' quiet_run 'A:\SETUP.EXE' 18 /QUIET '/DIR=C:\Floppy Two' '/LOG=C:\logs\quiet.log'
log_has 'error 18 (cannot read data): A:\SETUP.D01'
[ -e "$c/Floppy/data.bin" ] || sw_fail "a run with a volume missing removed the earlier installation"
head -c 1000 "$WZ_WORK/floppy/floppy.D01" >"$floppy/SETUP.D01"
quiet_run 'A:\SETUP.EXE' 18 /QUIET '/DIR=C:\Floppy Two' '/LOG=C:\logs\quiet.log'
log_has 'error 18 (cannot read data): A:\SETUP.D01'
[ ! -e "$c/Floppy Two" ] || sw_fail "a run with a volume missing wrote: $(ls -R "$c/Floppy Two")"

# ---- /? shows the options, also with /QUIET, in the language /LANG= names. ---------
sw_robot start 'C:\setup.exe /QUIET /?' ";" box "/DIR=" OK ";" exit 0 || sw_fail "the /? box"
sw_robot start 'C:\setup.exe /? /LANG=Deutsch' ";" box "Befehlszeilenoptionen" OK ";" exit 0 ||
  sw_fail "the /? box in German"
[ ! -e "$c/Quiet" ] || sw_fail "/? installed"
echo "quiet installs: ok"
