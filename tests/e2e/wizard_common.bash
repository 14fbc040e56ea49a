# Shared steps of the wizard's end-to-end scripts (sourced, not a test of its own).
# Projects are built into $WZ_WORK/NAME/NAME.exe from a TOML text given on stdin; the
# setup runs in the background and the robot drives its main window.
WZ_WORK=$SW_TEST_DIR/wz
mkdir -p "$WZ_WORK"

# [setup] of a project named NAME: the product name is NAME capitalised. The progress
# page installs one file per tick, as every archive did before batched steps, so that the
# wizard's scripts see it at work; WZ_BATCHING=true asks for batched steps.
wz_setup() {
  local name=$1 product
  product="$(tr '[:lower:]' '[:upper:]' <<<"${name:0:1}")${name:1}"
  printf '[setup]\nname = "%s"\noutput = "%s.exe"\nweb_address = "http://example.test/%s"\n' \
    "$product" "$name" "$name"
  printf 'progress_batching = %s\n' "${WZ_BATCHING:-false}"
}

# [[language]] NAME CATALOGUE FOLDER [TEXT-OVERRIDE...]; texts 0.1 and 3.2 are fixed so
# the scripts can recognise them.
wz_language() {
  local name=$1 catalogue=$2 folder=$3
  shift 3
  local texts='"0.1" = "Welcome text", "3.2" = "Into %s now."'
  for t in "$@"; do texts="$texts, $t"; done
  printf '[[language]]\nname = "%s"\ncatalogue = "%s"\nfolder = "%s"\n' "$name" "$catalogue" "$folder"
  printf 'uninstall_name = "%s Test"\ntexts = { %s }\n' "$name" "$texts"
}

# Writes $WZ_WORK/NAME/project.toml from stdin, with a small payload, and builds it.
wz_project() {
  local name=$1 dir=$WZ_WORK/$1
  mkdir -p "$dir/payload"
  cat > "$dir/project.toml"
  printf 'app' > "$dir/payload/app.txt"
  head -c 100000 /dev/urandom > "$dir/payload/data.bin"
  [ -n "${WZ_EXTRA_PAYLOAD:-}" ] && cp "$WZ_EXTRA_PAYLOAD" "$dir/payload/"
  "$SW_KIT/setwright" build "$dir/project.toml" >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log" >&2; sw_fail "building $name"; }
}

# Starts the setup of project NAME in the background.
wz_start() {
  wine "$WZ_WORK/$1/$1.exe" &
  WZ_PID=$!
}

# Robot steps on the setup's main window.
wz_robot() {
  sw_robot attach VorelClass ";" "$@" || sw_fail "robot: $*"
}

# Waits for the started setup to end with CODE (-1 arrives as 255).
wz_exit() {
  local status=0
  wait "$WZ_PID" || status=$?
  [ "$status" = "$(($1 & 255))" ] || sw_fail "setup ended with $status, expected $1"
}

# Makes drive A: a floppy drive on the folder $WZ_FLOPPY (drive types are fixed when the
# server starts: a drive linked later reads as fixed until then, whatever the registry
# says, so the server is restarted).
wz_floppy_drive() {
  WZ_FLOPPY=$SW_TEST_DIR/floppy
  mkdir -p "$WZ_FLOPPY"
  ln -sfn "$WZ_FLOPPY" "$WINEPREFIX/dosdevices/a:"
  wine reg add 'HKLM\Software\Wine\Drives' /v a: /d floppy /f >/dev/null
  wineserver -k
  wineserver -w
  wineserver -p
}

# The project "floppy": two files whose data runs into a volume, floppy.D01, so that a
# setup from a disk needs a second one.
wz_floppy_project() {
  wz_project floppy <<TOML
$(wz_setup floppy)
volume_size = 150000
$(wz_language English en 'C:\\Floppy' '"1.1" = ""')
[[file]]
source = "payload/app.txt"
[[file]]
source = "payload/data.bin"
TOML
}

wz_shot() { sleep 0.3; sw_shot "wizard-$1"; }
wz_c() { echo "$WINEPREFIX/drive_c"; }
wz_log_has() { grep -qF -- "$2" <<<"$1" || sw_fail "uninstall log lacks: $2"; }
