#pragma once
// Built-in text catalogues: every text the setup program shows, in the languages the
// builder ships. Texts are UTF-8 and may hold "{name}", the product name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

constexpr int kTextLists = 11;

// What a text is used as; formats must keep exactly the placeholder the setup program
// fills in, since it hands the text to a printf-style routine.
enum class TextUse : uint8_t {
  Plain,         // shown as it stands
  FormatString,  // one "%s"
  FormatNumber,  // one "%u" or "%d"
  ErrorMessage,  // at most one "%s" (the error subject), no other conversion
  Unused,        // a filler that keeps the indices behind it in place
};

struct TextSlot {
  uint8_t list;
  uint16_t index;
  TextUse use;
  const char* what;  // short description for error messages and the docs
};

// Every (list, index) the setup program reads, in list order, plus the fillers of list 6.
const std::vector<TextSlot>& TextSlots();
const TextSlot* FindTextSlot(int list, int index);

// A catalogue: lists[l][i] is text (l, i).
struct Catalogue {
  std::vector<std::string> lists[kTextLists];
};

// Names of the built-in catalogues: "en", "de", "fr".
const std::vector<std::string>& BuiltInCatalogueNames();
// The built-in catalogue `name`, or nullptr when there is none of that name.
const Catalogue* BuiltInCatalogue(std::string_view name);

// Checks a text against its use; returns an error message or "".
std::string CheckTextUse(const TextSlot& slot, std::string_view text);

}  // namespace sw
