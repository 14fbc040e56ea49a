#!/usr/bin/env bash
# File digests: a signed setup with data volumes records a SHA-256 digest of every file in
# its program file (FileDigests), so that its signature vouches for the files in the
# volumes too. A file in .D01 replaced by other bytes with its checksum kept still passes
# osslsigncode (the volumes are not signed), but inspect --verify and extract refuse it.
# A signed setup with volumes is never built without digests, `sign` refuses one made
# without them, and inspect --verify reports such a setup's signature as not covering its
# volumes; setups without a signature or volumes record digests only when asked.
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$1
here=$(cd "$(dirname "$0")" && pwd)
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
make_stand_in_kit "$t/kit"
command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (scripts/install-deps.sh)"

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$t/key.pem" -out "$t/cert.pem" -days 2 \
  -subj "/CN=Digest Test Publisher" -addext extendedKeyUsage=codeSigning 2>/dev/null
mkdir -p "$t/p"
head -c 25000 /dev/urandom > "$t/p/filler.bin"
head -c 20000 /dev/urandom > "$t/p/tool.exe"
project() {  # $1: extra [setup] lines, $2: the [signing] table or nothing
  cat > "$t/p/setup.toml" <<TOML
[setup]
name = "Digests"
output = "out/setup.exe"
compression = 0
$1
[[language]]
name = "English"
[[file]]
source = "filler.bin"
[[file]]
source = "tool.exe"
$2
TOML
}
signing="[signing]
certificate = \"$t/cert.pem\"
key = \"$t/key.pem\""
json_get() { python3 -c "import json,sys; j=json.load(open(sys.argv[1])); print(eval(sys.argv[2]))" "$@"; }

# Signed, with volumes: every entry's digest is the SHA-256 of its file.
project 'volume_size = "64KB"' "$signing"
"$sw" build "$t/p/setup.toml" --kit "$t/kit" -q || fail "signed build with volumes"
ls "$t/p/out/setup.D01" > /dev/null || fail "no data volume was written"
"$sw" inspect --json "$t/p/out/setup.exe" > "$t/inspect.json"
[ "$(json_get "$t/inspect.json" '[c["name"] for c in j["chunks"]].count("FileDigests")')" = 1 ] ||
  fail "no FileDigests chunk: $(json_get "$t/inspect.json" '[c["name"] for c in j["chunks"]]')"
for f in filler.bin tool.exe; do
  got=$(json_get "$t/inspect.json" "[e['sha256'] for e in j['languages'][0]['files'] if e['targetName'] == '$f'][0]")
  [ "$got" = "$(sha256sum "$t/p/$f" | cut -c1-64)" ] || fail "$f: recorded digest $got"
done
"$sw" inspect --verify "$t/p/out/setup.exe" > "$t/verify.txt" || fail "inspect --verify: $(tail -5 "$t/verify.txt")"

# tool.exe replaced in the volume by the start of another program, the checksum kept.
cp -r "$t/p/out" "$t/forged"
head -c 12000 "$sw" > "$t/other-program"
python3 "$here/forge_file.py" "$t/p/tool.exe" "$t/other-program" "$t/forged"/setup.D* > /dev/null
osslsigncode verify -CAfile "$t/cert.pem" -in "$t/forged/setup.exe" > /dev/null 2>&1 ||
  fail "osslsigncode no longer verifies the program file (the forgery should leave it alone)"
if "$sw" inspect --verify "$t/forged/setup.exe" > "$t/forged.txt"; then
  fail "inspect --verify accepted the forged volume"
fi
entry_verdict() { sed -n "/\] \"$1\"\$/,/verify:/p" "$t/forged.txt" | tail -1; }
entry_verdict tool.exe | grep -q 'verify: "failed: contents differ from the SHA-256 digest' ||
  fail "forged: $(grep -n 'verify' "$t/forged.txt")"
entry_verdict filler.bin | grep -q 'verify: "ok"' || fail "the sound file failed too"
if "$sw" extract "$t/forged/setup.exe" -o "$t/x" > "$t/extract.txt" 2>&1; then
  fail "extract accepted the forged volume"
fi
grep -q 'tool.exe.*SHA-256 digest' "$t/extract.txt" || fail "extract: $(cat "$t/extract.txt")"
[ ! -e "$t/x/tool.exe" ] || fail "extract wrote the forged file"
[ -z "$(ls -A "$t/x" | grep part)" ] || fail "extract left a partial file: $(ls -A "$t/x")"

# A signed setup with volumes is never built without digests.
project $'volume_size = "64KB"\ndigests = false' "$signing"
if "$sw" build "$t/p/setup.toml" --kit "$t/kit" > "$t/err.txt" 2>&1; then fail "built signed volumes without digests"; fi
grep -q 'setup.toml:6:11: a signed setup with data volumes records its files' "$t/err.txt" ||
  fail "error: $(cat "$t/err.txt")"

# Made without them (unsigned): `sign` refuses it; signed anyway, inspect --verify says
# that the signature does not cover the volumes.
project $'volume_size = "64KB"\ndigests = false' ""
"$sw" build "$t/p/setup.toml" --kit "$t/kit" -q || fail "unsigned build with volumes, no digests"
"$sw" inspect --json "$t/p/out/setup.exe" > "$t/plain.json"
[ "$(json_get "$t/plain.json" '[c["name"] for c in j["chunks"]].count("FileDigests")')" = 0 ] ||
  fail "digests = false recorded digests"
if "$sw" sign "$t/p/out/setup.exe" --certificate "$t/cert.pem" --key "$t/key.pem" 2> "$t/sign.txt"; then
  fail "signed a setup whose volumes carry no digests"
fi
grep -q 'lie in its data volumes and the program file records no digest' "$t/sign.txt" ||
  fail "sign: $(cat "$t/sign.txt")"
osslsigncode sign -certs "$t/cert.pem" -key "$t/key.pem" -in "$t/p/out/setup.exe" \
  -out "$t/oldstyle.exe" > /dev/null
for v in "$t/p/out"/setup.D*; do cp "$v" "$t/oldstyle.${v##*.}"; done
if "$sw" inspect --verify "$t/oldstyle.exe" > "$t/oldstyle.txt"; then
  fail "inspect --verify vouched for volumes no digest covers"
fi
grep -q '^signature check: FAILED, [0-9]* file(s) lie in the data volumes without a digest' "$t/oldstyle.txt" ||
  fail "old style: $(grep signature "$t/oldstyle.txt")"

# Neither signed nor with volumes: no digests unless asked; asked, they verify.
project "" ""
"$sw" build "$t/p/setup.toml" --kit "$t/kit" -q
"$sw" inspect --json "$t/p/out/setup.exe" > "$t/single.json"
[ "$(json_get "$t/single.json" '[c["name"] for c in j["chunks"]].count("FileDigests")')" = 0 ] ||
  fail "a single unsigned setup recorded digests by default"
project "digests = true" ""
"$sw" build "$t/p/setup.toml" --kit "$t/kit" -q
"$sw" inspect --verify --json "$t/p/out/setup.exe" > "$t/asked.json" || fail "inspect --verify with digests asked for"
[ "$(json_get "$t/asked.json" 'len([e for e in j["languages"][0]["files"] if len(e.get("sha256", "")) == 64])')" = 3 ] ||
  fail "not every entry (the uninstaller's included) has a digest"
echo ok
