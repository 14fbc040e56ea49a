/*
 * Parses catalogue files into texts addressed by list and index, checks each text against the code
 * page and the way it is used, and writes a catalogue back out as TOML. Two slot tables, expanded
 * from macro lists, drive reading, the search for missing texts and writing, so all three agree on
 * names and order. The built-in catalogues go through the same reader once, on first use, and are
 * then shared. Clashes between access keys are found by a separate function, which reading a
 * catalogue does not call.
 */
#include "builder/catalogue.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

#include "builder/codepage.h"
#include "builder/embedded_file.h"
#include "builder/toml_text.h"
#include "core/text/ascii_case.h"
#include "core/uninstall/texts.h"

namespace sw {
namespace {

// Each row of the macro list becomes one slot, and #name makes the row's identifier its key in the
// file. Renaming a row therefore makes catalogue files that use the old key fail to load.
const std::vector<TextSlot> kSlots = {
#define SW_TEXT_ROW(name, list, index, use, what) {list, index, use, #name, what},
    SW_TEXT_SLOTS(SW_TEXT_ROW)
#undef SW_TEXT_ROW
};

const std::vector<UninstallSlot> kUninstallSlots = {
#define SW_UNINSTALL_ROW(name, formatted, english) {#name, formatted, english},
    SW_UNINSTALL_TEXTS(SW_UNINSTALL_ROW)
#undef SW_UNINSTALL_ROW
};

[[noreturn]] void Fail(const std::string& source, const toml::source_region& r,
                       const std::string& what) {
  throw std::runtime_error(source + ":" + std::to_string(r.begin.line) + ":" +
                           std::to_string(r.begin.column) + ": " + what);
}

// The keys of a table in the order of the file, so that the first fault found is the
// first one there.
std::vector<std::pair<std::string, const toml::node*>> InFileOrder(const toml::table& table) {
  // The parser's table iterates by key, not by position, hence the sort by line and then column.
  // The node pointers refer into the table, which must outlive the result.
  std::vector<std::pair<std::string, const toml::node*>> keys;
  for (auto&& [k, v] : table) keys.emplace_back(std::string(k.str()), &v);
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    auto la = a.second->source().begin, lb = b.second->source().begin;
    return la.line != lb.line ? la.line < lb.line : la.column < lb.column;
  });
  return keys;
}

// Counts printf conversions; "%%" is a literal percent sign.
struct Conversions {
  int strings = 0, numbers = 0, other = 0;
};
// Looks at the one character after each "%", so a width or flag counts as another conversion:
// "%5s" gives other = 1, while "100%% of %s" gives strings = 1. A "%" that ends the text also
// counts as other.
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

// The code point at s[*i] (UTF-8), moving *i past it; a malformed byte counts as itself.
uint32_t NextCodePoint(std::string_view s, size_t* i) {
  uint8_t c = uint8_t(s[*i]);
  size_t n = c < 0x80             ? 1
             : (c & 0xE0) == 0xC0 ? 2
             : (c & 0xF0) == 0xE0 ? 3
             : (c & 0xF8) == 0xF0 ? 4
                                  : 1;
  // A sequence cut off by the end of the text is read as one byte, so the loop below cannot run
  // past the end.
  if (*i + n > s.size()) n = 1;
  // The mask keeps the lead byte's payload bits. For C3 A9, n is 2, the mask is 0x1F, and 3 << 6 |
  // 0x29 gives 0xE9.
  uint32_t v = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) v = v << 6 | (uint8_t(s[*i + k]) & 0x3F);
  *i += n;
  return v;
}

// Decides whether "&" in a text marks an access key: it does when the text appears in one of the
// groups of captions shown together.
bool InAccessKeyGroup(const TextSlot& slot) {
  for (const auto& group : AccessKeyGroups())
    for (TextId id : group)
      if (id.list == slot.list && id.index == slot.index) return true;
  return false;
}

// Comment lines of a catalogue file under the key that follows them. Catalogue files hold
// one key a line, so a line scan finds them; a "#" inside a string is never at a line's
// start.
std::map<std::string, std::vector<std::string>, std::less<>> ScanComments(std::string_view text) {
  std::map<std::string, std::vector<std::string>, std::less<>> out;
  std::vector<std::string> pending;
  std::string table;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    if (line[0] == '#') {
      // Kept whole with its "#", without its indentation, so that WriteCatalogue can put it out as
      // it stands.
      pending.emplace_back(line);
    } else if (line[0] == '[') {
      // Pending comments are not cleared at a table header, so those above "[texts]" go to the
      // first key inside the table and are written below the header on export.
      table = std::string(line.substr(1, line.find(']') - 1));
    } else {
      std::string key(line.substr(0, line.find_first_of(" \t=")));
      // The prefix keeps a key of [uninstall] apart from a key of the same name in [texts].
      // WriteCatalogue looks comments up under the same prefixed key.
      if (table == "uninstall") key = "uninstall." + key;
      if (!pending.empty()) out[key] = std::move(pending);
      pending.clear();
    }
  }
  if (!pending.empty()) out[""] = std::move(pending);
  return out;
}

// Quotes a text as a one-line TOML basic string. Bytes from 0x80 up pass unchanged, so UTF-8
// letters stay readable, and a line break becomes an escape, which keeps one key a line as
// ScanComments needs.
std::string TomlString(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    unsigned char c = uint8_t(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04X", c);
      out += b;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Parses the embedded files in their table's order, which codes keeps; the map is for lookup. A
// fault in one of them throws out of the constructor and so out of whichever function asked first.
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
  // Built at the first call, with initialisation that is safe between threads, and kept until the
  // program ends, so the pointers handed out to catalogues stay valid.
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

const std::vector<UninstallSlot>& UninstallSlots() { return kUninstallSlots; }

int FindUninstallSlot(std::string_view name) {
  for (size_t i = 0; i < kUninstallSlots.size(); ++i)
    if (name == kUninstallSlots[i].name) return int(i);
  return -1;
}

// Works in two passes: the top-level keys first, then the texts in the two tables. The first fault
// throws, so a caller never gets a catalogue with missing texts.
Catalogue ReadCatalogue(std::string_view text, const std::string& code, const std::string& source) {
  toml::table root = ParseTomlText(std::string(text), source);
  Catalogue c;
  c.code = code;
  for (const TextSlot& s : kSlots) {
    // Grows each list to its highest index plus one. Unused slots and gaps between indices stay as
    // empty strings, and indexing by any slot is in range.
    auto& list = c.lists[s.list];
    if (list.size() <= s.index) list.resize(s.index + 1u);
  }
  c.uninstall.resize(kUninstallSlots.size());
  // The tables are only remembered in the first pass. Checking a text needs the code page, and the
  // file may give code_page after a table's keys have been met.
  const toml::table* texts = nullptr;
  const toml::table* uninstall = nullptr;
  for (const auto& [k, node] : InFileOrder(root)) {
    if (k == "name" || k == "english_name") {
      if (!node->is_string()) Fail(source, node->source(), "'" + k + "' must be a string");
      (k == "name" ? c.name : c.english_name) = node->as_string()->get();
    } else if (k == "code_page") {
      if (!node->is_integer()) Fail(source, node->source(), "'code_page' must be an integer");
      int64_t cp = node->as_integer()->get();
      // The range is tested before the cast; otherwise a value such as 2^32 + 1252 would be
      // narrowed to 1252 and accepted.
      if (cp < 0 || cp > 65535 || !CodePageKnown(uint32_t(cp)))
        Fail(source, node->source(), "code page " + std::to_string(cp) + " is not supported");
      c.code_page = uint32_t(cp);
    } else if (k == "texts" || k == "uninstall") {
      if (!node->is_table())
        Fail(source, node->source(), "'" + k + "' must be a table: [" + k + "]");
      (k == "texts" ? texts : uninstall) = node->as_table();
    } else {
      Fail(source, node->source(),
           "unknown key '" + k + "' (known keys: code_page, english_name, name, texts, uninstall)");
    }
  }
  auto whole = [&](const std::string& what) -> void {
    throw std::runtime_error(source + ": " + what);
  };
  // An empty name is treated like an absent one.
  if (c.name.empty()) whole("the catalogue needs its language's 'name'");
  if (!c.code_page) whole("the catalogue needs a 'code_page'");
  if (!texts) whole("the catalogue needs a [texts] table");
  // Presence is tracked apart from the text, so a key given as an empty string counts as present
  // and is not reported as missing.
  std::vector<bool> seen(kSlots.size());
  for (const auto& [k, node] : InFileOrder(*texts)) {
    const TextSlot* slot = FindTextSlot(k);
    // A slot marked unused is refused like an unknown name, and the search for missing texts below
    // skips it.
    if (!slot || slot->use == TextUnused)
      Fail(source, node->source(), "there is no text named '" + k + "'");
    if (!node->is_string()) Fail(source, node->source(), "text '" + k + "' must be a string");
    const std::string& t = node->as_string()->get();
    std::string err = CheckCatalogueText(*slot, t, c.code_page);
    if (!err.empty()) Fail(source, node->source(), "text '" + k + "': " + err);
    c.lists[slot->list][slot->index] = t;
    // FindTextSlot returns a pointer into kSlots itself, so the difference is the slot's index.
    seen[size_t(slot - kSlots.data())] = true;
  }
  // Gathers all the missing names into one message, so that a translator can add them in one go.
  std::string missing;
  for (size_t i = 0; i < kSlots.size(); ++i)
    if (!seen[i] && kSlots[i].use != TextUnused)
      missing += (missing.empty() ? "" : ", ") + std::string(kSlots[i].name);
  if (!missing.empty()) whole("[texts] lacks " + missing);
  if (!uninstall) whole("the catalogue needs an [uninstall] table (the uninstaller's texts)");
  std::vector<bool> have(kUninstallSlots.size());
  for (const auto& [k, node] : InFileOrder(*uninstall)) {
    int i = FindUninstallSlot(k);
    if (i < 0) Fail(source, node->source(), "there is no uninstaller text named '" + k + "'");
    if (!node->is_string())
      Fail(source, node->source(), "text 'uninstall." + k + "' must be a string");
    const std::string& t = node->as_string()->get();
    std::string err = CheckUninstallText(kUninstallSlots[size_t(i)], t, c.code_page);
    if (!err.empty()) Fail(source, node->source(), "text 'uninstall." + k + "': " + err);
    c.uninstall[size_t(i)] = t;
    have[size_t(i)] = true;
  }
  missing.clear();
  for (size_t i = 0; i < kUninstallSlots.size(); ++i)
    if (!have[i]) missing += (missing.empty() ? "" : ", ") + std::string(kUninstallSlots[i].name);
  if (!missing.empty()) whole("[uninstall] lacks " + missing);
  // Taken from the raw text, because the parsed tree does not hold comments.
  c.comments = ScanComments(text);
  return c;
}

// Writes the keys in slot order rather than in the order of the file that was read; comments move
// with their keys. Unused slots are left out, since ReadCatalogue would refuse them. The texts are
// not checked here.
std::string WriteCatalogue(const Catalogue& c) {
  std::string out;
  auto comments = [&](const std::string& key) {
    auto it = c.comments.find(key);
    if (it != c.comments.end())
      for (const std::string& line : it->second) out += line + "\n";
  };
  auto line = [&](const std::string& key, const char* name, std::string_view value) {
    comments(key);
    out += std::string(name) + " = " + TomlString(value) + "\n";
  };
  line("name", "name", c.name);
  if (!c.english_name.empty()) line("english_name", "english_name", c.english_name);
  // The number is written without quotes, so it cannot go through the line helper and its comments
  // are put out by hand.
  comments("code_page");
  out += "code_page = " + std::to_string(c.code_page) + "\n\n[texts]\n";
  for (const TextSlot& s : kSlots)
    if (s.use != TextUnused) line(s.name, s.name, c.lists[s.list][s.index]);
  out += "\n[uninstall]\n";
  for (size_t i = 0; i < kUninstallSlots.size(); ++i)
    line("uninstall." + std::string(kUninstallSlots[i].name), kUninstallSlots[i].name,
         c.uninstall[i]);
  comments("");
  return out;
}

const std::vector<std::string>& BuiltInCatalogueNames() { return Loaded().codes; }

// Matches the code exactly, case included; FindBuiltInCatalogue is the lenient lookup.
const Catalogue* BuiltInCatalogue(std::string_view code) {
  const auto& all = Loaded().catalogues;
  auto it = all.find(code);
  return it == all.end() ? nullptr : &it->second;
}

const Catalogue* FindBuiltInCatalogue(std::string_view name) {
  const std::string typed(name);
  // Goes through the map in order of code, and the first match wins. The test for an empty English
  // name keeps an empty search name from matching a catalogue that has none.
  for (const auto& [code, c] : Loaded().catalogues)
    if (SameText(typed.c_str(), code.c_str()) || SameText(typed.c_str(), c.name.c_str()) ||
        (!c.english_name.empty() && SameText(typed.c_str(), c.english_name.c_str())))
      return &c;
  return nullptr;
}

std::string BuiltInCatalogueList() {
  const auto& codes = BuiltInCatalogueNames();
  std::string s;
  // The first code is tested before the last, so a single code stands alone without " and ".
  for (size_t i = 0; i < codes.size(); ++i)
    s += (i == 0 ? "" : i + 1 == codes.size() ? " and " : ", ") + codes[i];
  return s;
}

// A format may also hold no conversion at all. Plain texts are not formatted, so percent signs in
// them are left alone.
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
      // Without "%s" any percent sign is accepted: "50% full" passes, while "%s is 50% full" is
      // refused.
      return "";
  }
  return "";
}

namespace {

// The rules shared by the setup's and the uninstaller's texts.
std::string CheckCommon(std::string_view text, uint32_t code_page, bool access_key) {
  // The conversion is made just for its error; the converted bytes are dropped.
  Converted cv = ToCodePage(text, code_page);
  if (!cv.error.empty()) return cv.error;
  for (size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    size_t close = text.find('}', open);
    // With no "}" after this brace there is none after a later one either, so the scan can stop.
    if (close == std::string_view::npos) break;
    std::string_view inner = text.substr(open + 1, close - open - 1);
    // Braces around nothing, or around text with a space or another "{", are ordinary text;
    // "{product}" is refused. The search resumes one character on, so the "{name}" inside "{a
    // {name}" is still seen.
    if (inner == "name" || inner.empty() || inner.find_first_of(" {") != std::string_view::npos)
      continue;
    std::string m(1, '{');
    m.append(inner);
    m += "} is no placeholder: the only one is {name}, the product name (keep it as it is)";
    return m;
  }
  if (!access_key) return "";
  int keys = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    // Skips both signs of "&&", so that the second is not taken for the start of an access key.
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
      continue;
    }
    size_t at = i + 1;
    // An "&" that ends the caption gives 0, which fails the letter test.
    uint32_t cp = at < text.size() ? NextCodePoint(text, &at) : 0;
    // Digits are allowed too. From 0xC0 up each code point is accepted without a letter table,
    // which lets in accented and non-Latin letters; ASCII punctuation and spaces are refused.
    bool letter = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') ||
                  (cp >= '0' && cp <= '9') || cp >= 0xC0;
    if (!letter)
      return "the \"&\" of an access key must stand before a letter of the caption (write \"&&\" "
             "for an \"&\" itself)";
    ++keys;
  }
  // A caption without an access key is accepted.
  if (keys > 1) return "a caption has one access key: one \"&\" (write \"&&\" for an \"&\" itself)";
  return "";
}

}  // namespace

// The use is checked first, so a text with two faults reports the one in its conversions.
std::string CheckCatalogueText(const TextSlot& slot, std::string_view text, uint32_t code_page) {
  std::string err = CheckTextUse(slot, text);
  return err.empty() ? CheckCommon(text, code_page, InAccessKeyGroup(slot)) : err;
}

std::string CheckUninstallText(const UninstallSlot& slot, std::string_view text,
                               uint32_t code_page) {
  // A text that is not formatted may hold any percent sequence. Access keys are not checked for
  // the uninstaller's texts.
  Conversions c = CountConversions(text);
  if (slot.formatted && (c.strings > 1 || c.numbers || c.other))
    return "this text is a format: it may hold one %s (the program's name) and no other % "
           "sequence (write %% for a percent sign)";
  return CheckCommon(text, code_page, false);
}

// A caption may stand in several groups, and two captions may share a key when no group holds
// both, as with TextButtonNext and TextButtonInstall.
const std::vector<std::vector<TextId>>& AccessKeyGroups() {
  static const std::vector<std::vector<TextId>> groups = {
      // The finish page's Back turns into the restart button when a restart is needed.
      {TextButtonBack, TextButtonNext, TextButtonCancel, TextFinishReadmeButton,
       TextFinishRunCheckBox},
      {TextButtonRestart, TextButtonNext, TextButtonCancel, TextFinishReadmeButton,
       TextFinishRunCheckBox},
      {TextButtonBack, TextButtonInstall, TextButtonCancel},
      {TextButtonBack, TextButtonNext, TextBrowserAndProgressCancel},
      {TextBrowserFoldersLabel, TextBrowserDrivesLabel, TextBrowserOk,
       TextBrowserAndProgressCancel},
  };
  return groups;
}

// Takes the first marked letter: "Save && &quit" gives 'Q'. A caption ending in a lone "&" gives
// 0, since the loop stops before the last byte.
uint32_t AccessKey(std::string_view caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    size_t at = i + 1;
    uint32_t cp = NextCodePoint(caption, &at);
    // Just a to z are folded to upper case, so 0xE9 and 0xC9, small and capital E acute, count as
    // different keys.
    return cp >= 'a' && cp <= 'z' ? cp - 32 : cp;
  }
  return 0;
}

std::vector<std::string> AccessKeyClashes(const Catalogue& c) {
  std::vector<std::string> out;
  for (const auto& group : AccessKeyGroups()) {
    for (size_t i = 0; i < group.size(); ++i) {
      uint32_t key = AccessKey(c[group[i]]);
      if (!key) continue;
      // Starting after i compares each pair once and never a caption with itself.
      for (size_t j = i + 1; j < group.size(); ++j) {
        if (AccessKey(c[group[j]]) != key) continue;
        std::string letter;
        // Turns the code point back into UTF-8 for the message: 0xE9 becomes C3 A9.
        if (key < 0x80) {
          letter = char(key);
        } else if (key < 0x800) {
          letter = {char(0xC0 | key >> 6), char(0x80 | (key & 0x3F))};
        } else {
          letter = {char(0xE0 | key >> 12), char(0x80 | (key >> 6 & 0x3F)),
                    char(0x80 | (key & 0x3F))};
        }
        // The slots are used without a null test, so each id in AccessKeyGroups must have a row in
        // kSlots.
        std::string m = std::string(FindTextSlot(group[i])->name) + " and " +
                        FindTextSlot(group[j])->name + " both use the access key " + letter;
        // A pair can share more than one group, as TextButtonNext and TextButtonCancel do. Both
        // times it gives the same message, which is kept once.
        bool known = false;
        for (const auto& o : out) known = known || o == m;
        if (!known) out.push_back(m);
      }
    }
  }
  return out;
}

}  // namespace sw
