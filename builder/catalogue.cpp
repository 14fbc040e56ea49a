#include "builder/catalogue.h"

#include <map>
#include <memory>
#include <stdexcept>

#include "builder/codepage.h"
#include "builder/embedded_file.h"
#include "builder/toml_text.h"

namespace sw {
namespace {

const std::vector<TextSlot> kSlots = {
#define SW_TEXT_ROW(name, list, index, use, what) {list, index, use, #name, what},
    SW_TEXT_SLOTS(SW_TEXT_ROW)
#undef SW_TEXT_ROW
};

std::string At(const std::string& source, const toml::source_region& r) {
  return source + ":" + std::to_string(r.begin.line) + ":" + std::to_string(r.begin.column);
}

[[noreturn]] void Fail(const std::string& source, const toml::source_region& r,
                       const std::string& what) {
  throw std::runtime_error(At(source, r) + ": " + what);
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
    if (k == 's')
      ++c.strings;
    else if (k == 'u' || k == 'd')
      ++c.numbers;
    else
      ++c.other;
  }
  return c;
}

struct BuiltIns {
  std::vector<std::string> codes;
  std::map<std::string, Catalogue, std::less<>> catalogues;
  BuiltIns() {
    for (size_t i = 0; i < kCatalogueFilesCount; ++i) {
      const EmbeddedFile& f = kCatalogueFiles[i];
      codes.push_back(f.stem);
      catalogues.emplace(
          f.stem,
          ReadCatalogue(f.Text(), f.stem, "builder/catalogues/" + std::string(f.stem) + ".toml"));
    }
  }
};

const BuiltIns& Loaded() {
  static const BuiltIns b;
  return b;
}

}  // namespace

const std::vector<TextSlot>& TextSlots() { return kSlots; }

const TextSlot* FindTextSlot(int list, int index) {
  for (const TextSlot& s : kSlots)
    if (s.list == list && s.index == index) return &s;
  return nullptr;
}

const TextSlot* FindTextSlot(TextId id) { return FindTextSlot(id.list, id.index); }

const TextSlot* FindTextSlot(std::string_view name) {
  for (const TextSlot& s : kSlots)
    if (name == s.name) return &s;
  return nullptr;
}

Catalogue ReadCatalogue(std::string_view text, const std::string& code, const std::string& source) {
  toml::table root = ParseTomlText(std::string(text), source);
  Catalogue c;
  c.code = code;
  for (const TextSlot& s : kSlots) {
    auto& list = c.lists[s.list];
    if (list.size() <= s.index) list.resize(s.index + 1u);
  }
  const toml::source_region whole = root.source();
  for (auto&& [key, node] : root) {
    std::string k(key.str());
    if (k == "name") {
      if (!node.is_string()) Fail(source, node.source(), "'name' must be a string");
      c.name = node.as_string()->get();
    } else if (k == "code_page") {
      if (!node.is_integer()) Fail(source, node.source(), "'code_page' must be an integer");
      int64_t cp = node.as_integer()->get();
      if (cp < 0 || cp > 65535 || !CodePageKnown(uint32_t(cp)))
        Fail(source, node.source(), "code page " + std::to_string(cp) + " is not supported");
      c.code_page = uint32_t(cp);
    } else if (k != "texts") {
      Fail(source, key.source(), "unknown key '" + k + "' (known keys: code_page, name, texts)");
    }
  }
  if (c.name.empty()) Fail(source, whole, "the catalogue needs its language's 'name'");
  if (!c.code_page) Fail(source, whole, "the catalogue needs a 'code_page'");
  const toml::table* texts = root["texts"].as_table();
  if (!texts) Fail(source, whole, "the catalogue needs a [texts] table");
  std::vector<bool> seen(kSlots.size());
  for (auto&& [key, node] : *texts) {
    const TextSlot* slot = FindTextSlot(key.str());
    if (!slot || slot->use == TextUnused)
      Fail(source, key.source(), "there is no text named '" + std::string(key.str()) + "'");
    if (!node.is_string())
      Fail(source, node.source(), "text '" + std::string(key.str()) + "' must be a string");
    const std::string& t = node.as_string()->get();
    std::string err = CheckTextUse(*slot, t);
    if (err.empty() && ToCodePage(t, c.code_page).error.size())
      err = ToCodePage(t, c.code_page).error;
    if (!err.empty()) Fail(source, node.source(), "text '" + std::string(key.str()) + "': " + err);
    c.lists[slot->list][slot->index] = t;
    seen[size_t(slot - kSlots.data())] = true;
  }
  std::string missing;
  for (size_t i = 0; i < kSlots.size(); ++i)
    if (!seen[i] && kSlots[i].use != TextUnused)
      missing += (missing.empty() ? "" : ", ") + std::string(kSlots[i].name);
  if (!missing.empty()) Fail(source, texts->source(), "[texts] lacks " + missing);
  return c;
}

const std::vector<std::string>& BuiltInCatalogueNames() { return Loaded().codes; }

const Catalogue* BuiltInCatalogue(std::string_view code) {
  const auto& all = Loaded().catalogues;
  auto it = all.find(code);
  return it == all.end() ? nullptr : &it->second;
}

std::string BuiltInCatalogueList() {
  const auto& codes = BuiltInCatalogueNames();
  std::string s;
  for (size_t i = 0; i < codes.size(); ++i)
    s += (i == 0 ? "" : i + 1 == codes.size() ? " and " : ", ") + codes[i];
  return s;
}

std::string CheckTextUse(const TextSlot& slot, std::string_view text) {
  Conversions c = CountConversions(text);
  switch (slot.use) {
    case TextPlain:
    case TextUnused:
      return "";
    case TextFormatString:
      if (c.numbers || c.other || c.strings > 1)
        return "this text is a format: it may hold one %s and no other % sequence (write "
               "%% for a percent sign)";
      return "";
    case TextFormatNumber:
      if (c.strings || c.other || c.numbers > 1)
        return "this text is a format: it may hold one %u or %d and no other % sequence "
               "(write %% for a percent sign)";
      return "";
    case TextErrorMessage:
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
