#!/usr/bin/env bash
# Long work shows how far it has come on a terminal, and only there: build, extract and
# inspect --verify draw one line, rewritten in place, with the bytes and files done, when
# standard error is a pseudo-terminal; nothing of it in a pipe, with --quiet or with --json
# (whose output stays JSON alone).
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
make_stand_in_kit "$t/kit"
mkdir -p "$t/files"
for i in 1 2 3; do head -c 3000000 /dev/urandom > "$t/files/part$i.bin"; done
cat > "$t/setup.toml" <<TOML
[setup]
name = "Progress"
compression = 1
[[language]]
name = "English"
[[file]]
source = "files/part1.bin"
[[file]]
source = "files/part2.bin"
[[file]]
source = "files/part3.bin"
TOML

# Runs the command with standard error on a pseudo-terminal (standard output a file) and
# prints what the terminal received.
on_terminal() {
  python3 - "$@" <<'PY'
import os, pty, subprocess, sys
master, slave = pty.openpty()
with open(os.environ["OUT"], "wb") as out:
    p = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=out, stderr=slave)
os.close(slave)
seen = b""
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
p.wait()
sys.stdout.buffer.write(seen)
sys.exit(p.returncode)
PY
}

OUT=$t/build.out on_terminal "$sw" build "$t/setup.toml" --kit "$t/kit" -o "$t/p.exe" > "$t/build.tty" ||
  fail "build on a terminal failed"
grep -qa $'\rpacking .* of 9.0 MB, [0-3] of 3 files' "$t/build.tty" || fail "no progress line on the terminal: $(cat -v "$t/build.tty")"
grep -qa 'wrote ' "$t/build.out" || fail "the summary went missing"

"$sw" build "$t/setup.toml" --kit "$t/kit" -o "$t/p.exe" > "$t/build.pipe" 2>&1
grep -qa $'\r\|packing' "$t/build.pipe" && fail "progress in a pipe: $(cat -v "$t/build.pipe")"
OUT=$t/quiet.out on_terminal "$sw" build "$t/setup.toml" --kit "$t/kit" -o "$t/p.exe" --quiet > "$t/quiet.tty"
[ ! -s "$t/quiet.tty" ] || fail "progress with --quiet: $(cat -v "$t/quiet.tty")"
OUT=$t/json.out on_terminal "$sw" build "$t/setup.toml" --kit "$t/kit" -o "$t/p.exe" --json > "$t/json.tty"
[ ! -s "$t/json.tty" ] || fail "progress with --json: $(cat -v "$t/json.tty")"
python3 -c "import json,sys; json.load(open(sys.argv[1]))" "$t/json.out" || fail "--json is no longer JSON alone"

OUT=$t/extract.out on_terminal "$sw" extract "$t/p.exe" -o "$t/x" > "$t/extract.tty" || fail "extract failed"
grep -qa $'\rextracting .* of 9.0 MB, [0-4] of 4 files' "$t/extract.tty" || fail "extract shows no progress: $(cat -v "$t/extract.tty")"
cmp "$t/x/part2.bin" "$t/files/part2.bin" || fail "extracted other bytes"
rm -rf "$t/x"
"$sw" extract "$t/p.exe" -o "$t/x" 2>&1 | grep -qa $'\r' && fail "extract shows progress in a pipe"

OUT=$t/verify.out on_terminal "$sw" inspect --verify "$t/p.exe" > "$t/verify.tty" || fail "inspect --verify failed"
grep -qa $'\rchecking .* of 9.0 MB' "$t/verify.tty" || fail "inspect --verify shows no progress: $(cat -v "$t/verify.tty")"
grep -q '^verify: every file is sound' "$t/verify.out" || fail "the report went missing"
"$sw" inspect --verify "$t/p.exe" 2>&1 | grep -qa $'\r' && fail "inspect --verify shows progress in a pipe"
OUT=$t/plain.out on_terminal "$sw" inspect "$t/p.exe" > "$t/plain.tty"
[ ! -s "$t/plain.tty" ] || fail "inspect without --verify shows progress"
echo ok
