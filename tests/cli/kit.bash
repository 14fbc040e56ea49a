# Shared by the builder's command tests (sourced; not a test of its own).

fail() { echo "FAIL: $*" >&2; exit 1; }

# A stand-in kit in DIR: a program image of 1024 bytes, PE headers with an empty
# resource section as the last section (so that a product's version resource and icon
# can be written into it), the marker with a stub size field that says 1024 amid the
# headers; and a 600-byte uninstaller.
make_stand_in_kit() {
  mkdir -p "$1"
  python3 - "$1/setup.exe" <<'PY'
import struct, sys
image = bytearray(1024)
image[0:2] = b'MZ'
struct.pack_into('<I', image, 0x3C, 0x40)
struct.pack_into('<4sHHIIIHH', image, 0x40, b'PE\0\0', 0x14C, 1, 0, 0, 0, 224, 0x102)
optional = 0x58
struct.pack_into('<HBBIIIIII', image, optional, 0x10B, 0, 0, 0, 0x200, 0, 0, 0, 0)
struct.pack_into('<IIIHHHHHHIIIIHH', image, optional + 28, 0x400000, 0x1000, 0x200, 4, 0, 0, 0,
                 4, 0, 0, 0x2000, 0x200, 0, 2, 0)
struct.pack_into('<IIIIII', image, optional + 72, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
struct.pack_into('<II', image, optional + 96 + 2 * 8, 0x1000, 16)  # the resource directory
struct.pack_into('<8sIIIIIIHHI', image, optional + 224, b'.rsrc', 16, 0x1000, 0x200, 0x200,
                 0, 0, 0, 0, 0x40000040)
image[0x160:0x16A] = b'wwgT)H' + struct.pack('<I', len(image))
open(sys.argv[1], 'wb').write(image)
PY
  head -c 600 /dev/zero > "$1/uninstall.exe"
}
