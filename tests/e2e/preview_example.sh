#!/usr/bin/env bash
# setwright preview on the example project (two languages, background mode): a picture of
# every page and box in each language, each the wizard's size, the two languages'
# pictures different, all of them on the contact sheet; the Wine prefix the walks start
# from is made once in the user's cache and left as it was made; nothing else is left in
# the home folder, in the machine's prefix or in /tmp.
set -euo pipefail
. "$SW_RIG/lib.sh"
sw=$SW_KIT/setwright
out=$SW_TEST_DIR/preview
project=$SW_TEST_DIR/hello
cp -r "$SW_SOURCE_DIR/examples/hello" "$project"

# What is there before: the machine's prefix (the rig's), the home folder, /tmp.
sw_snapshot before
listing() {
  (cd "$HOME" && find . -path ./.cache/setwright -prune -o -print | grep -vxF ./.cache | LC_ALL=C sort)
  (cd "$project" && find . | LC_ALL=C sort)
}
# An X server's lock in /tmp whose server has ended: a screen not stopped as it should be.
stale_screens() {
  for lock in /tmp/.X*-lock; do
    [ -O "$lock" ] || continue
    kill -0 "$(tr -d ' ' < "$lock")" 2>/dev/null || echo "$lock"
  done
}
stale_before=$(stale_screens)
ms() { echo $(( $(date +%s%N) / 1000000 )); }
listing > "$SW_TEST_DIR/listing.before"

start=$(ms)
"$sw" preview "$project/setup.toml" -o "$out" --kit "$SW_KIT" > "$SW_TEST_DIR/preview.log" 2>&1 ||
  { cat "$SW_TEST_DIR/preview.log" >&2; sw_fail "preview failed"; }
echo "preview of two languages: $(( $(ms) - start )) ms (the prefix made on the way)"
cat "$SW_TEST_DIR/preview.log"
cp "$out"/*.png "$out/index.html" "$SW_ARTIFACTS/"

# Every page the wizard shows and the boxes on the way, in both languages.
for lang in 0-english 1-deutsch; do
  for row in screen welcome box-6.14 information language folder browser box-6.6 ready progress \
    box-6.13 finish closing box-6.15; do
    f=$out/$row.$lang.png
    [ -s "$f" ] || sw_fail "no picture $row.$lang.png"
    grep -qF "src=\"$row.$lang.png\"" "$out/index.html" || sw_fail "the sheet does not show $row.$lang.png"
  done
done
# The sheet shows each picture there is, and nothing that is not.
for f in "$out"/*.png; do
  grep -qF "src=\"$(basename "$f")\"" "$out/index.html" || sw_fail "the sheet lacks $(basename "$f")"
done
for src in $(grep -o 'src="[^"]*"' "$out/index.html" | sed 's/src="//; s/"$//'); do
  [ -f "$out/$src" ] || sw_fail "the sheet links $src, which is not there"
done

grep -q 'Findings' "$out/index.html" || sw_fail "the sheet has no findings section"

# Nothing left outside the output folder but the kept prefix; the machine's prefix as it was.
sw_snapshot_unchanged before "the preview changed the machine's prefix"
[ ! -e "$HOME/.wine" ] || sw_fail "the preview made ~/.wine"
listing > "$SW_TEST_DIR/listing.after"
diff "$SW_TEST_DIR/listing.before" "$SW_TEST_DIR/listing.after" >&2 || sw_fail "the preview left files outside its output folder"
[ "$(stale_screens)" = "$stale_before" ] || sw_fail "the preview left the X locks $(stale_screens)"
[ ! -e "$out/.preview-work" ] || sw_fail "the work folder is left in the output folder"
cache=$HOME/.cache/setwright
kept=$(cd "$cache" && ls -A | LC_ALL=C sort | tr '\n' ' ')
[[ "$kept" =~ ^wine-prefix-[^\ ]*\ wine-prefix.lock\ $ ]] || sw_fail "the cache holds: $kept"
template=$(echo "$cache"/wine-prefix-*/pfx)
[ ! -e "$template/drive_c/Program Files/Hello Setwright" ] || sw_fail "the walk installed into the kept prefix"
! grep -q 'Hello Setwright' "$template/system.reg" || sw_fail "the walk wrote into the kept prefix's registry"

png_size() { python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print(*struct.unpack('>II', d[16:24]))" "$1"; }
# The wizard's size, as the setup itself shows it on the machine's own prefix and screen
# (background mode: the frame).
"$sw" build "$project/setup.toml" -o "$SW_TEST_DIR/hello.exe" --quiet --kit "$SW_KIT"
wine "$SW_TEST_DIR/hello.exe" &
pid=$!
frame=$(sw_robot attach VorelClass ";" enabled 1 yes ";" framesize | tr -d '\r' | tail -1)
sw_robot attach VorelClass ";" click 2 ";" box "" Yes ";" box "" OK ";" click 2 || sw_fail "closing the setup"
wait "$pid" || true
[ -n "$frame" ] || sw_fail "no frame size"
for lang in 0-english 1-deutsch; do
  for row in welcome information language folder ready progress finish closing; do
    [ "$(png_size "$out/$row.$lang.png")" = "$frame" ] ||
      sw_fail "$row.$lang.png is $(png_size "$out/$row.$lang.png"), the wizard $frame"
  done
  [ "$(png_size "$out/screen.$lang.png")" = "1024 768" ] || sw_fail "the screen picture is not the screen's size"
done
for row in welcome folder ready finish box-6.14; do
  cmp -s "$out/$row.0-english.png" "$out/$row.1-deutsch.png" && sw_fail "$row looks the same in both languages"
done
# Again, from the kept prefix: the time a preview takes once it is made.
sum_before=$(md5sum "$template/system.reg" "$template/user.reg")
start=$(ms)
"$sw" preview "$project/setup.toml" -o "$out" --kit "$SW_KIT" --quiet || sw_fail "the second preview failed"
echo "preview of two languages from the kept prefix: $(( $(ms) - start )) ms"
[ "$(md5sum "$template/system.reg" "$template/user.reg")" = "$sum_before" ] || sw_fail "the kept prefix changed"
echo "preview_example: all checks passed"
