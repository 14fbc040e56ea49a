#!/usr/bin/env bash
# The default dialog templates under the real dialog manager: each one creates, holds the
# controls its page looks up, and leaves a screenshot (templates-N.png) to judge it by.
set -euo pipefail
. "$SW_RIG/lib.sh"
p="$SW_TEST_DIR/project"
mkdir -p "$p"
cp "$SW_SOURCE_DIR/examples/hello/panel.bmp" "$p/panel.bmp"
cat > "$p/setup.toml" <<'TOML'
[setup]
name = "Example Product"
compression = 0
panel_bitmap = "panel.bmp"
web_address = "https://example.org/"

[[language]]
name = "English"

[[language]]
name = "Deutsch"
catalogue = "de"

[[language]]
name = "Français"
catalogue = "fr"
TOML
"$SW_KIT/setwright" build "$p/setup.toml" --kit "$SW_KIT" --quiet || sw_fail "the project does not build"
for index in 0 1 2 3 4 5 6 7 8 10; do
  wine "$SW_W32_BIN/template_viewer.exe" "$p/setup.exe" "$index" 2500 > "$SW_ARTIFACTS/viewer-$index.log" 2>&1 &
  pid=$!
  sleep 1.5
  sw_shot "templates-$index"
  status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || sw_fail "template $index: $(cat "$SW_ARTIFACTS/viewer-$index.log")"
  echo "ok template $index"
done
