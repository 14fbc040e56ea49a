#!/usr/bin/env bash
# Runs one test under Wine in a prefix of its own, on an Xvfb display of its own.
#
#   wine-test.sh --name NAME [--9x] [--win64] [--small-drive SIZE] -- COMMAND ARGS...
#
# --9x: the prefix reports the 9x family (Windows 98). --win64: a 64-bit prefix (64-bit
# Windows, where 32-bit programs run under WoW64: their own System folder and registry
# view); its template is made once beside the 32-bit one. Without either, 32-bit Windows
# of the NT family.
#
# --small-drive SIZE: a tmpfs of SIZE (e.g. 1m) is mounted by the root side and becomes
# drive D: of the prefix (SW_SMALL_DRIVE holds its Unix path). Only when started as root;
# otherwise SW_SMALL_DRIVE stays unset and tests that need it skip.
#
# COMMAND is a Windows program (run with wine) or any other command (a test script),
# which then finds the environment set: WINEPREFIX, DISPLAY, HOME, SW_TEST_DIR (scratch
# folder of this test), SW_ARTIFACTS (screenshots and logs kept after the run),
# SW_RIG (this folder, with lib.sh for scripts) and SW_WINE_ARCH (win32 or win64).
#
# The prefix is copied from a template made once per build tree, user and kind (32- or
# 64-bit). As root the
# test runs as the user "swtest": root may write read-only files, a user may not.
set -euo pipefail

rig_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
name=test
family=nt
arch=win32
small_drive=
while [ $# -gt 0 ]; do
  case "$1" in
    --name) name=$2; shift 2 ;;
    --9x) family=9x; shift ;;
    --win64) arch=win64; shift ;;
    --small-drive) small_drive=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "wine-test: no command given" >&2; exit 2; }

root=${SW_RIG_ROOT:-$PWD/rig}
test_user=swtest

if [ "$(id -u)" = 0 ] && [ -z "${SW_RIG_AS_USER:-}" ]; then
  (
    flock 9
    id "$test_user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$test_user"
  ) 9>/tmp/setwright-rig-user.lock
  mkdir -p "$root"
  chown "$test_user:" "$root"
  # The test user must reach the build tree and the sources: give every folder above
  # them the search bit (only that) where it lacks it, e.g. a clone under /root.
  for d in "$root" "$rig_dir" "$PWD" ${SW_KIT:+"$SW_KIT"} ${SW_SOURCE_DIR:+"$SW_SOURCE_DIR"}; do
    while [ "$d" != / ] && [ -n "$d" ]; do
      if [ -d "$d" ] && ! setpriv --reuid="$test_user" --regid="$test_user" --init-groups test -x "$d"; then
        chmod o+x "$d"
      fi
      d=$(dirname "$d")
    done
  done
  options=()
  if [ "$family" = 9x ]; then options+=(--9x); fi
  if [ "$arch" = win64 ]; then options+=(--win64); fi
  as_user() {
    setpriv --reuid="$test_user" --regid="$test_user" --init-groups \
      env SW_RIG_AS_USER=1 SW_RIG_ROOT="$root" "$@" bash "$0" --name "$name" \
      "${options[@]}" -- "${command[@]}"
  }
  command=("$@")
  if [ -z "$small_drive" ]; then
    exec setpriv --reuid="$test_user" --regid="$test_user" --init-groups \
      env SW_RIG_AS_USER=1 SW_RIG_ROOT="$root" bash "$0" --name "$name" "${options[@]}" -- "$@"
  fi
  small_dir=$(mktemp -d /tmp/setwright-small.XXXXXX)
  if mount -t tmpfs -o "size=$small_drive,mode=0777" tmpfs "$small_dir"; then
    status=0
    as_user SW_SMALL_DRIVE="$small_dir" || status=$?
    umount "$small_dir" || true
  else
    echo "wine-test: no small drive (tmpfs mount failed)" >&2
    status=0
    as_user || status=$?
  fi
  rmdir "$small_dir" 2>/dev/null || true
  exit "$status"
fi

mkdir -p "$root"
export WINEARCH=$arch WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINESERVER WINELOADER

template="$root/template-$(id -un)"
if [ "$arch" = win64 ]; then template="$template-win64"; fi
make_template() {
  local t="$template.new"
  rm -rf "$t"
  mkdir -p "$t/home"
  (
    export WINEPREFIX="$t/pfx" HOME="$t/home"
    unset DISPLAY
    wineboot -i >/dev/null 2>&1
    # (A program started while the prefix is still being made may find no window station.)
    wineserver -w
    # A 64-bit prefix gets the keys in both views of the registry: the 32-bit one, which
    # 32-bit programs see, and the native one.
    if [ "$arch" = win64 ]; then
      wine reg import "$rig_dir/rig.reg" /reg:64 >/dev/null 2>&1
      wine reg import "$rig_dir/rig.reg" /reg:32 >/dev/null 2>&1
    else
      wine reg import "$rig_dir/rig.reg" >/dev/null 2>&1
    fi
    if [ -d /usr/share/wine/fonts ]; then
      cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
    u="$WINEPREFIX/drive_c/users/$(id -un)"
    for d in Desktop Documents Downloads Music Pictures Videos Templates; do
      if [ -L "$u/$d" ]; then rm "$u/$d"; mkdir "$u/$d"; fi
    done
    wineserver -w
  )
  rm -f "$t/pfx/wineserver"
  mv "$t" "$template"
}
(
  flock 9
  [ -d "$template/pfx/drive_c" ] || make_template
) 9>"$template.lock"

safe_name=$(printf '%s' "$name" | tr -c 'A-Za-z0-9._-' '_')
test_dir="$root/tests/$safe_name"
rm -rf "$test_dir"
mkdir -p "$test_dir/home" "$test_dir/scratch"
cp -a "$template/pfx" "$test_dir/pfx"
rm -rf "$test_dir/pfx/wineserver"
artifacts="$root/artifacts/$safe_name"
rm -rf "$artifacts"
mkdir -p "$artifacts"

export WINEPREFIX="$test_dir/pfx" HOME="$test_dir/home"
if [ -n "${SW_SMALL_DRIVE:-}" ]; then
  ln -sfn "$SW_SMALL_DRIVE" "$WINEPREFIX/dosdevices/d:"
  export SW_SMALL_DRIVE
elif [ -n "$small_drive" ]; then
  echo "wine-test: --small-drive needs root (mounting a tmpfs); tests that need it skip" >&2
fi
export SW_TEST_DIR="$test_dir/scratch" SW_ARTIFACTS="$artifacts" SW_RIG="$rig_dir" SW_WINE_ARCH="$arch"

# Own display, found free by the server itself; stopped by its own pid.
display_file="$test_dir/display"
Xvfb -displayfd 7 -screen 0 1024x768x24 -nolisten tcp 7>"$display_file" >"$test_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$display_file" ] && break
  sleep 0.05
done
if [ ! -s "$display_file" ]; then
  echo "wine-test: Xvfb did not start (see $test_dir/xvfb.log)" >&2
  kill "$xvfb_pid" 2>/dev/null || true
  exit 2
fi
export DISPLAY=":$(head -n1 "$display_file" | tr -d '[:space:]')"

cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# The persistent server first: any wine command would start one of its own.
wineserver -p
if [ "$family" = 9x ]; then
  wine reg add 'HKCU\Software\Wine' /v Version /d win98 /f >/dev/null 2>&1
fi

status=0
case "$1" in
  *.exe|*.EXE) wine "$@" || status=$? ;;
  *) "$@" || status=$? ;;
esac

if [ "$status" != 0 ]; then
  import -display "$DISPLAY" -window root "$artifacts/failure.png" >/dev/null 2>&1 || true
  echo "wine-test: $name failed with status $status (screen: $artifacts/failure.png, prefix: $test_dir/pfx)" >&2
fi
cleanup
trap - EXIT
# A prefix copy is over half a gigabyte: keep it only for a failed test, to look into.
[ "$status" = 0 ] && rm -rf "$test_dir/pfx"
exit "$status"
