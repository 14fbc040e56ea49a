#!/usr/bin/env bash
# A setup in Polish and Czech (code page 1250) on a Western system (code page 1252). On
# the NT family every text reads back as the catalogue's Unicode text: the pages, the
# buttons, the captions, the message boxes, the language page's names, the closing
# page's caption from its template, a folder of the system's code page inside a text,
# and the uninstaller's confirmation. On the 9x family the same setup shows its texts
# through the system's code page, as setups always did.
set -euo pipefail
. "$SW_RIG/lib.sh"
sw=$SW_KIT/setwright
p=$SW_TEST_DIR/cp
mkdir -p "$p"
printf 'read me' > "$p/readme.txt"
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

# The programs run on a Western system (C: Wine's code page 1252, with the host's files
# named in UTF-8); the robot sends and reads Unicode.
western=C.UTF-8
r() { LC_ALL=C.UTF-8 sw_robot attach VorelClass ";" "$@" || sw_fail "robot: $*"; }

LC_ALL=$western wine "$p/setup.exe" &
pid=$!
r title "Instalacja programu Żółw - Witamy" ";" text 1000 "Witamy w kreatorze instalacji programu Żółw" \
  ";" text 1007 "< &Wstecz" ";" text 1 "&Dalej >" ";" text 2 "Anuluj"
sw_shot western-pl-welcome
r click 2 ";" boxis "Instalacja programu Żółw" "Czy na pewno chcesz zakończyć instalację?" No
r click 1 ";" title "Instalacja programu Żółw - Język" ";" text 1021 "Polski" ";" text 1022 "Čeština"
r radio 1022 ";" title "Instalace aplikace Żółw - Jazyk" ";" text 1000 "Zvolte jazyk instalace." \
  ";" text 1 "&Další >" ";" text 1007 "< &Zpět" ";" text 2 "Storno"
# A folder of the system's code page inside a text of the language's: Ÿ (0x9F in 1252)
# is no letter of 1250, which shows it as its nearest, Y (not ź, 0x9F there); the
# folder itself keeps its name.
r click 1 ";" title "Instalace aplikace Żółw - Cílová složka" ";" text 1004 'C:\Zelva' ";" \
  text 1000 "Aplikace Żółw bude nainstalována do této složky:" ";" text 1017 "Potřebné místo:" \
  ";" type 1004 'C:\Zelva\Ÿ'
sw_shot western-cs-folder
r click 1 ";" boxis "Instalace aplikace Żółw" "Složka neexistuje. Chcete ji vytvořit?" Yes
r title "Instalace aplikace Żółw - Připraveno k instalaci" ";" text 1 "&Instalovat" ";" \
  text 1001 'Soubory budou zkopírovány do složky C:\Zelva\Y.'
r click 1 ";" title "Instalace aplikace Żółw - Instalace dokončena" ";" \
  text 1000 "Aplikace Żółw byla nainstalována do vašeho počítače." ";" text 1014 "&Otevřít soubor Readme"
sw_shot western-cs-finish
# The closing page's caption comes from its template (the first language's caption).
r click 1 ";" title "Instalacja programu Żółw" ";" click 2
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || sw_fail "the setup ended with $status"
[ -f "$WINEPREFIX/drive_c/Zelva/Ÿ/readme.txt" ] || sw_fail "the folder typed holds no readme"

# The uninstaller speaks the installed language, the program's name included.
LC_ALL=C.UTF-8 sw_robot start 'C:\Zelva\Ÿ\uninstall.exe' ";" \
  boxis "Odinstalace" "Chcete z tohoto počítače odebrat Żółw včetně všech součástí?" Yes ";" \
  boxis "Odinstalace" "Z tohoto počítače bylo odebráno: Żółw." OK ";" exit 0 ||
  sw_fail "the Czech uninstaller"

# The 9x family: the texts' bytes as the system's code page reads them.
as_western() { iconv -f UTF-8 -t CP1250 | iconv -f CP1252 -t UTF-8; }
wine reg add 'HKCU\Software\Wine' /v Version /d win98 /f >/dev/null 2>&1
LC_ALL=$western wine "$p/setup.exe" &
pid=$!
r title "$(as_western <<<"Instalacja programu Żółw - Witamy")" ";" \
  text 1000 "$(as_western <<<"Witamy w kreatorze instalacji programu Żółw")"
sw_shot western-pl-welcome-9x
r click 1 ";" text 1022 "$(as_western <<<"Čeština")" ";" click 2 ";" \
  boxis "$(as_western <<<"Instalacja programu Żółw")" \
  "$(as_western <<<"Czy na pewno chcesz zakończyć instalację?")" Yes ";" box "" OK ";" click 2
wait "$pid" || sw_fail "the 9x run ended with $?"
wine reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null 2>&1
echo "code pages: all scenarios passed"
