#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent and quick
# when everything is present; when not root it prints the command to run instead.
#   install-deps.sh           what the build and `make test` need
#   install-deps.sh --bench   that, and the peer `make bench` measures against (nsis)
set -euo pipefail

packages=(
  build-essential cmake make pkg-config git
  mingw-w64 g++-mingw-w64-i686 binutils-mingw-w64-i686
  gcc-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine32 wine64 fonts-wine
  xvfb xauth x11-utils imagemagick
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libtomlplusplus-dev libcli11-dev nlohmann-json3-dev
  zlib1g-dev libdeflate-dev libzopfli-dev zopfli liblzma-dev xdelta3 bsdiff
  liblnk-utils fonts-dejavu-core
  libssl-dev osslsigncode openssl
  clang clang-format libclang-rt-14-dev llvm
  gzip util-linux passwd python3 perl
  dpkg-dev debhelper fakeroot
)
if [ "${1:-}" = --bench ]; then
  packages+=(nsis)
fi

need_i386=0
if ! dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386; then need_i386=1; fi

missing=()
for p in "${packages[@]}"; do
  arch_p="$p"
  [ "$p" = wine32 ] && arch_p="wine32:i386"
  if ! dpkg-query -W -f='${Status}' "$arch_p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$arch_p")
  fi
done

if [ "$need_i386" = 0 ] && [ "${#missing[@]}" = 0 ]; then
  echo "deps: all ${#packages[@]} packages present"
  exit 0
fi

cmd="dpkg --add-architecture i386 && apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" != 0 ]; then
  echo "deps: missing packages: ${missing[*]}"
  echo "deps: run as root:"
  echo "  sudo sh -c '$cmd'"
  exit 1
fi

echo "deps: installing ${missing[*]}"
[ "$need_i386" = 1 ] && dpkg --add-architecture i386
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "deps: done"
