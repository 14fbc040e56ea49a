#!/usr/bin/env bash
# The C++ sources as .clang-format lays them out: names each file that differs, with the
# command that lays it out (make format). Files outside git (a tarball) are found by name.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find core setup uninstall win32 builder tools tests fuzz bench \
    \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
fi
bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  clang-format --style=file "$f" | cmp -s - "$f" || bad+=("$f")
done
if [ "${#bad[@]}" != 0 ]; then
  printf 'format-check: %s is not laid out as .clang-format says\n' "${bad[@]}" >&2
  echo "format-check: run 'make format' (clang-format -i) and commit the result" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files laid out as .clang-format says"
