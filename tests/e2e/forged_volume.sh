#!/usr/bin/env bash
# A signed setup with a data volume, installed, then its volume forged as someone who can
# change one file on a mirror would: a library's stored bytes replaced by another real
# library's, padded, with the 32-bit checksum kept. The program file is untouched, so its
# signature still verifies; the setup refuses the forged file by the digest its program
# file records (error 21), and the library installed before stays as it was.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)
work=$SW_TEST_DIR/forged
mkdir -p "$work/payload" "$c/logs"
dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
library=$dlls/samlib.dll    # installed as tool.dll: one stored block, whole in .D01
other=$dlls/winnls32.dll    # the program put in its place
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Forged Volume Test" -addext extendedKeyUsage=codeSigning 2>/dev/null
cp "$library" "$work/payload/tool.dll"
head -c 1400000 /dev/urandom > "$work/payload/filler.bin"  # fills the program file's share
cat > "$work/project.toml" <<TOML
$(wz_setup forged)
compression = 0
volume_size = "floppy"
$(wz_language English en 'C:\\Product' '"1.1" = ""')
[[file]]
source = "payload/filler.bin"
[[file]]
source = "payload/tool.dll"
[signing]
certificate = "$work/cert.pem"
key = "$work/key.pem"
TOML
"$SW_KIT/setwright" build "$work/project.toml" > "$SW_ARTIFACTS/build.txt" 2>&1 ||
  sw_fail "build: $(cat "$SW_ARTIFACTS/build.txt")"
[ -e "$work/forged.D01" ] || sw_fail "no data volume: $(ls "$work")"
mkdir -p "$c/mirror" "$c/forgery"
cp "$work/forged.exe" "$work/forged.D01" "$c/mirror/"

quiet() {  # PROGRAM CODE: a quiet install into C:\Product that must end with CODE
  local status=0
  timeout 120 wine "$1" /QUIET '/DIR=C:\Product' '/LOG=C:\logs\forged.log' || status=$?
  [ "$status" = "$2" ] || sw_fail "$1 ended with $status, not $2; log: $(cat "$c/logs/forged.log")"
}
quiet 'C:\mirror\forged.exe' 0
cmp -s "$c/Product/tool.dll" "$library" || sw_fail "the genuine setup did not install tool.dll"

cp "$work/forged.exe" "$work/forged.D01" "$c/forgery/"
python3 "$SW_SOURCE_DIR/tests/cli/forge_file.py" "$library" "$other" "$c/forgery/forged.D01" > /dev/null
osslsigncode verify -CAfile "$work/cert.pem" -in "$c/forgery/forged.exe" > /dev/null 2>&1 ||
  sw_fail "the forgery changed the signed program file"
# A reinstall removes the earlier installation of its name first: the registration goes,
# so that the forged setup meets the installed tool.dll.
wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test' /f > /dev/null 2>&1
quiet 'C:\forgery\forged.exe' 21
cmp -s "$c/Product/tool.dll" "$library" || sw_fail "the forged setup replaced tool.dll"
left=$(find "$c/Product" -name '*.$$*')
[ -z "$left" ] || sw_fail "temporary files left: $left"
grep -qxF 'error 21 (checksum): C:\Product\tool.dll' <(tr -d '\r' < "$c/logs/forged.log") ||
  sw_fail "the log: $(cat "$c/logs/forged.log")"
echo ok
