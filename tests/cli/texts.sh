#!/usr/bin/env bash
# A translator's round: the built-in catalogues listed; the English one exported, turned
# into Hungarian, imported into a catalogue file that a project names and builds with;
# a faulty texts file refused with its lines (also as JSON) and nothing written; a
# project's language exported with its own texts in place.
set -euo pipefail
. "$(dirname "$0")/kit.bash"
sw=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
make_stand_in_kit "$t/kit"

[ "$("$sw" texts list --codes | tr '\n' ' ')" = "cs da de en es fr it nb nl pl pt-BR sv " ] ||
  fail "the built-in codes: $("$sw" texts list --codes | tr '\n' ' ')"
"$sw" texts list | grep -q '^pl  *Polski  *Polish  *1250$' || fail "texts list: no line for pl"
"$sw" texts list --json | grep -q '"english_name": "Czech"' || fail "texts list --json"

# English out, Hungarian in: the translator changes the language and a few texts and
# leaves a comment of their own.
"$sw" texts export English -o "$t/hu.txt"
grep -q '^ButtonNext = &Next >$' "$t/hu.txt" || fail "export: no ButtonNext line"
sed -i -e 's/^name = English$/name = Magyar/' -e 's/^english_name = English$/english_name = Hungarian/' \
  -e 's/^code_page = 1252$/code_page = 1250/' -e 's/^ButtonNext = .*/ButtonNext = \&Tovább >/' \
  -e 's/^LanguageTitle = .*/LanguageTitle = Nyelv választása/' \
  -e 's/^#\. Next button$/# checked twice\n&/' "$t/hu.txt"
"$sw" texts import "$t/hu.txt" > "$t/import.txt" || fail "import: $(cat "$t/import.txt")"
grep -q "wrote $t/hu.toml" "$t/import.txt" || fail "import does not say what it wrote"
grep -q '^ButtonNext = "&Tovább >"$' "$t/hu.toml" || fail "the catalogue lacks the translation"
grep -B1 '^ButtonNext' "$t/hu.toml" | grep -q '^# checked twice$' || fail "the translator's comment is lost"
mkdir -p "$t/p"
printf 'x' > "$t/p/a.txt"
cat > "$t/p/setup.toml" <<TOML
[setup]
name = "Tool"
[[language]]
name = "Magyar"
catalogue = "$t/hu.toml"
texts = { ButtonCancel = "Mégse" }
[[file]]
source = "a.txt"
TOML
"$sw" build "$t/p/setup.toml" --kit "$t/kit" --json > "$t/build.json" || fail "build with the catalogue file"
grep -q '"code_page": 1250' "$t/build.json" || fail "the language did not take the catalogue's code page"
# The project's language exported: its own text in place, the comment still there.
"$sw" texts export --project "$t/p/setup.toml" --language magyar > "$t/back.txt"
grep -q '^ButtonCancel = Mégse$' "$t/back.txt" || fail "export --project: the project's own text"
grep -q '^# checked twice$' "$t/back.txt" || fail "export --project: the comment"

# A faulty file: every problem with its line, nothing written.
sed -e 's/^DiskPrompt = .*/DiskPrompt = Disk %s/' -e 's/^ButtonBack = .*/ButtonBack = < \&Vissza/' \
  -e 's/^ButtonInstall = .*/ButtonInstall = \&Visszaállít/' -e '/^FolderTitle = /d' "$t/hu.txt" > "$t/bad.txt"
line=$(grep -n '^DiskPrompt' "$t/bad.txt" | cut -d: -f1)
set +e
"$sw" texts import "$t/bad.txt" > "$t/bad.out" 2> "$t/bad.err"
rc=$?
set -e
[ $rc = 1 ] || fail "import of a faulty file: exit $rc"
grep -q "^$t/bad.txt:$line:14: error: DiskPrompt: this text is a format" "$t/bad.err" || fail "no line for DiskPrompt: $(cat "$t/bad.err")"
grep -q "^$t/bad.txt: error: the file lacks FolderTitle" "$t/bad.err" || fail "the missing text"
grep -q "warning: ButtonBack and ButtonInstall both use the access key V" "$t/bad.err" || fail "the clash"
[ ! -e "$t/bad.toml" ] || fail "a faulty file was written as a catalogue"
set +e
"$sw" texts import "$t/bad.txt" --json > "$t/bad.json"
rc=$?
set -e
[ $rc = 1 ] || fail "import --json of a faulty file: exit $rc"
python3 - "$t/bad.json" "$line" <<'PY' || fail "import --json: $(cat "$t/bad.json")"
import json, sys
j = json.load(open(sys.argv[1]))
assert j["ok"] is False and j["output"] is None
assert any(e["line"] == int(sys.argv[2]) and e["message"].startswith("DiskPrompt") for e in j["errors"])
assert any("access key V" in w["message"] for w in j["warnings"])
PY
set +e
"$sw" texts export Klingon > /dev/null 2> "$t/k.err"
rc=$?
set -e
[ $rc = 1 ] && grep -q "'Klingon' is neither a built-in catalogue (cs, da" "$t/k.err" || fail "export of an unknown catalogue"
echo ok
