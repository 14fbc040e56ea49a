#!/usr/bin/env bash
# The layer check on a small tree of its own: a tree that keeps the order passes; an
# include up across the top folders, one up inside setup/, and a folder the order does
# not place are each named with file, line and include, and fail the check.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work"
cat >README.md <<'MD'
Text before the block.

```layers
# comments and blank lines are passed over
core:
win32: core
setup: win32 core
tests: *

setup/base:
setup/ui: setup/base
```
MD
mkdir -p core win32 setup/base setup/ui tests
echo '#include <windows.h>' >core/a.h
printf '#include "core/a.h"\n#include "generated.h"\n' >win32/b.h
printf '#include "win32/b.h"\n' >setup/base/c.h
printf '#include "base/c.h"\n#include "core/a.h"\n' >setup/ui/d.cpp
printf '#include "ui/d.cpp"\n#include "../core/a.h"\n' >tests/e.cpp
out=$(bash "$src/scripts/layer-check.sh" "$work" 2>&1) || fail "a tree in order fails: $out"

printf '// the first line\n#include "win32/b.h"\n' >core/up.h
printf '#include "ui/d.cpp"\n' >setup/base/up.cpp
mkdir setup/extra && echo '#include "base/c.h"' >setup/extra/f.cpp
if out=$(bash "$src/scripts/layer-check.sh" "$work" 2>&1); then fail "includes up pass: $out"; fi
for want in 'core/up.h:2: #include "win32/b.h": core may not include win32' \
  'setup/base/up.cpp:1: #include "ui/d.cpp": setup/base may not include setup/ui' \
  'setup/extra (setup/extra/f.cpp) has no line'; do
  grep -qF "$want" <<<"$out" || fail "not named: $want; got: $out"
done
