# Shared by the builder's command tests (sourced; not a test of its own).

fail() { echo "FAIL: $*" >&2; exit 1; }

# A stand-in kit in DIR: a program image of 2140 bytes whose stub size field says so,
# and a 600-byte uninstaller.
make_stand_in_kit() {
  mkdir -p "$1"
  { printf 'MZ'; head -c 1000 /dev/zero; printf 'wwgT)H\x5c\x08\0\0'; head -c 1128 /dev/zero; } > "$1/setup.exe"
  head -c 600 /dev/zero > "$1/uninstall.exe"
}
