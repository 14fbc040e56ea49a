#!/usr/bin/env bash
# A version.dll planted where the setup program and the uninstaller run from: beside the
# setup in a download folder, beside the removable-media copy _inst<n>.exe in the
# temporary folder, and beside the uninstaller's temporary copy (the same folder). Wine
# is told to search as Windows does (native first for version.dll, see the rig notes).
# No program of ours binds to the planted DLL: none of the functions it uses is called, and
# the setup's version check still works, the question about a newer file asked (the
# planted functions would report no version at all).
#
# Under Wine 8 the planted DLL is still attached in every process that uses user32:
# Wine's own user32 imports version.dll, and Wine has no known-DLL list to take it from
# the system folder, as Windows does for the imports of its known DLLs. So the DLL's
# "attached" lines are listed, not refused; the "called" lines are what the programs do.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;version=n,b"
planted=$SW_W32_BIN/planted_version_dll.dll

# Two builds of one small program with a version resource: 1.0.0 ships, 2.0.0 is on
# the computer already, so the setup asks before replacing it.
versioned() {
  mkdir -p "$WZ_WORK/v$1"
  printf '[setup]\nname = "Tool"\nversion = "%s"\nuninstaller = false\n[[language]]\nname = "E"\n' "$1" \
    > "$WZ_WORK/v$1/project.toml"
  "$SW_KIT/setwright" build "$WZ_WORK/v$1/project.toml" -o "$WZ_WORK/v$1/tool.exe" -q
}
versioned 1.0.0
versioned 2.0.0
WZ_EXTRA_PAYLOAD=$WZ_WORK/v1.0.0/tool.exe wz_project plant <<TOML
$(wz_setup plant)
$(wz_language English en 'C:\\Planted' '"1.1" = ""')
[[file]]
source = "payload/app.txt"
[[file]]
source = "payload/tool.exe"
check_version = true
TOML

# Walks the wizard of the running setup, the newer tool.exe put on the computer first
# (the setup looks at it only when it installs): it asks, and the file is kept.
walk() {
  mkdir -p "$c/Planted"
  cp "$WZ_WORK/v2.0.0/tool.exe" "$c/Planted/tool.exe"
  wz_robot timeout 20000 ";" title "Plant Setup - Welcome" ";" click 1 ";" \
    title "Plant Setup - Destination Folder" ";" click 1 ";" \
    title "Plant Setup - Ready to Install" ";" click 1 ";" \
    box "is newer than the one Setup brings" No ";" \
    title "Plant Setup - Setup Complete" ";" click 1 ";" title "Plant Setup" ";" click 2
  sw_robot timeout 10000 ";" gone VorelClass || sw_fail "the setup's window stayed"
  cmp -s "$c/Planted/tool.exe" "$WZ_WORK/v2.0.0/tool.exe" || sw_fail "the newer tool.exe was replaced"
}

# The setup started as $1 (a DOS path).
install() {
  wine "$1" &
  WZ_PID=$!
  walk
  wz_exit 0
  [ "$(cat "$c/Planted/app.txt")" = app ] || sw_fail "app.txt not installed"
}

# No call of a planted function that our programs use, by the programs named in `$1` (a
# pattern). Wine's user32, bound to the planted DLL, calls its W functions on its own.
no_calls() {
  echo "planted DLL, after $2:"
  tr -d '\r' < "$c/planted.log" 2>/dev/null | sed 's/^/  /' || true
  if tr -d '\r' < "$c/planted.log" 2>/dev/null |
    grep -iE "^called (GetFileVersionInfoSizeA|GetFileVersionInfoA|VerQueryValueA|VerFindFileA) .*($1)"; then
    sw_fail "$2: a program of ours called the planted version.dll"
  fi
}

# 1. Beside the setup in a download folder.
mkdir -p "$c/dist"
cp "$WZ_WORK/plant/plant.exe" "$c/dist/plant.exe"
cp "$planted" "$c/dist/version.dll"
install 'C:\dist\plant.exe'
no_calls 'plant.exe' "the setup in C:\\dist"

# 2. Beside the removable-media copy in the temporary folder: the same setup, signed, on
# drive A:. The copy holds the image alone, its security entry cleared.
wz_floppy_drive
floppy=$WZ_FLOPPY
temp=$c/users/$(id -un)/Temp
mkdir -p "$temp"
cp "$planted" "$temp/version.dll"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WZ_WORK/key.pem" -out "$WZ_WORK/cert.pem" \
  -days 2 -subj "/CN=Plant Test" -addext extendedKeyUsage=codeSigning 2>/dev/null
"$SW_KIT/setwright" sign "$WZ_WORK/plant/plant.exe" -o "$floppy/SETUP.EXE" \
  --certificate "$WZ_WORK/cert.pem" --key "$WZ_WORK/key.pem" > /dev/null
rm -rf "$c/Planted"
timeout 120 wine 'A:\SETUP.EXE' || sw_fail "the setup on A: did not relaunch"
copy=$(ls "$temp" | grep -i '^_inst[0-9]*\.exe$' | head -n1)
[ -n "$copy" ] || sw_fail "no _inst copy in the temporary folder"
python3 - "$temp/$copy" <<'PY' || sw_fail "the copy of the signed setup"
import struct, sys
image = open(sys.argv[1], 'rb').read()
pe = struct.unpack_from('<I', image, 0x3C)[0]
assert struct.unpack_from('<II', image, pe + 152) == (0, 0), "security entry kept"
PY
walk  # in the copy, which the first process started before it ended
no_calls "$copy" "the copy $copy in the temporary folder"

# 3. Beside the uninstaller's temporary copy, in the same folder.
sw_robot start 'C:\Planted\uninstall.exe' ";" box "Remove" Yes ";" box "was removed" OK ";" exit 0 ||
  sw_fail "the uninstaller did not run through"
for _ in $(seq 1 100); do
  [ -e "$c/Planted/uninstall.exe" ] || break
  sleep 0.1
done
[ ! -e "$c/Planted/uninstall.exe" ] || sw_fail "the uninstaller's temporary copy did not delete it"
no_calls 'uninstall|swu' "the uninstaller and its temporary copy"
echo "no program of ours called the planted version.dll"
