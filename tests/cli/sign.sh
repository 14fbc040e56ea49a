#!/usr/bin/env bash
# Code signing with osslsigncode and a certificate made here with openssl: a build with
# [signing] and `setwright sign` of a build made earlier give setups that osslsigncode
# verifies and that read back complete; a byte changed inside the archive fails the
# check, bytes behind the signature make the setup incomplete; a time stamp server on
# this machine stamps the signature; the password appears in no output, and a failure
# leaves nothing behind.
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
t=$(mktemp -d)
tsa=
trap 'if [ -n "$tsa" ]; then kill "$tsa" 2>/dev/null || true; fi; rm -rf "$t"' EXIT
make_stand_in_kit "$t/kit"
command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (scripts/install-deps.sh)"

secret="pw-$$-not-in-any-output"
export SIGN_TEST_PASSWORD=$secret
openssl req -x509 -newkey rsa:2048 -keyout "$t/key.pem" -out "$t/cert.pem" -days 2 \
  -subj "/CN=Sign Test Publisher/O=Example Tools" -addext extendedKeyUsage=codeSigning \
  -passout env:SIGN_TEST_PASSWORD 2>/dev/null
openssl pkcs12 -export -in "$t/cert.pem" -inkey "$t/key.pem" -passin env:SIGN_TEST_PASSWORD \
  -out "$t/cert.p12" -passout env:SIGN_TEST_PASSWORD
mkdir -p "$t/p"
cp "$src/examples/hello/hello.txt" "$t/p/"
cat > "$t/p/setup.toml" <<TOML
[setup]
name = "Signed"
output = "signed.exe"
web_address = "https://example.org/signed"
version = "3.1.4"
[[language]]
name = "English"
[[file]]
source = "hello.txt"
[signing]
pkcs12 = "$t/cert.p12"
password_env = "SIGN_TEST_PASSWORD"
TOML

"$sw" build "$t/p/setup.toml" --kit "$t/kit" > "$t/out.txt" 2>&1 || fail "signed build: $(cat "$t/out.txt")"
"$sw" inspect --verify "$t/p/signed.exe" > "$t/inspect.txt" || fail "inspect --verify: $(tail -5 "$t/inspect.txt")"
grep -q '^verdict: complete' "$t/inspect.txt" || fail "the signed setup is not complete"
grep -q '^signature: signed by "CN=Sign Test Publisher, O=Example Tools"' "$t/inspect.txt" ||
  fail "signer: $(grep signature "$t/inspect.txt")"
grep -q '^signature check: ok' "$t/inspect.txt" || fail "check: $(grep 'signature check' "$t/inspect.txt")"
osslsigncode verify -CAfile "$t/cert.pem" -in "$t/p/signed.exe" > "$t/verify.txt" 2>&1 ||
  fail "osslsigncode verify: $(tail -5 "$t/verify.txt")"
ls -A "$t/p" | grep -q 'part\|signed[0-9]\|setwright-sign' && fail "work files left: $(ls -A "$t/p")"

# One byte inside the archive changed: the signed digest no longer matches.
cp "$t/p/signed.exe" "$t/changed.exe"
at=$(( $(stat -c %s "$t/kit/setup.exe") + 100 ))
printf '\xA5' | dd of="$t/changed.exe" bs=1 seek="$at" conv=notrunc status=none
if "$sw" inspect --verify "$t/changed.exe" > "$t/changed.txt"; then fail "a changed setup passed inspect --verify"; fi
grep -q '^signature check: FAILED, the file has changed since it was signed' "$t/changed.txt" ||
  fail "changed: $(grep signature "$t/changed.txt")"
if osslsigncode verify -CAfile "$t/cert.pem" -in "$t/changed.exe" > /dev/null 2>&1; then
  fail "osslsigncode verified a changed setup"
fi
# Bytes behind the signature: incomplete, as bytes behind an unsigned setup's data are.
cp "$t/p/signed.exe" "$t/appended.exe"
printf 'xyz' >> "$t/appended.exe"
"$sw" inspect "$t/appended.exe" > "$t/appended.txt" && fail "inspect accepted bytes after the signature"
grep -q '^verdict: incomplete' "$t/appended.txt" || fail "bytes after the signature: $(grep verdict "$t/appended.txt")"
"$sw" inspect --verify "$t/appended.exe" > "$t/appended.txt" && fail "inspect --verify accepted bytes after the signature"
[ "$(tail -1 "$t/appended.txt")" = "verify: FAILED" ] || fail "last line: $(tail -1 "$t/appended.txt")"
# The certificate table grown over bytes the signature does not cover, and a second entry
# in it: the system may still read the file as signed, --verify does not.
grow() {  # FILE BYTES: appends BYTES (hex) and counts them into the security entry's size
  python3 - "$1" "$2" <<'PY'
import struct, sys
path, extra = sys.argv[1], bytes.fromhex(sys.argv[2])
data = bytearray(open(path, "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
entry = pe + 24 + 96 + 4 * 8  # the security entry of a PE32 image's data directory
at, size = struct.unpack_from("<II", data, entry)
struct.pack_into("<II", data, entry, at, size + len(extra))
open(path, "wb").write(data + extra)
PY
}
cp "$t/p/signed.exe" "$t/grown.exe"
grow "$t/grown.exe" 6d6f72652062797465732121
cp "$t/p/signed.exe" "$t/second.exe"
grow "$t/second.exe" 1000000000020200414243444546474849
for f in grown second; do
  "$sw" inspect --verify "$t/$f.exe" > "$t/$f.txt" && fail "inspect --verify accepted the $f table"
  [ "$(tail -1 "$t/$f.txt")" = "verify: FAILED" ] || fail "$f: last line $(tail -1 "$t/$f.txt")"
done
grep -q '^signature check: FAILED, the certificate table holds 1[0-9] bytes after the signature that it does not cover' \
  "$t/grown.txt" || fail "grown table: $(grep signature "$t/grown.txt")"
grep -q '^signature check: FAILED, the certificate table holds a second entry' "$t/second.txt" ||
  fail "second entry: $(grep signature "$t/second.txt")"

# Without the password's variable: an error at password_env's line; nothing written.
rm "$t/p/signed.exe"
if env -u SIGN_TEST_PASSWORD "$sw" build "$t/p/setup.toml" --kit "$t/kit" > "$t/err.txt" 2>&1; then
  fail "built without the password"
fi
grep -q 'setup.toml:12:16: the environment variable SIGN_TEST_PASSWORD' "$t/err.txt" || fail "error: $(cat "$t/err.txt")"
[ -z "$(ls -A "$t/p" | grep -v 'setup.toml\|hello.txt')" ] || fail "a failed build left: $(ls -A "$t/p")"

# A setup built earlier, signed with a certificate and key: into another file (the input
# stays as it is), then in place, then again (the signature is replaced, not nested).
sed -i '/^\[signing\]/,$d' "$t/p/setup.toml"
"$sw" build "$t/p/setup.toml" --kit "$t/kit" -q
cp "$t/p/signed.exe" "$t/unsigned.exe"
"$sw" inspect "$t/p/signed.exe" > "$t/unsigned.txt"
grep -q '^signature: none' "$t/unsigned.txt" || fail "an unsigned build carries a signature"
"$sw" sign "$t/p/signed.exe" -o "$t/copy.exe" --certificate "$t/cert.pem" --key "$t/key.pem" \
  --password-env SIGN_TEST_PASSWORD >> "$t/out.txt" 2>&1 || fail "sign -o: $(tail -3 "$t/out.txt")"
cmp -s "$t/p/signed.exe" "$t/unsigned.exe" || fail "sign -o changed its input"
"$sw" sign "$t/p/signed.exe" --pkcs12 "$t/cert.p12" --password-env SIGN_TEST_PASSWORD --json > "$t/sign.json"
python3 -c 'import json,sys; j=json.load(open(sys.argv[1])); assert j["ok"] and j["signer"].startswith("CN=Sign Test Publisher"), j' "$t/sign.json"
size=$(stat -c %s "$t/p/signed.exe")
"$sw" sign "$t/p/signed.exe" --pkcs12 "$t/cert.p12" --password-env SIGN_TEST_PASSWORD >> "$t/out.txt"
[ "$(stat -c %s "$t/p/signed.exe")" -le $((size + 8)) ] || fail "signing twice nested a second signature"
for f in "$t/copy.exe" "$t/p/signed.exe"; do
  osslsigncode verify -CAfile "$t/cert.pem" -in "$f" > /dev/null 2>&1 || fail "osslsigncode verify $f"
  "$sw" inspect --verify "$f" > /dev/null || fail "inspect --verify $f"
done
# A setup cut short is no setup to sign.
head -c $(($(stat -c %s "$t/unsigned.exe") - 10)) "$t/unsigned.exe" > "$t/cut.exe"
if "$sw" sign "$t/cut.exe" --pkcs12 "$t/cert.p12" --password-env SIGN_TEST_PASSWORD 2> "$t/cut.txt"; then
  fail "signed a setup cut short"
fi
grep -q 'the file is incomplete' "$t/cut.txt" || fail "cut: $(cat "$t/cut.txt")"

# A time stamp from a time stamp server on this machine (openssl's, behind a one-request
# HTTP server on the loopback address): the signature carries it.
mkdir -p "$t/tsa"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$t/tsa/tsa.key" -out "$t/tsa/tsa.pem" -days 2 \
  -subj "/CN=Test Time Stamps" -addext "extendedKeyUsage=critical,timeStamping" 2>/dev/null
echo 01 > "$t/tsa/serial"
printf '[ tsa ]\ndefault_tsa = test\n[ test ]\nserial = %s\nsigner_cert = %s\nsigner_key = %s\n' \
  "$t/tsa/serial" "$t/tsa/tsa.pem" "$t/tsa/tsa.key" > "$t/tsa/tsa.cnf"
printf 'signer_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256, sha1\ness_cert_id_alg = sha1\n' \
  >> "$t/tsa/tsa.cnf"
python3 - "$t/tsa/tsa.cnf" > "$t/tsa/port" <<'PY' &
import http.server, subprocess, sys
config = sys.argv[1]
class Reply(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        answer = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", "/dev/stdin",
                                 "-out", "/dev/stdout"], input=query, capture_output=True).stdout
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Reply)
server.timeout = 60
print(server.server_address[1], flush=True)
server.handle_request()
PY
tsa=$!
for _ in $(seq 1 100); do [ -s "$t/tsa/port" ] && break; sleep 0.05; done
"$sw" sign "$t/unsigned.exe" -o "$t/stamped.exe" --pkcs12 "$t/cert.p12" --password-env SIGN_TEST_PASSWORD \
  --timestamp-server "http://127.0.0.1:$(cat "$t/tsa/port")" >> "$t/out.txt" 2>&1 ||
  fail "time-stamped signing: $(tail -3 "$t/out.txt")"
wait "$tsa" || true
"$sw" inspect --verify "$t/stamped.exe" > "$t/stamped.txt" || fail "inspect --verify of the time-stamped setup"
grep -q '^signature: signed by .*, time-stamped;' "$t/stamped.txt" || fail "no time stamp: $(grep signature "$t/stamped.txt")"

! grep -rqF "$secret" "$t/out.txt" "$t/err.txt" "$t/sign.json" "$t/inspect.txt" || fail "the password was printed"
echo ok
