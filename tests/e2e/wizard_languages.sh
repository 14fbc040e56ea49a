#!/usr/bin/env bash
# A setup in Polish and Czech (code page 1250), run on a system whose ANSI code page is
# 1250: the texts read back from the wizard's windows and a message box are the
# catalogues' texts, the product name's letters included, and switching the language
# shows the other catalogue. Then every built-in catalogue's one-line captions (buttons,
# labels, the check box) are measured in the default templates: each one must fit.
set -euo pipefail
. "$SW_RIG/lib.sh"
sw=$SW_KIT/setwright
p=$SW_TEST_DIR/lang
mkdir -p "$p"
printf 'read me' > "$p/readme.txt"
# Languages by catalogue name and by code; neither gives a code page: each takes its
# catalogue's.
cat > "$p/setup.toml" <<'TOML'
[setup]
name = "Żółw"
output = "setup.exe"

[[language]]
name = "Polski"
catalogue = "Polski"
folder = "C:\\Zolw"

[[language]]
name = "Čeština"
catalogue = "cs"
folder = "C:\\Zelva"

[[file]]
source = "readme.txt"
role = "readme"
TOML
"$sw" build "$p/setup.toml" --kit "$SW_KIT" --quiet || sw_fail "the project does not build"

# The setup runs with the ANSI code page of a Polish system; the robot, which sends and
# reads Unicode, with a UTF-8 locale so that its arguments arrive intact.
LC_ALL=pl_PL.UTF-8 wine "$p/setup.exe" &
pid=$!
r() { LC_ALL=C.UTF-8 sw_robot attach VorelClass ";" "$@" || sw_fail "robot: $*"; }

r title "Instalacja programu Żółw - Witamy" ";" text 1000 "Witamy w kreatorze instalacji programu Żółw" \
  ";" text 1007 "< &Wstecz" ";" text 1 "&Dalej >" ";" text 2 "Anuluj"
sw_shot languages-pl-welcome
r click 2 ";" box "Czy na pewno chcesz zakończyć instalację?" No
r click 1 ";" title "Instalacja programu Żółw - Język" ";" text 1021 "Polski" ";" text 1022 "Čeština"
r radio 1022 ";" title "Instalace aplikace Żółw - Jazyk" ";" text 1000 "Zvolte jazyk instalace." \
  ";" text 1 "&Další >" ";" text 1007 "< &Zpět" ";" text 2 "Storno"
r click 1 ";" title "Instalace aplikace Żółw - Cílová složka" ";" text 1004 'C:\Zelva' ";" \
  text 1000 "Aplikace Żółw bude nainstalována do této složky:" ";" text 1017 "Potřebné místo:"
sw_shot languages-cs-folder
r click 1 ";" box "Složka neexistuje. Chcete ji vytvořit?" Yes
r title "Instalace aplikace Żółw - Připraveno k instalaci" ";" text 1 "&Instalovat" ";" \
  text 1001 'Soubory budou zkopírovány do složky C:\Zelva.'
r click 1 ";" title "Instalace aplikace Żółw - Instalace dokončena" ";" \
  text 1000 "Aplikace Żółw byla nainstalována do vašeho počítače." ";" text 1014 "&Otevřít soubor Readme"
sw_shot languages-cs-finish
r click 1 ";" enabled 1 no ";" click 2
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || sw_fail "the setup ended with $status"
[ -f "$WINEPREFIX/drive_c/Zelva/readme.txt" ] || sw_fail "the Czech language's folder holds no readme"

# Every built-in catalogue's one-line captions in their controls (templates: 0 frame,
# 2 folder page, 6 finish page, 7 folder browser).
captions=$SW_TEST_DIR/captions.txt
: > "$captions"
for code in $("$sw" texts list --codes); do
  "$sw" texts export "$code" | awk -F' = ' -v OFS='\t' '
    BEGIN {
      at["ButtonBack"] = "0 1007"; at["ButtonRestart"] = "0 1007"; at["ButtonNext"] = "0 1"
      at["ButtonInstall"] = "0 1"; at["ButtonCancel"] = "0 2"; at["BrowserAndProgressCancel"] = "0 2 7 2"
      at["FinishReadmeButton"] = "6 1014"; at["FinishRunCheckBox"] = "6 1015"
      at["FolderNeededLabel"] = "2 1017"; at["FolderFreeLabel"] = "2 1018"
      at["BrowserFoldersLabel"] = "7 1009"; at["BrowserDrivesLabel"] = "7 1091"; at["BrowserOk"] = "7 1"
    }
    ($1 in at) {
      text = substr($0, length($1) + 4); gsub(/\{name\}/, "Example Product 2.0", text)
      n = split(at[$1], w, " "); for (i = 1; i < n; i += 2) print w[i], w[i + 1], text
    }' >> "$captions"
done
cat > "$p/plain.toml" <<'TOML'
[setup]
name = "Plain"
compression = 0
[[language]]
name = "English"
TOML
"$sw" build "$p/plain.toml" --kit "$SW_KIT" -o "$p/plain.exe" --quiet || sw_fail "the plain project does not build"
wine "$SW_W32_BIN/template_viewer.exe" "$p/plain.exe" fit "$(winepath -w "$captions" 2>/dev/null)" ||
  sw_fail "captions that do not fit (above)"
echo "languages: all scenarios passed"
