#!/usr/bin/env bash
# The example project, signed with a certificate made here (openssl), carries its
# version and icon as the system reads them, verifies with osslsigncode, and installs
# end to end under Wine; with bytes behind its signature it is incomplete, text (6, 31)
# and -1 as for an unsigned setup. The kit's setup program and uninstaller carry a
# well-formed manifest asking for administrator rights and nothing that changes the look.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)
work=$SW_TEST_DIR/signed
mkdir -p "$work"
cp -r "$SW_SOURCE_DIR/examples/hello" "$work/hello"
rm -f "$work/hello/"*.exe

export HELLO_SIGNING_PASSWORD="example-$$"
openssl req -x509 -newkey rsa:2048 -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Example Tools/O=Example Tools" -addext extendedKeyUsage=codeSigning \
  -passout env:HELLO_SIGNING_PASSWORD 2>/dev/null
openssl pkcs12 -export -in "$work/cert.pem" -inkey "$work/key.pem" -passin env:HELLO_SIGNING_PASSWORD \
  -out "$work/cert.p12" -passout env:HELLO_SIGNING_PASSWORD
printf '\n[signing]\npkcs12 = "../cert.p12"\npassword_env = "HELLO_SIGNING_PASSWORD"\n' >> "$work/hello/setup.toml"
setup=$work/hello/hello-setup.exe
"$SW_KIT/setwright" build "$work/hello/setup.toml" > "$SW_ARTIFACTS/build.txt" 2>&1 ||
  sw_fail "building the signed example: $(cat "$SW_ARTIFACTS/build.txt")"
osslsigncode verify -CAfile "$work/cert.pem" -in "$setup" > "$SW_ARTIFACTS/verify.txt" 2>&1 ||
  sw_fail "osslsigncode verify: $(tail -5 "$SW_ARTIFACTS/verify.txt")"
"$SW_KIT/setwright" inspect --verify "$setup" > "$SW_ARTIFACTS/inspect.txt" ||
  sw_fail "inspect --verify: $(grep -E 'verdict|signature|FAILED' "$SW_ARTIFACTS/inspect.txt")"
grep -q '^signature: signed by "CN=Example Tools, O=Example Tools"' "$SW_ARTIFACTS/inspect.txt" ||
  sw_fail "not signed by the test certificate"

# The identity as the system reads it: the version resource, the icon as drawn (against
# ImageMagick's reading of the project's icon), the image checksum.
probe() { wine "$SW_W32_BIN/identity_probe.exe" "$@" | tr -d '\r'; }
cp "$setup" "$c/hello-setup.exe"
probe 'C:\hello-setup.exe' > "$SW_ARTIFACTS/identity.txt" || sw_fail "the probe could not open the setup"
expect() { grep -qxF "$1" "$SW_ARTIFACTS/identity.txt" || sw_fail "identity lacks '$1': $(cat "$SW_ARTIFACTS/identity.txt")"; }
expect "version 1.0.0.0"
expect "string CompanyName Example Tools"
expect "string FileDescription Hello Setwright 1.0 Setup"
expect "string ProductName Hello Setwright"
expect "string ProductVersion 1.0.0"
expect "string OriginalFilename hello-setup.exe"
expect "checksum ok"
for x in 16 6; do
  expect "icon $x,16 $(convert "$work/hello/hello.ico[0]" -format "%[hex:p{$x,16}]" info: | cut -c1-6)"
done
expect "manifest $(stat -c %s "$SW_SOURCE_DIR/setup/setup.manifest")"

# Unsigned, the checksum is the builder's own, over the whole program file.
sed '/^\[signing\]/,$d' "$work/hello/setup.toml" > "$work/hello/unsigned.toml"
"$SW_KIT/setwright" build "$work/hello/unsigned.toml" -o "$c/unsigned-setup.exe" -q
probe 'C:\unsigned-setup.exe' | grep -qx "checksum ok" || sw_fail "the unsigned setup's checksum"

# The kit's own programs: the manifest as built in, well-formed, administrator rights,
# no common controls of version 6, and the system's density declared (dpiAware true: the
# programs draw for it, and are not stretched as bitmaps).
for program in setup uninstall; do
  cp "$SW_KIT/$program.exe" "$c/kit-$program.exe"
  probe "C:\\kit-$program.exe" "C:\\$program.manifest" > "$SW_ARTIFACTS/kit-$program.txt"
  grep -q '^manifest ' "$SW_ARTIFACTS/kit-$program.txt" || sw_fail "$program.exe carries no manifest"
  python3 - "$c/$program.manifest" <<'PY' || sw_fail "the manifest of $program.exe"
import sys, xml.dom.minidom
doc = xml.dom.minidom.parse(sys.argv[1])
levels = [e.getAttribute("level") for e in doc.getElementsByTagName("requestedExecutionLevel")]
assert levels == ["requireAdministrator"], levels
assert len(doc.getElementsByTagName("supportedOS")) >= 4
text = open(sys.argv[1]).read()
assert "Common-Controls" not in text, text
ns = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
aware = [e.firstChild.data for e in doc.getElementsByTagNameNS(ns, "dpiAware")]
assert aware == ["true"], aware
assert [e.namespaceURI for e in doc.getElementsByTagName("windowsSettings")] == ["urn:schemas-microsoft-com:asm.v3"]
PY
done

# The signed setup installs: its pages in order, the folder created, the files in place.
cp "$setup" "$c/signed-setup.exe"
wine 'C:\signed-setup.exe' &
WZ_PID=$!
page() { wz_robot timeout 20000 ";" contains 1000 "$1" ";" enabled 1 yes ";" click 1; }
page "Welcome to the setup of Hello Setwright"
page "Please read the following"
page "Please choose the language"
page "Setup installs Hello Setwright in this folder"
wz_robot box "create it" Yes
page "Setup now has all it needs"
wz_robot timeout 30000 ";" contains 1000 "Hello Setwright has been installed"
wz_shot signed-finish
wz_robot check 1015 off ";" click 1 ";" timeout 20000 ";" enabled 1 no ";" contains 1006 "example.org/hello" ";" click 2
wz_exit 0
folder="$c/Program Files/Hello Setwright"
cmp "$folder/hello.txt" "$SW_SOURCE_DIR/examples/hello/hello.txt" || sw_fail "hello.txt not installed"
cmp "$folder/readme.txt" "$SW_SOURCE_DIR/examples/hello/readme.txt" || sw_fail "readme.txt not installed"
[ -f "$folder/uninstall.exe" ] || sw_fail "no uninstaller"

# Bytes behind the signature: the box "incomplete or damaged", then -1.
cp "$setup" "$c/appended-setup.exe"
printf 'appended' >> "$c/appended-setup.exe"
sw_robot timeout 20000 ";" start 'C:\appended-setup.exe' ";" box "incomplete or damaged" OK ";" exit -1 ||
  sw_fail "the setup with bytes behind its signature did not end with the notice and -1"
echo "the signed example verifies, shows its identity, installs, and refuses bytes behind its signature"
