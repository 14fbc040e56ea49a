#pragma once
// Text catalogues: every text the setup program and the uninstaller show, in one
// language. The built-in ones are the files of builder/catalogues/, one per language,
// built into the program; a project may name a catalogue file of its own. A catalogue
// file names each setup text by its name in core/archive/texts.h and each uninstaller
// text by its name in core/uninstall/texts.h. Texts are UTF-8 and may hold "{name}", the
// product name.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/records.h"
#include "core/archive/texts.h"

namespace sw {

constexpr int kTextLists = StringListCount;

struct TextSlot {
  uint8_t list;
  uint16_t index;
  TextUse use;
  const char* name;  // the text's key in a catalogue file
  const char* what;  // short description for error messages and the docs
};

// Every (list, index) the setup program reads, in list order, with the fillers of list 6.
const std::vector<TextSlot>& TextSlots();
const TextSlot* FindTextSlot(int list, int index);
const TextSlot* FindTextSlot(TextId id);
const TextSlot* FindTextSlot(std::string_view name);

// The uninstaller's texts, in the order of core/uninstall/texts.h.
struct UninstallSlot {
  const char* name;  // its key in a catalogue file's [uninstall] table
  bool formatted;    // formatted with the program's name: one "%s" at most
  const char* what;
};
const std::vector<UninstallSlot>& UninstallSlots();
// The index of the uninstaller text `name`, or -1.
int FindUninstallSlot(std::string_view name);

// A catalogue: lists[l][i] is text (l, i); uninstall[k] is uninstaller text k.
struct Catalogue {
  std::string code;          // "en": what a project's `catalogue` key names
  std::string name;          // the language's own name for itself
  std::string english_name;  // its name in English ("Polish"); may be empty
  uint32_t code_page = 0;    // the code page every text can be written in
  std::vector<std::string> lists[kTextLists];
  std::vector<std::string> uninstall;
  // The comment lines of the file it was read from, kept so that they survive an export
  // and an import: under the key they stand before ("name", a text's name,
  // "uninstall.<name>"), those after the last key under "".
  std::map<std::string, std::vector<std::string>, std::less<>> comments;
  const std::string& operator[](TextId id) const { return lists[id.list][id.index]; }
  std::string& operator[](TextId id) { return lists[id.list][id.index]; }
};

// Reads a catalogue file (TOML: `name`, `english_name`, `code_page`, a [texts] table
// holding every setup text by its name and an [uninstall] table holding every
// uninstaller text). Throws std::runtime_error naming `source`, line and column.
Catalogue ReadCatalogue(std::string_view text, const std::string& code, const std::string& source);
// The catalogue as a catalogue file that ReadCatalogue reads back, comments included.
std::string WriteCatalogue(const Catalogue& c);

// Codes of the built-in catalogues, in alphabetical order.
const std::vector<std::string>& BuiltInCatalogueNames();
// The built-in catalogue `code`, or nullptr when there is none of that code.
const Catalogue* BuiltInCatalogue(std::string_view code);
// The built-in catalogue that `name` names: its code, its language's own name or its
// English name, the letters A to Z in either case; nullptr when none does.
const Catalogue* FindBuiltInCatalogue(std::string_view name);
// "cs, da, de, ... and sv": the built-in codes for a message.
std::string BuiltInCatalogueList();

// Checks a text against its use; returns an error message or "".
std::string CheckTextUse(const TextSlot& slot, std::string_view text);

// The rules every text of a catalogue keeps, beyond its use: it can be written in the
// code page, its only placeholder is "{name}", and a caption with an access key marks
// one letter with "&". Returns an error message or "".
std::string CheckCatalogueText(const TextSlot& slot, std::string_view text, uint32_t code_page);
std::string CheckUninstallText(const UninstallSlot& slot, std::string_view text,
                               uint32_t code_page);

// Captions shown together in one dialog, whose access keys must differ: the frame's
// buttons with the finish page's button and check box, with the ready page's Install,
// with the progress page's Cancel, and the folder browser's labels and buttons.
const std::vector<std::vector<TextId>>& AccessKeyGroups();
// The access key of a caption: the letter after its "&" (upper case for A to Z), or 0.
// "&&" is a plain "&".
uint32_t AccessKey(std::string_view caption);
// Where two captions of one group share an access key: "ButtonNext and FinishRunCheckBox
// both use N", one message each; empty when none do.
std::vector<std::string> AccessKeyClashes(const Catalogue& c);

}  // namespace sw
