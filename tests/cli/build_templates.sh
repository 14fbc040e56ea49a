#!/usr/bin/env bash
# A project brings its own dialog: a resource file compiled by the resource compiler of
# the Windows tool chain is taken, and one that lacks a control the page needs is refused
# with the place in the project file.
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$1
rc=$(command -v i686-w64-mingw32-windres || true)
[ -n "$rc" ] || { echo "no windres: skipped"; exit 0; }
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
make_stand_in_kit "$t/kit"

cat > "$t/folder.rc" <<'RC'
#define DS_CONTROL 0x0400
100 DIALOGEX 0, 0, 238, 172
STYLE 0x40000000 | 0x10000000 | DS_CONTROL | 0x40
FONT 8, "MS Sans Serif"
BEGIN
  LTEXT "", 1000, 0, 0, 238, 18
  EDITTEXT 1004, 0, 22, 182, 13, 0x80
  PUSHBUTTON "...", 1005, 188, 21, 50, 14
END
RC
sed 's/EDITTEXT 1004/EDITTEXT 1099/' "$t/folder.rc" > "$t/broken.rc"
"$rc" "$t/folder.rc" -O res -o "$t/folder.res"
"$rc" "$t/broken.rc" -O res -o "$t/broken.res"

project() {
  cat <<TOML
[setup]
name = "Tool"

[[language]]
name = "English"

[templates]
folder = "$1"
TOML
}
project folder.res > "$t/p.toml"
"$sw" build "$t/p.toml" --kit "$t/kit" --quiet || fail "the compiled dialog was refused"
project broken.res > "$t/p.toml"
status=0
"$sw" build "$t/p.toml" --kit "$t/kit" 2>"$t/err" || status=$?
[ "$status" = 1 ] || fail "a dialog without 1004 was taken"
grep -q 'p.toml:8:10: broken.res: the dialog template lacks the control ids 1004' "$t/err" || fail "message: $(cat "$t/err")"
echo ok
