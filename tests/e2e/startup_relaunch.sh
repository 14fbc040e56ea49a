#!/usr/bin/env bash
# A setup started from a removable disk (drive A:, a folder of this test) relaunches a
# temporary copy of its program image: the first process ends with 0 at once, the copy
# is the next free _instN.exe, holds exactly the image, reads the archive and the data
# from the disk, asks for the disk of a missing data volume (a confirmed Cancel there
# leads to the closing page), and is deleted at the next
# restart (NT: pending rename list; 9x: WININIT.INI). The same file on a fixed drive
# runs where it is (and a /DEL typed there deletes nothing), and so does the disk's file
# when no temporary name is free; an
# unreadable source leaves no copy. (Network paths cannot be made under Wine; their rule
# is unit-tested.)
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)

wz_floppy_drive
floppy=$WZ_FLOPPY

temp=$c/users/$(id -un)/Temp
mkdir -p "$temp"
printf 'taken' > "$temp/_inst0.exe"
printf 'taken' > "$temp/_inst1.exe"

# The data runs into a volume, SETUP.D01, so the copy has to ask for a second disk.
wz_floppy_project
[ -e "$WZ_WORK/floppy/floppy.D01" ] || sw_fail "the project made no data volume"
cp "$WZ_WORK/floppy/floppy.exe" "$floppy/SETUP.EXE"
marker=$(LC_ALL=C grep -obUa 'wwgT)H' "$floppy/SETUP.EXE" | cut -d: -f1)
stub=$(od -An -tu4 -j $((marker + 6)) -N4 "$floppy/SETUP.EXE" | tr -d ' ')
echo "stub size $stub of $(stat -c %s "$floppy/SETUP.EXE") bytes"

# Starts PROGRAM (a DOS path); it must end with 0 before any window of its own.
relaunch_from() {
  local status=0
  timeout 120 wine "$1" || status=$?
  [ "$status" = 0 ] || sw_fail "$1 ended with $status"
}

# The copy holds exactly the program image, and runs the wizard from the disk.
relaunch_from 'A:\SETUP.EXE'
copy=$temp/_inst2.exe
[ -f "$copy" ] || sw_fail "no _inst2.exe beside _inst0.exe and _inst1.exe: $(ls "$temp")"
[ "$(stat -c %s "$copy")" = "$stub" ] || sw_fail "copy holds $(stat -c %s "$copy") bytes, not $stub"
# The image, but for its checksum and security entry, which the copy clears: they were
# the whole file's, and would name a signature left behind on the disk.
python3 - "$floppy/SETUP.EXE" "$stub" "$SW_TEST_DIR/image" <<'PY'
import struct, sys
image = bytearray(open(sys.argv[1], 'rb').read()[:int(sys.argv[2])])
pe = struct.unpack_from('<I', image, 0x3C)[0]
image[pe + 88:pe + 92] = bytes(4)
image[pe + 152:pe + 160] = bytes(8)
open(sys.argv[3], 'wb').write(image)
PY
cmp -s "$copy" "$SW_TEST_DIR/image" || sw_fail "copy differs from the image"
[ "$(cat "$temp/_inst0.exe")" = taken ] || sw_fail "_inst0.exe was overwritten"
wz_robot title "Floppy Setup - Welcome" ";" click 1 ";" title "Floppy Setup - Destination Folder" \
  ";" click 1 ";" box "create it" Yes ";" title "Floppy Setup - Ready to Install" ";" click 1
# Removable-media mode: the missing volume is asked for; Cancel, then No, tries it again,
# by then on the "disk".
wz_robot box "insert disk 2" Cancel
wz_shot disk-question
cp "$WZ_WORK/floppy/floppy.D01" "$floppy/SETUP.D01"
wz_robot box "stop the installation" No ";" title "Floppy Setup - Setup Complete" ";" click 1 \
  ";" title "Floppy Setup" ";" click 2
sw_robot timeout 10000 ";" gone VorelClass || sw_fail "the copy's window stayed"
[ "$(cat "$c/Floppy/app.txt")" = app ] || sw_fail "app.txt not installed"
cmp -s "$c/Floppy/data.bin" "$WZ_WORK/floppy/payload/data.bin" || sw_fail "data.bin differs"
pending=$(sw_reg_value 'HKLM\System\CurrentControlSet\Control\Session Manager' \
  PendingFileRenameOperations) || sw_fail "no pending deletion"
echo "pending: $pending"
grep -qiF 'C:\users\'"$(id -un)"'\Temp\_inst2.exe' <<<"$pending" || sw_fail "_inst2.exe not scheduled"
! grep -qiF 'SETUP.EXE' <<<"$pending" || sw_fail "the disk's own file was scheduled"

# On a fixed drive the same file runs where it is: no copy, its own process shows the wizard.
mkdir -p "$c/fixed"
cp "$floppy/SETUP.EXE" "$floppy/SETUP.D01" "$c/fixed/"
wine 'C:\fixed\SETUP.EXE' &
WZ_PID=$!
wz_robot title "Floppy Setup - Welcome"
kill -0 "$WZ_PID" 2>/dev/null || sw_fail "the setup on C: did not keep running"
[ ! -e "$temp/_inst3.exe" ] || sw_fail "a setup on a fixed drive relaunched"
wz_robot click 2 ";" box "leave the setup" Yes ";" box "cancelled" OK ";" title "Floppy Setup" ";" click 2
wz_exit 0

# A /DEL typed by hand on a fixed drive makes no relaunched copy of it: the setup itself is
# never scheduled for deletion.
wine 'C:\fixed\SETUP.EXE' /DEL &
WZ_PID=$!
wz_robot title "Floppy Setup - Welcome" ";" click 2 ";" box "leave the setup" Yes ";" box "cancelled" OK \
  ";" title "Floppy Setup" ";" click 2
wz_exit 0
pending=$(sw_reg_value 'HKLM\System\CurrentControlSet\Control\Session Manager' PendingFileRenameOperations)
! grep -qiF 'C:\fixed\SETUP.EXE' <<<"$pending" || sw_fail "a typed /DEL scheduled the setup on C: for deletion"

# With every name up to _inst998.exe taken there is no copy: the setup runs from the disk.
for n in $(seq 3 998); do : > "$temp/_inst$n.exe"; done
wine 'A:\SETUP.EXE' &
WZ_PID=$!
wz_robot title "Floppy Setup - Welcome"
kill -0 "$WZ_PID" 2>/dev/null || sw_fail "the setup did not run from the disk"
[ ! -e "$temp/_inst999.exe" ] || sw_fail "a copy beyond _inst998.exe"
wz_robot click 2 ";" box "leave the setup" Yes ";" box "cancelled" OK ";" title "Floppy Setup" ";" click 2
wz_exit 0
for n in $(seq 3 998); do rm "$temp/_inst$n.exe"; done

# A source that cannot be read cancels the relaunch and leaves no empty copy behind; the
# setup then fails to load that source (-1).
status=0
timeout 120 wine 'A:\SETUP.EXE' '/SA:\MISSING.EXE' || status=$?
[ "$status" = 255 ] || sw_fail "an unreadable /S source ended with $status, not -1"
[ ! -e "$temp/_inst3.exe" ] || sw_fail "a failed relaunch left $(stat -c %s "$temp/_inst3.exe") bytes behind"

# The 9x family: the copy (_inst3.exe now) asks for its deletion in WININIT.INI.
wine reg add 'HKCU\Software\Wine' /v Version /d win98 /f >/dev/null
relaunch_from 'A:\SETUP.EXE'
[ -f "$temp/_inst3.exe" ] || sw_fail "no _inst3.exe under 9x"
wz_robot title "Floppy Setup - Welcome"
ini=$(tr -d '\r' < "$c/windows/WININIT.INI" 2>/dev/null) || sw_fail "no WININIT.INI"
echo "WININIT.INI: $ini"
grep -qixF '[Rename]' <<<"$ini" || sw_fail "no [Rename] section"
grep -qiE '^NUL=C:\\users\\[^\\]+\\Temp\\_INST3\.EXE$' <<<"$ini" || sw_fail "no NUL= line for _inst3.exe"
# The volume's disk is not there, and the user gives up: the installation ends like the
# progress page's own Cancel, at the closing page, not the finish page.
rm "$floppy/SETUP.D01"
wz_robot click 1 ";" title "Floppy Setup - Destination Folder" ";" click 1 \
  ";" title "Floppy Setup - Ready to Install" ";" click 1 ";" box "insert disk 2" Cancel \
  ";" box "stop the installation" Yes ";" box "cancelled" OK ";" title "Floppy Setup" ";" click 2
sw_robot timeout 10000 ";" gone VorelClass || sw_fail "the 9x copy's window stayed"

# The restart carries out both: the copies are gone, the disk keeps its files.
wineboot -r >/dev/null 2>&1
[ ! -e "$temp/_inst2.exe" ] || sw_fail "_inst2.exe left after the restart"
[ ! -e "$temp/_inst3.exe" ] || sw_fail "_inst3.exe left after the restart"
[ -f "$floppy/SETUP.EXE" ] || sw_fail "the disk's setup was deleted"
echo "relaunch: ok"
