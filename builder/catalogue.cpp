#include "builder/catalogue.h"

#include <map>

namespace sw {
namespace {

struct Row {
  uint8_t list;
  uint16_t index;
  TextUse use;
  const char* what;
  const char* en;
  const char* de;
  const char* fr;
};

using U = TextUse;

// The three built-in catalogues side by side, so that a text missing in one language
// stands out at once.
const Row kRows[] = {
    // Welcome page (also the closing page's list).
    {0, 0, U::Plain, "welcome page: title", "Welcome", "Willkommen", "Bienvenue"},
    {0, 1, U::Plain, "welcome page: heading (control 1000)", "Welcome to the setup of {name}",
     "Willkommen bei der Installation von {name}", "Bienvenue dans l'installation de {name}"},
    {0, 2, U::Plain, "welcome page: control 1001",
     "This wizard installs {name} on your computer.",
     "Dieser Assistent richtet {name} auf Ihrem Computer ein.",
     "Cet assistant installe {name} sur votre ordinateur."},
    {0, 3, U::Plain, "welcome page: control 1002",
     "Please close all other programs before you go on, so that files in use can be "
     "replaced.",
     "Bitte beenden Sie alle anderen Programme, bevor Sie fortfahren, damit auch Dateien "
     "ersetzt werden können, die gerade benutzt werden.",
     "Veuillez fermer tous les autres programmes avant de poursuivre, afin que les "
     "fichiers en cours d'utilisation puissent être remplacés."},
    {0, 4, U::Plain, "welcome page: control 1003",
     "Click Next to go on, or Cancel to leave the setup.",
     "Klicken Sie auf Weiter, um fortzufahren, oder auf Abbrechen, um die Installation "
     "zu verlassen.",
     "Cliquez sur Suivant pour continuer ou sur Annuler pour quitter l'installation."},

    // Information page.
    {1, 0, U::Plain, "information page: title", "Information", "Informationen",
     "Informations"},
    {1, 1, U::Plain, "information page: control 1000; empty skips the page",
     "Please read the following before you go on.",
     "Bitte lesen Sie die folgenden Hinweise, bevor Sie fortfahren.",
     "Veuillez lire ce qui suit avant de poursuivre."},
    {1, 2, U::Plain, "information page: control 1001 (the information itself)",
     "{name} is ready to be installed.", "{name} kann jetzt installiert werden.",
     "{name} est prêt à être installé."},
    {1, 3, U::Plain, "information page: control 1002",
     "You can read this again in the documents that come with {name}.",
     "Diese Hinweise finden Sie auch in den Unterlagen zu {name}.",
     "Vous retrouverez ces informations dans la documentation de {name}."},
    {1, 4, U::Plain, "information page: control 1003", "Click Next to go on.",
     "Klicken Sie auf Weiter, um fortzufahren.", "Cliquez sur Suivant pour continuer."},

    // Folder page.
    {2, 0, U::Plain, "folder page: title", "Destination Folder", "Zielordner",
     "Dossier de destination"},
    {2, 1, U::Plain, "folder page: control 1000", "Setup installs {name} in this folder:",
     "{name} wird in diesen Ordner installiert:", "{name} sera installé dans ce dossier :"},
    {2, 2, U::Plain, "folder page: control 1001",
     "To choose another folder, type its path or click the button beside it.",
     "Um einen anderen Ordner zu wählen, geben Sie seinen Pfad ein oder klicken Sie auf "
     "die Schaltfläche daneben.",
     "Pour choisir un autre dossier, tapez son chemin ou cliquez sur le bouton à côté."},
    {2, 3, U::Plain, "folder page: control 1002",
     "A folder that does not exist yet is created.",
     "Ein Ordner, den es noch nicht gibt, wird angelegt.",
     "Un dossier qui n'existe pas encore sera créé."},
    {2, 4, U::Plain, "folder page: control 1003", "Click Next to go on.",
     "Klicken Sie auf Weiter, um fortzufahren.", "Cliquez sur Suivant pour continuer."},
    {2, 5, U::Plain, "folder page: label of the space needed (control 1017)",
     "Space needed:", "Benötigter Platz:", "Espace nécessaire :"},
    {2, 6, U::Plain, "folder page: label of the free space (control 1018)",
     "Space free:", "Freier Platz:", "Espace libre :"},
    {2, 7, U::FormatNumber, "folder page: megabytes, one %u", "%u MB", "%u MB", "%u Mo"},

    // Ready page.
    {3, 0, U::Plain, "ready page: title", "Ready to Install", "Bereit zur Installation",
     "Prêt à installer"},
    {3, 1, U::Plain, "ready page: control 1000",
     "Setup now has all it needs to install {name}.",
     "Die Installation von {name} kann jetzt beginnen.",
     "L'installation de {name} peut maintenant commencer."},
    {3, 2, U::FormatString, "ready page: control 1001, one %s (the folder)",
     "The files go into the folder %s.", "Die Dateien werden in den Ordner %s kopiert.",
     "Les fichiers seront copiés dans le dossier %s."},
    {3, 3, U::Plain, "ready page: control 1002",
     "Click Install to begin, or Back to change the folder.",
     "Klicken Sie auf Installieren, um zu beginnen, oder auf Zurück, um den Ordner zu "
     "ändern.",
     "Cliquez sur Installer pour commencer ou sur Précédent pour changer de dossier."},
    {3, 4, U::Plain, "ready page: control 1003",
     "Setup copies the files, makes the shortcuts and registers {name} so that it can be "
     "removed again.",
     "Die Installation kopiert die Dateien, legt die Verknüpfungen an und trägt {name} "
     "so ein, dass es wieder entfernt werden kann.",
     "L'installation copie les fichiers, crée les raccourcis et enregistre {name} afin "
     "qu'il puisse être désinstallé."},

    // Progress page.
    {4, 0, U::Plain, "progress page: title", "Installing", "Installation läuft",
     "Installation en cours"},
    {4, 1, U::Plain, "progress page: control 1000",
     "Please wait while Setup installs {name}.",
     "Bitte warten Sie, während {name} installiert wird.",
     "Veuillez patienter pendant l'installation de {name}."},
    {4, 2, U::Plain, "progress page: control 1001", "Copying:", "Kopiere:",
     "Copie de :"},
    {4, 3, U::Plain, "progress page: control 1002", "This may take a few minutes.",
     "Das kann einige Minuten dauern.", "Cela peut prendre quelques minutes."},
    {4, 4, U::Plain, "progress page: control 1003",
     "Click Cancel to stop the installation.",
     "Klicken Sie auf Abbrechen, um die Installation anzuhalten.",
     "Cliquez sur Annuler pour arrêter l'installation."},

    // Finish page.
    {5, 0, U::Plain, "finish page: title", "Setup Complete", "Installation abgeschlossen",
     "Installation terminée"},
    {5, 1, U::Plain, "finish page: control 1000",
     "{name} has been installed on your computer.",
     "{name} wurde auf Ihrem Computer installiert.",
     "{name} a été installé sur votre ordinateur."},
    {5, 2, U::Plain, "finish page: control 1001", "Click Next to leave the setup.",
     "Klicken Sie auf Weiter, um die Installation zu beenden.",
     "Cliquez sur Suivant pour quitter l'installation."},
    {5, 3, U::Plain, "finish page: control 1002", "Thank you for choosing {name}.",
     "Vielen Dank, dass Sie sich für {name} entschieden haben.",
     "Merci d'avoir choisi {name}."},
    {5, 4, U::FormatString, "finish page: error message, one %s (the error's text)",
     "The installation could not be completed. %s",
     "Die Installation konnte nicht abgeschlossen werden. %s",
     "L'installation n'a pas pu être menée à bien. %s"},
    {5, 5, U::Plain, "finish page: readme button (empty opens the readme at once)",
     "Show &Readme", "&Liesmich anzeigen", "Afficher le &Lisez-moi"},
    {5, 6, U::Plain, "finish page: run-program check box", "&Start {name} now",
     "{name} jetzt &starten", "&Lancer {name} maintenant"},
    {5, 7, U::Plain, "finish page: restart note",
     "Windows must be restarted to complete the installation.",
     "Windows muss neu gestartet werden, um die Installation abzuschließen.",
     "Windows doit être redémarré pour terminer l'installation."},

    // Caption, messages and questions.
    {6, 0, U::Plain, "setup caption (main window, message boxes)", "{name} Setup",
     "Installation von {name}", "Installation de {name}"},
    {6, 1, U::Plain, "folder browser: title", "Choose Folder", "Ordner wählen",
     "Choisir un dossier"},
    {6, 2, U::Plain, "folder browser: label of the folder list (control 1009)",
     "&Folders:", "&Ordner:", "&Dossiers :"},
    {6, 3, U::Plain, "folder browser: label of the drive list (control 1091)",
     "Dri&ves:", "&Laufwerke:", "&Lecteurs :"},
    {6, 4, U::Plain, "folder page: status while the folder is tested",
     "Checking the folder...", "Der Ordner wird geprüft...",
     "Vérification du dossier..."},
    {6, 5, U::Plain, "folder page: folder cannot be entered after creation",
     "The folder could not be opened, although it was created. Please choose another "
     "folder.",
     "Der Ordner wurde angelegt, lässt sich aber nicht öffnen. Bitte wählen Sie einen "
     "anderen Ordner.",
     "Le dossier a été créé mais ne peut pas être ouvert. Veuillez choisir un autre "
     "dossier."},
    {6, 6, U::Plain, "folder page: question, create the folder?",
     "The folder does not exist. Do you want to create it?",
     "Den Ordner gibt es noch nicht. Möchten Sie ihn anlegen?",
     "Ce dossier n'existe pas. Voulez-vous le créer ?"},
    {6, 7, U::Plain, "ready page: question, replace write-protected files?",
     "Some files that are to be replaced are write-protected. Replace them anyway?",
     "Einige Dateien, die ersetzt werden sollen, sind schreibgeschützt. Trotzdem "
     "ersetzen?",
     "Certains fichiers à remplacer sont protégés en écriture. Les remplacer quand "
     "même ?"},
    {6, 8, U::Plain, "folder page: first line of a failed folder check",
     "This folder cannot be used.", "Dieser Ordner kann nicht verwendet werden.",
     "Ce dossier ne peut pas être utilisé."},
    {6, 9, U::ErrorMessage, "error 9: write-protected file (%s: the file)",
     "The file %s is write-protected and cannot be replaced.",
     "Die Datei %s ist schreibgeschützt und kann nicht ersetzt werden.",
     "Le fichier %s est protégé en écriture et ne peut pas être remplacé."},
    {6, 10, U::Unused, "not used", "", "", ""},
    {6, 11, U::ErrorMessage, "folder page: question, too little free space",
     "There is not enough free space on the drive of this folder. Install anyway?",
     "Auf dem Laufwerk dieses Ordners ist nicht genug Platz frei. Trotzdem "
     "installieren?",
     "Il n'y a pas assez d'espace libre sur le lecteur de ce dossier. Installer quand "
     "même ?"},
    {6, 12, U::ErrorMessage, "error 12: out of memory",
     "There is not enough memory to complete the installation.",
     "Es ist nicht genug Arbeitsspeicher frei, um die Installation abzuschließen.",
     "La mémoire disponible ne suffit pas pour terminer l'installation."},
    {6, 13, U::Plain, "progress page and disk prompt: question, stop installing?",
     "Do you really want to stop the installation?",
     "Möchten Sie die Installation wirklich abbrechen?",
     "Voulez-vous vraiment arrêter l'installation ?"},
    {6, 14, U::Plain, "any other page: question, leave the setup?",
     "Do you really want to leave the setup?",
     "Möchten Sie die Installation wirklich verlassen?",
     "Voulez-vous vraiment quitter l'installation ?"},
    {6, 15, U::ErrorMessage, "error 15 and notice after a confirmed cancel",
     "The setup was cancelled.", "Die Installation wurde abgebrochen.",
     "L'installation a été annulée."},
    {6, 16, U::ErrorMessage, "error 16: a file cannot be opened (%s: the file)",
     "The file %s could not be opened.", "Die Datei %s konnte nicht geöffnet werden.",
     "Le fichier %s n'a pas pu être ouvert."},
    {6, 17, U::ErrorMessage, "error 17: a file cannot be created (%s: the file)",
     "The file %s could not be created.", "Die Datei %s konnte nicht angelegt werden.",
     "Le fichier %s n'a pas pu être créé."},
    {6, 18, U::ErrorMessage, "error 18: setup data cannot be read (%s: the data file)",
     "The setup data could not be read from %s.",
     "Die Installationsdaten konnten nicht aus %s gelesen werden.",
     "Les données d'installation n'ont pas pu être lues dans %s."},
    {6, 19, U::ErrorMessage, "error 19: a file cannot be written (%s: the file)",
     "The file %s could not be written.", "Die Datei %s konnte nicht geschrieben werden.",
     "Le fichier %s n'a pas pu être écrit."},
    {6, 20, U::ErrorMessage, "error 20: disk full (%s: the file)",
     "The disk is full: %s could not be written completely.",
     "Der Datenträger ist voll: %s konnte nicht vollständig geschrieben werden.",
     "Le disque est plein : %s n'a pas pu être écrit entièrement."},
    {6, 21, U::ErrorMessage, "error 21: checksum differs (%s: the file)",
     "The file %s does not match the setup data; the setup may be damaged.",
     "Die Datei %s stimmt nicht mit den Installationsdaten überein; die Installation ist "
     "vielleicht beschädigt.",
     "Le fichier %s ne correspond pas aux données d'installation ; l'installation est "
     "peut-être endommagée."},
    {6, 22, U::ErrorMessage, "error 22 and file-in-use question (%s: the file)",
     "The file %s is in use by another program and cannot be replaced. Close that "
     "program and try again.",
     "Die Datei %s wird von einem anderen Programm benutzt und kann nicht ersetzt "
     "werden. Beenden Sie dieses Programm und versuchen Sie es erneut.",
     "Le fichier %s est utilisé par un autre programme et ne peut pas être remplacé. "
     "Fermez ce programme et réessayez."},
    {6, 23, U::Unused, "not used", "", "", ""},
    {6, 24, U::Unused, "not used", "", "", ""},
    {6, 25, U::Unused, "not used", "", "", ""},
    {6, 26, U::Unused, "not used", "", "", ""},
    {6, 27, U::Unused, "not used", "", "", ""},
    {6, 28, U::FormatNumber, "disk prompt, one %d (the disk number)",
     "Please insert disk %d and click OK.",
     "Bitte legen Sie Diskette %d ein und klicken Sie auf OK.",
     "Veuillez insérer la disquette %d et cliquer sur OK."},
    {6, 29, U::FormatString, "question: newer file on disk (%s: the file; empty keeps it)",
     "The file %s on this computer is newer than the one Setup brings. Replace it anyway?",
     "Die Datei %s auf diesem Computer ist neuer als die mitgelieferte. Trotzdem "
     "ersetzen?",
     "Le fichier %s présent sur cet ordinateur est plus récent que celui de "
     "l'installation. Le remplacer quand même ?"},
    {6, 30, U::FormatString, "question: file in another language (%s: the file)",
     "The file %s on this computer is in another language than the one Setup brings. "
     "Replace it anyway?",
     "Die Datei %s auf diesem Computer hat eine andere Sprache als die mitgelieferte. "
     "Trotzdem ersetzen?",
     "Le fichier %s présent sur cet ordinateur est dans une autre langue que celui de "
     "l'installation. Le remplacer quand même ?"},
    {6, 31, U::Plain, "notice: the setup is incomplete (empty: no notice)",
     "This setup program is incomplete or damaged. Please get a new copy.",
     "Dieses Installationsprogramm ist unvollständig oder beschädigt. Bitte besorgen Sie "
     "sich eine neue Kopie.",
     "Ce programme d'installation est incomplet ou endommagé. Veuillez vous en procurer "
     "une nouvelle copie."},

    // Button captions.
    {7, 0, U::Plain, "Back button", "< &Back", "< &Zurück", "< &Précédent"},
    {7, 1, U::Plain, "Next button", "&Next >", "&Weiter >", "&Suivant >"},
    {7, 2, U::Plain, "Cancel button", "Cancel", "Abbrechen", "Annuler"},
    {7, 3, U::Plain, "Next button on the ready page", "&Install", "&Installieren",
     "&Installer"},
    {7, 4, U::Plain, "folder browser: OK", "OK", "OK", "OK"},
    {7, 5, U::Plain, "folder browser and progress page: Cancel", "Cancel", "Abbrechen",
     "Annuler"},
    {7, 6, U::Plain, "finish page: Back when a restart is needed", "&Restart",
     "&Neu starten", "&Redémarrer"},

    // Language page.
    {9, 0, U::Plain, "language page: title", "Language", "Sprache", "Langue"},
    {9, 1, U::Plain, "language page: control 1000",
     "Please choose the language of the installation.",
     "Bitte wählen Sie die Sprache der Installation.",
     "Veuillez choisir la langue de l'installation."},
    {9, 2, U::Plain, "language page: control 1001",
     "The language decides the texts you see and the files that are installed.",
     "Die Sprache bestimmt die Texte, die Sie sehen, und die Dateien, die installiert "
     "werden.",
     "La langue détermine les textes affichés et les fichiers installés."},
    {9, 3, U::Plain, "language page: control 1002",
     "You can come back here to change your choice.",
     "Sie können hierher zurückkehren, um Ihre Wahl zu ändern.",
     "Vous pouvez revenir ici pour changer votre choix."},
    {9, 4, U::Plain, "language page: control 1003", "Click Next to go on.",
     "Klicken Sie auf Weiter, um fortzufahren.", "Cliquez sur Suivant pour continuer."},
};

struct Tables {
  std::vector<TextSlot> slots;
  Catalogue en, de, fr;
  Tables() {
    for (const Row& r : kRows) {
      slots.push_back({r.list, r.index, r.use, r.what});
      Catalogue* cats[3] = {&en, &de, &fr};
      const char* texts[3] = {r.en, r.de, r.fr};
      for (int k = 0; k < 3; ++k) {
        auto& list = cats[k]->lists[r.list];
        if (list.size() <= r.index) list.resize(r.index + 1);
        list[r.index] = texts[k];
      }
    }
  }
};

const Tables& T() {
  static const Tables t;
  return t;
}

// Counts printf conversions; "%%" is a literal percent sign.
struct Conversions {
  int strings = 0, numbers = 0, other = 0;
};
Conversions CountConversions(std::string_view s) {
  Conversions c;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 1 >= s.size()) {
      ++c.other;
      break;
    }
    char k = s[++i];
    if (k == '%') continue;
    if (k == 's') ++c.strings;
    else if (k == 'u' || k == 'd') ++c.numbers;
    else ++c.other;
  }
  return c;
}

}  // namespace

const std::vector<TextSlot>& TextSlots() { return T().slots; }

const TextSlot* FindTextSlot(int list, int index) {
  for (const TextSlot& s : TextSlots())
    if (s.list == list && s.index == index) return &s;
  return nullptr;
}

const std::vector<std::string>& BuiltInCatalogueNames() {
  static const std::vector<std::string> names = {"en", "de", "fr"};
  return names;
}

const Catalogue* BuiltInCatalogue(std::string_view name) {
  if (name == "en") return &T().en;
  if (name == "de") return &T().de;
  if (name == "fr") return &T().fr;
  return nullptr;
}

std::string CheckTextUse(const TextSlot& slot, std::string_view text) {
  Conversions c = CountConversions(text);
  switch (slot.use) {
    case TextUse::Plain:
    case TextUse::Unused:
      return "";
    case TextUse::FormatString:
      if (c.numbers || c.other || c.strings > 1)
        return "this text is a format: it may hold one %s and no other % sequence (write "
               "%% for a percent sign)";
      return "";
    case TextUse::FormatNumber:
      if (c.strings || c.other || c.numbers > 1)
        return "this text is a format: it may hold one %u or %d and no other % sequence "
               "(write %% for a percent sign)";
      return "";
    case TextUse::ErrorMessage:
      // The program formats the text only when it holds "%s"; then every other
      // conversion would read an argument that is not there.
      if (c.strings > 1 || (c.strings == 1 && (c.numbers || c.other)))
        return "an error message may hold one %s (the file concerned) and, with it, no "
               "other % sequence";
      return "";
  }
  return "";
}

}  // namespace sw
