#!/usr/bin/env bash
# The folders' include order, as the block under "Layers" in README.md states it: names
# each include (file, line, the include) that reaches a folder its own folder stands
# below, and each folder of C++ sources the block does not place. The README's block is
# the one statement of the order; this script holds none of its own.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
else
  mapfile -t files < <(find core setup uninstall win32 builder tools tests fuzz bench \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -type f 2>/dev/null | sort)
fi
[ -f README.md ] || { echo "layer-check: no README.md here" >&2; exit 1; }

printf '%s\n' "${files[@]}" | awk -v readme=README.md '
# "a/b/../c" -> "a/c", "./a" -> "a"
function normal(path,   n, parts, out, i, k) {
  n = split(path, parts, "/")
  k = 0
  for (i = 1; i <= n; ++i) {
    if (parts[i] == "." || parts[i] == "") continue
    if (parts[i] == ".." && k > 0) { --k; continue }
    out[++k] = parts[i]
  }
  path = ""
  for (i = 1; i <= k; ++i) path = path (i > 1 ? "/" : "") out[i]
  return path
}
function dirname(path) { sub(/\/?[^\/]*$/, "", path); return path }
# The folder a file belongs to for the check: its top folder, or for the setup program
# the folder below setup/ ("" for a file directly in a top folder).
function top(path) { sub(/\/.*/, "", path); return path }
function inner(path,   n, p) {
  n = split(path, p, "/")
  return n >= 3 ? p[1] "/" p[2] : ""
}
# Where the compiler finds a quoted include: beside the file, then the include folders
# of the builds (the root, setup/, the test and robot folders).
function resolve(from, name,   c, i, n, dirs) {
  n = split(dirname(from) " . setup tests/win32/support tools/robot fuzz", dirs, " ")
  for (i = 1; i <= n; ++i) {
    c = normal(dirs[i] "/" name)
    if (c in known) return c
  }
  return ""
}
function allows(folder, other) {
  return rule[folder] == "*" || index(" " rule[folder] " ", " " other " ") > 0
}
BEGIN {
  inBlock = 0
  while ((getline line < readme) > 0) {
    if (!inBlock && line ~ /^```layers[ \t]*$/) { inBlock = 1; found = 1; continue }
    if (inBlock && line ~ /^```/) { inBlock = 0; continue }
    if (!inBlock || line ~ /^[ \t]*(#|$)/) continue
    split(line, halves, ":")
    names = halves[1]; uses = substr(line, length(halves[1]) + 2)
    gsub(/^[ \t]+|[ \t]+$/, "", uses); gsub(/[ \t]+/, " ", uses)
    n = split(names, list, " ")
    for (i = 1; i <= n; ++i) rule[list[i]] = uses
  }
  if (!found) { print "layer-check: README.md has no ```layers block" > "/dev/stderr"; exit 2 }
}
{ known[$0] = 1; order[++count] = $0 }
END {
  if (!found) exit 2
  bad = 0
  for (f = 1; f <= count; ++f) {
    file = order[f]
    t = top(file); s = (t == "setup") ? inner(file) : ""
    if (!(t in rule)) { unplaced[t] = unplaced[t] ? unplaced[t] : file; continue }
    if (s != "" && !(s in rule)) { unplaced[s] = unplaced[s] ? unplaced[s] : file; continue }
    number = 0
    while ((getline line < file) > 0) {
      ++number
      if (line !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
      name = line; sub(/^[^"]*"/, "", name); sub(/".*$/, "", name)
      target = resolve(file, name)
      if (target == "") continue  # a generated file or a system header: no folder of ours
      u = top(target)
      if (u != t && !allows(t, u)) {
        printf "layer-check: %s:%d: #include \"%s\": %s may not include %s\n", file, number, name, t, u > "/dev/stderr"
        ++bad
      } else if (u == t && s != "" && inner(target) != "" && inner(target) != s && !allows(s, inner(target))) {
        printf "layer-check: %s:%d: #include \"%s\": %s may not include %s\n", file, number, name, s, inner(target) > "/dev/stderr"
        ++bad
      }
      ++includes
    }
    close(file)
  }
  for (folder in unplaced) {
    printf "layer-check: %s (%s) has no line in README.md'"'"'s layers block: say what it stands on\n", folder, unplaced[folder] > "/dev/stderr"
    ++bad
  }
  if (bad) {
    printf "layer-check: %d include(s) break the order in README.md (Layout, layers block): move the code to the folder it belongs to, or change the order there\n", bad > "/dev/stderr"
    exit 1
  }
  printf "layer-check: %d includes of %d files follow the layers in README.md\n", includes, count
}'
