#!/usr/bin/env bash
# Builds the example installer and runs it under Wine: on the user's display when
# DISPLAY is set, otherwise headless with the robot walking the wizard and screenshots
# saved into demo-shots/.
set -euo pipefail
cd "$(dirname "$0")/.."
kit=$PWD/out
shots=$PWD/demo-shots
mkdir -p "$shots"
if [ -x examples/demo.sh ]; then
  exec bash examples/demo.sh "$kit" "$shots"
fi
echo "demo: kit built in $kit: $(ls "$kit" | tr '\n' ' ')"
"$kit/setwright" --version
