#!/usr/bin/env bash
# setwright --version names the program and its version.
set -euo pipefail
out=$("$1" --version)
case "$out" in setwright\ [0-9]*) ;; *) echo "unexpected: $out" >&2; exit 1 ;; esac
