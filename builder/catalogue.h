#pragma once
// Text catalogues: every text the setup program shows, in one language. The built-in
// ones are the files of builder/catalogues/, one per language, built into the program;
// a catalogue file names each text by its name in core/archive/texts.h. Texts are UTF-8
// and may hold "{name}", the product name.
#include <cstdint>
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

// A catalogue: lists[l][i] is text (l, i).
struct Catalogue {
  std::string code;        // "en": what a project's `catalogue` key names
  std::string name;        // the language's own name for itself
  uint32_t code_page = 0;  // the code page every text can be written in
  std::vector<std::string> lists[kTextLists];
  const std::string& operator[](TextId id) const { return lists[id.list][id.index]; }
  std::string& operator[](TextId id) { return lists[id.list][id.index]; }
};

// Reads a catalogue file (TOML: `name`, `code_page` and a [texts] table holding every
// text by its name). Throws std::runtime_error naming `source`, line and column.
Catalogue ReadCatalogue(std::string_view text, const std::string& code, const std::string& source);

// Codes of the built-in catalogues, in alphabetical order.
const std::vector<std::string>& BuiltInCatalogueNames();
// The built-in catalogue `code`, or nullptr when there is none of that code.
const Catalogue* BuiltInCatalogue(std::string_view code);
// "de, en and fr": the built-in codes for a message.
std::string BuiltInCatalogueList();

// Checks a text against its use; returns an error message or "".
std::string CheckTextUse(const TextSlot& slot, std::string_view text);

}  // namespace sw
