#!/usr/bin/env bash
# Batched progress steps (the builder's default): the progress page installs as many
# files per timer tick as fit in the archive's budget, and keeps what it promised between
# two files between two ticks: the file name and the percentage move on, Cancel is
# answered while the files go on (No loses no file, Yes keeps what was installed and
# skips the after-install step), and a question of the one-file step stops the
# installation until it is answered.
set -euo pipefail
. "$SW_RIG/lib.sh"
. "$SW_SOURCE_DIR/tests/e2e/wizard_common.bash"
c=$(wz_c)
files=3000
{
  WZ_BATCHING=true wz_setup batch
  wz_language English en 'C:\\Batch' '"1.1" = ""'
  for i in $(seq 1 $files); do
    printf '[[file]]\nsource = "payload/app.txt"\ntarget = "d%d\\\\f%04d.txt"\n' $((i % 10)) "$i"
    # Half way, a file that will be busy.
    [ "$i" != $((files / 2)) ] || printf '[[file]]\nsource = "payload/data.bin"\ntarget = "busy.bin"\n'
  done
} | wz_project batch
pacing=$("$SW_KIT/setwright" inspect "$WZ_WORK/batch/batch.exe" | grep '^progress:')
[ "$pacing" = 'progress: files for 50 ms per tick, then 10 ms' ] || sw_fail "the setup has no batched steps: $pacing"
installed() { find "$c/Batch" -name 'f*.txt' 2>/dev/null | wc -l; }
# Waits until the batches have begun.
some_installed() {
  for _ in $(seq 400); do [ "$(installed)" -gt 0 ] && return 0; sleep 0.025; done
  sw_fail "no file was installed"
}

to_progress() {
  wz_start batch
  wz_robot click 1 ";" title "Batch Setup - Destination Folder" ";" click 1 "$@" ";" \
    title "Batch Setup - Ready to Install" ";" click 1 ";" title "Batch Setup - Installing"
}

# ---- A busy file's question stops the installation until it is answered. ------------
mkdir -p "$c/Batch"
printf 'busy' >"$c/Batch/busy.bin"
wine "$SW_W32_BIN/engine_holder.exe" 'C:\Batch\busy.bin' share0 &
holder=$!
sw_robot event engine_holder_ready || sw_fail "the holder did not take busy.bin"
to_progress
wz_robot boxopen "busy.bin is in use"
n1=$(installed)
sleep 0.5
n2=$(installed)
[ "$n1" = $((files / 2)) ] && [ "$n2" = "$n1" ] ||
  sw_fail "files were installed while the question was open ($n1, then $n2, of $((files / 2)) before it)"
wz_shot question-open
# Ignore keeps the busy file; the batches go on to the finish page.
wz_robot box "busy.bin is in use" Ignore ";" title "Batch Setup - Setup Complete" ";" click 1 ";" \
  title "Batch Setup" ";" click 2
wz_exit 0
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
[ "$(installed)" = $files ] || sw_fail "$(installed) of $files files installed"
[ "$(cat "$c/Batch/busy.bin")" = busy ] || sw_fail "the busy file changed after Ignore"
sw_reg_value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test' UninstallString >/dev/null ||
  sw_fail "not registered after the finish page"

# ---- Cancel between two batches: No loses nothing, Yes keeps what is installed. -----
rm -rf "$c/Batch"
to_progress ";" box "create it" Yes
# The page shows the file being installed and the percentage while the batches run.
wz_robot contains 1008 'f' ";" contains 1010 "%"
some_installed
wz_robot click 2 ";" box "stop the installation" No
wz_robot title "Batch Setup - Setup Complete" ";" click 1 ";" title "Batch Setup" ";" click 2
wz_exit 0
[ "$(installed)" = $files ] || sw_fail "after No to Cancel: $(installed) of $files files installed"

rm -rf "$c/Batch"
wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test' /f >/dev/null 2>&1
to_progress ";" box "create it" Yes
some_installed
wz_robot click 2 ";" boxopen "stop the installation"
n1=$(installed)
sleep 0.5
n2=$(installed)
[ "$n1" = "$n2" ] || sw_fail "files were installed while the Cancel question was open ($n1, then $n2)"
wz_robot box "stop the installation" Yes ";" box "cancelled" OK ";" title "Batch Setup" ";" click 2
wz_exit 0
n3=$(installed)
[ "$n3" -gt 0 ] && [ "$n3" -ge "$n2" ] && [ "$n3" -lt $files ] || sw_fail "cancelled with $n3 of $files files installed (had $n2)"
if sw_reg_value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\English Test' DisplayName >/dev/null; then
  sw_fail "registered although cancelled"
fi
echo "batched steps: ok ($n3 of $files files installed before the cancel)"
