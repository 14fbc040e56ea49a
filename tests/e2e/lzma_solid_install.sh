#!/usr/bin/env bash
# An LZMA setup in solid blocks through the real setup program: 240 headers and
# documents of this machine and a library one after another in blocks that run over data
# volumes of 64 KB, a patch and its base, an empty file. A newer copy of the library is
# already at its destination, so the quiet run keeps it: the files behind it in its block
# still come out whole. Then the uninstaller removes it all again.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)
name=solid
dir=$WZ_WORK/$name
mkdir -p "$dir/payload/docs"
i=0
for f in $(find /usr/include -maxdepth 1 -name '*.h' -size -24k | sort | head -200) \
  $(find /usr/share/doc -name copyright -size -24k | sort | head -40); do
  i=$((i + 1))
  cp "$f" "$dir/payload/docs/$i.txt"
done
lib=/usr/lib/i386-linux-gnu/wine/i386-windows/version.dll
cp "$lib" "$dir/payload/lib.dll"
base=/usr/lib/i386-linux-gnu/wine/i386-windows/npmshtml.dll
cp "$base" "$dir/payload/base.bin"
python3 - "$base" "$dir/payload/v2.bin" <<'PY'
import sys
b = bytearray(open(sys.argv[1], "rb").read())
b[len(b) // 2:len(b) // 2 + 7] = b"patched"
open(sys.argv[2], "wb").write(b)
PY
: >"$dir/payload/empty.txt"

files=""
for n in $(seq 1 120); do files+="[[file]]"$'\n'"source = \"payload/docs/$n.txt\""$'\n'"target = \"docs\\\\$n.txt\""$'\n'; done
files+=$'[[file]]\nsource = "payload/lib.dll"\ncheck_version = true\n'
for n in $(seq 121 "$i"); do files+="[[file]]"$'\n'"source = \"payload/docs/$n.txt\""$'\n'"target = \"docs\\\\$n.txt\""$'\n'; done
files+=$'[[file]]\nsource = "payload/empty.txt"\n[[file]]\nsource = "payload/base.bin"\n'
files+=$'[[file]]\nsource = "payload/v2.bin"\npatch_from = "base.bin"\n'
wz_project $name <<TOML
$(wz_setup $name)
compression = "lzma"
volume_size = "64KB"
$(wz_language English en 'C:\\Solid' '"1.1" = ""')
$files
TOML
volumes=$(ls "$dir" | grep -c '\.D[0-9]*$')
[ "$volumes" -ge 3 ] || sw_fail "the data fills $volumes volumes, not several"
"$SW_KIT/setwright" inspect --verify "$dir/$name.exe" >"$dir/inspect.txt" ||
  { tail -5 "$dir/inspect.txt" >&2; sw_fail "inspect --verify"; }
grep -q 'data codec: LZMA2' "$dir/inspect.txt" || sw_fail "not an LZMA setup"

# The library at its destination, with a higher file version than the setup's.
mkdir -p "$c/Solid"
python3 - "$lib" "$c/Solid/lib.dll" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
at = b.rfind(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO (the resources come last)
assert at > 0
ms = struct.unpack_from("<I", b, at + 8)[0]
struct.pack_into("<I", b, at + 8, ms + (1 << 16))
open(sys.argv[2], "wb").write(b)
PY
newer=$(sha256sum <"$c/Solid/lib.dll")

status=0
timeout 300 wine "$dir/$name.exe" /QUIET "/DIR=C:\\Solid" "/LOG=C:\\solid.log" || status=$?
[ "$status" = 0 ] || { cat "$c/solid.log" >&2 || true; sw_fail "the quiet install ended with $status"; }
[ "$(sha256sum <"$c/Solid/lib.dll")" = "$newer" ] || sw_fail "the newer library was replaced"
for n in $(seq 1 "$i"); do
  cmp "$c/Solid/docs/$n.txt" "$dir/payload/docs/$n.txt" || sw_fail "docs\\$n.txt differs"
done
cmp "$c/Solid/base.bin" "$dir/payload/base.bin" || sw_fail "the patch's base differs"
cmp "$c/Solid/v2.bin" "$dir/payload/v2.bin" || sw_fail "the patched file differs"
[ -f "$c/Solid/empty.txt" ] && [ ! -s "$c/Solid/empty.txt" ] || sw_fail "the empty file"
echo "ok: $i files in solid blocks over $volumes volumes, the library kept"

status=0
timeout 120 wine "C:\\Solid\\uninstall.exe" /QUIET || status=$?
[ "$status" = 0 ] || sw_fail "the uninstaller ended with $status"
[ ! -e "$c/Solid/docs/1.txt" ] && [ ! -e "$c/Solid/v2.bin" ] || sw_fail "files left behind"
echo "ok: removed"
