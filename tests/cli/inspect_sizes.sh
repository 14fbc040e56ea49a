#!/usr/bin/env bash
# inspect --sizes: every byte of the program file counted once (the image, each kind of
# chunk, the data block, a signature behind it), the figures adding up to the file's size
# in the table and in --json; the data by file, largest first, each stored content once
# whichever languages install it, a patch with its base; the volumes each to its own size.
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
make_stand_in_kit "$t/kit"
head -c 200000 /dev/urandom > "$t/big.bin"
head -c 120000 /dev/zero > "$t/zeros.bin"
head -c 500000 /dev/urandom > "$t/more.bin"
printf 'readme' > "$t/readme.txt"
cp "$t/big.bin" "$t/big2.bin"
printf 'changed' | dd of="$t/big2.bin" bs=1 seek=5000 conv=notrunc 2>/dev/null
cat > "$t/p.toml" <<'TOML'
[setup]
name = "Sizes"
volume_size = "250KB"

[[language]]
name = "English"

[[language]]
name = "Deutsch"
catalogue = "de"

[[file]]
source = "big.bin"

[[file]]
source = "big2.bin"
patch_from = "big.bin"

[[file]]
source = "zeros.bin"
languages = ["Deutsch"]

[[file]]
source = "readme.txt"

[[file]]
source = "more.bin"
TOML
"$sw" build "$t/p.toml" --kit "$t/kit" -o "$t/s.exe" --quiet
[ -f "$t/s.D01" ] && [ -f "$t/s.D02" ] || fail "no volumes: $(ls "$t")"

check() {  # SETUP
  "$sw" inspect --sizes --json "$1" > "$t/sizes.json" || fail "inspect --sizes --json $1"
  python3 - "$1" "$t/sizes.json" <<'PY' || fail "the figures of $1 do not add up"
import json, os, sys
setup, j = sys.argv[1], json.load(open(sys.argv[2]))
size = os.path.getsize(setup)
counted = j["programImage"] + sum(c["bytes"] for c in j["chunks"]) + j["dataBlockHeader"] \
    + j["dataInFile"] + j["afterData"]
assert j["fileSize"] == size and counted == size and j["counted"] == size and j["addsUp"], j
d = j["data"]
assert d["total"] == j["dataInFile"] + sum(v["data"] for v in j["volumes"]), d
assert d["ofFiles"] == sum(f["packed"] for f in d["files"]) == d["total"], d
for v in j["volumes"]:
    assert v["size"] == os.path.getsize(v["path"]) == v["lengthField"] + v["data"], v
packed = [f["packed"] for f in d["files"]]
assert packed == sorted(packed, reverse=True), packed
names = [f["name"] for f in d["files"]]
assert len(names) == len(set(names)) or names.count("uninstall.exe") == 2, names
big = [f for f in d["files"] if f["name"] == "big.bin"][0]
assert big["languages"] == ["English", "Deutsch"] and big["unpacked"] == 200000, big
patch = [f for f in d["files"] if f["name"] == "big2.bin"][0]
assert patch["patch"] and patch["base"] == {"name": "big.bin", "size": 200000}, patch
assert patch["packed"] < 20000, patch
zeros = [f for f in d["files"] if f["name"] == "zeros.bin"][0]
assert zeros["languages"] == ["Deutsch"], zeros
de = [l for l in j["languages"] if l["name"] == "Deutsch"][0]
assert de["texts"] > 0 and de["fileList"] > 0 and de["ownData"] >= zeros["packed"], de
PY
  "$sw" inspect --sizes "$1" > "$t/sizes.txt" || fail "inspect --sizes $1"
  grep -q "= the file's size" "$t/sizes.txt" || fail "the table does not add up: $(cat "$t/sizes.txt")"
  grep -q "big2.bin (a patch against big.bin, 200,000 bytes)" "$t/sizes.txt" || fail "no patch in the table"
  grep -q "^data volumes" "$t/sizes.txt" || fail "no volumes in the table"
}
check "$t/s.exe"

# Signed: the certificate table behind the data is counted too.
if command -v osslsigncode >/dev/null && command -v openssl >/dev/null; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$t/key.pem" -out "$t/cert.pem" -days 2 \
    -subj "/CN=Sizes Test" -addext extendedKeyUsage=codeSigning 2>/dev/null
  printf '[signing]\ncertificate = "cert.pem"\nkey = "key.pem"\n' >> "$t/p.toml"
  if "$sw" build "$t/p.toml" --kit "$t/kit" -o "$t/signed.exe" --quiet 2> "$t/sign.log"; then
    check "$t/signed.exe"
    grep -q "code signature" "$t/sizes.txt" || fail "the signature is not counted: $(cat "$t/sizes.txt")"
  else
    echo "note: the stand-in kit cannot be signed here: $(tail -1 "$t/sign.log")"
  fi
fi

# A file that is no setup: exit 2; --sizes and --verify do not go together.
status=0
"$sw" inspect --sizes "$t/readme.txt" > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "no setup: exit $status"
"$sw" inspect --sizes --verify "$t/s.exe" > /dev/null 2>&1 && fail "--sizes with --verify was taken"
echo ok
