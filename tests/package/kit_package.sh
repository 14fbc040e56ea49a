#!/usr/bin/env bash
# The kit as a Debian package (make deb: Debian's own tools on debian/, in this build's
# trees): what it holds, the version the project declares, the Windows programs as built,
# and, unpacked, a setwright that finds them in share/setwright and builds a setup that
# reads back whole.
#   kit_package.sh SOURCE-DIR BUILD-ROOT
set -euo pipefail
src=$1
build_root=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
make -C "$src" deb BUILD="$build_root" DEB_OUT="$t/deb" JOBS=2 > "$t/make-deb.log" 2>&1 ||
  fail "make deb: $(tail -20 "$t/make-deb.log")"
want=$(sed -nE 's/^project\(Setwright VERSION ([0-9.]+).*/\1/p' "$src/CMakeLists.txt")
deb="$t/deb/setwright_${want}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$t/deb")"
[ "$(dpkg-deb -f "$deb" Version)" = "$want" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/setwright ./usr/share/setwright/setup.exe ./usr/share/setwright/uninstall.exe \
  ./usr/share/setwright/walker.exe \
  ./usr/share/man/man1/setwright.1.gz ./usr/share/doc/setwright/docs/project-file.md.gz \
  ./usr/share/doc/setwright/examples/hello/setup.toml; do
  grep -qxF "$f" <<<"$files" || fail "the package lacks $f"
done

root=$t/root
dpkg-deb -x "$deb" "$root"
for exe in setup.exe uninstall.exe walker.exe; do
  cmp -s "$root/usr/share/setwright/$exe" "$build_root/win32/$exe" || fail "the package's $exe is not the one built"
done
sw=$root/usr/bin/setwright
[ "$("$sw" --version)" = "setwright $want" ] || fail "version: $("$sw" --version)"
p=$t/product
mkdir -p "$p/files/lib"
echo "app" > "$p/files/app.txt"
head -c 50000 /dev/urandom > "$p/files/lib/data.bin"
(cd "$p" && "$sw" init files > /dev/null && "$sw" build setup.toml --quiet --warnings-as-errors) ||
  fail "the packaged setwright does not build a setup"
"$sw" inspect --verify "$p/setup.exe" > "$t/inspect.txt" || fail "inspect --verify: $(tail -3 "$t/inspect.txt")"
echo ok
