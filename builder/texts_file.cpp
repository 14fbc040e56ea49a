/*
 * Turns a catalogue into a line-based texts file and reads such a file back into a catalogue with
 * a list of problems. Writing and reading walk the same slot tables, so the names one side writes
 * are the names the other looks up. The reader first collects raw entries with their positions,
 * then settles the language and code page, then checks each text against its slot, and last looks
 * for unknown names and clashing access keys. Problems are gathered along the way instead of
 * ending the read, and are sorted by line at the end.
 */
#include "builder/texts_file.h"

#include <algorithm>
#include <map>

#include "builder/codepage.h"

namespace sw {
namespace {

// Keeps a text on one physical line, since the reader splits the file at line feeds. The backslash
// itself is doubled so that a text holding a real backslash before an "n" does not come back as a
// line break.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Undoes Escape; false when a backslash stands before anything else.
bool Unescape(std::string_view s, std::string* out, size_t* bad_at) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      *out += s[i];
      continue;
    }
    // A backslash at the very end has no partner; the 0 put in its place falls to the default case
    // and fails like an unknown escape.
    char next = i + 1 < s.size() ? s[i + 1] : 0;
    switch (next) {
      case '\\':
        *out += '\\';
        break;
      case 'n':
        *out += '\n';
        break;
      case 'r':
        *out += '\r';
        break;
      case 't':
        *out += '\t';
        break;
      default:
        *bad_at = i;
        return false;
    }
    // Steps over the escape's second character, so that in "\\\\n" the second backslash does not
    // start an escape of its own.
    ++i;
  }
  return true;
}

// Counts occurrences that do not overlap. `what` must not be empty: the search would then find the
// same place forever.
int Count(std::string_view s, std::string_view what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + what.size()))
    ++n;
  return n;
}

const char kHeading[] =
    "#. One text a line, NAME = TEXT: translate the TEXT, keep the NAME. Keep {name} (the\n"
    "#. product's name) and every %s, %u and %d as they stand; %% is a percent sign. In a\n"
    "#. caption with an access key, \"&\" stands before its letter: one per caption, no two\n"
    "#. alike on one page (&& is an & itself). \\n is a line break, \\\\ a backslash.\n"
    "#. Lines that begin with \"#.\" are written afresh on every export; your own comments\n"
    "#. (\"#\") stay with the text below them. Check the file and turn it into a catalogue\n"
    "#. with: setwright texts import FILE\n";

// The column (from 1) of the first byte of `line` that is not UTF-8 or is a control
// character other than a tab, or 0 when there is none: a catalogue file, which is TOML,
// holds neither.
uint32_t BadByte(std::string_view line) {
  for (size_t i = 0; i < line.size();) {
    uint32_t cp;
    size_t n = DecodeUtf8(line, i, &cp);
    // A length of 0 has to be caught here, as the loop would otherwise not advance.
    if (n == 0 || (cp < 0x20 && cp != '\t') || cp == 0x7F) return uint32_t(i + 1);
    i += n;
  }
  return 0;
}

// One "NAME = TEXT" line as found.
struct Entry {
  // Kept escaped so that an offset into it is also an offset into the file's line; take() relies
  // on this for its error columns.
  std::string value;  // escaped, as written
  uint32_t line, column, value_column;
};

}  // namespace

std::string WriteTextsFile(const Catalogue& c, const Catalogue* reference,
                           const std::string& origin) {
  // Compared by address: a catalogue set beside itself would only repeat each text.
  if (reference == &c) reference = nullptr;
  std::string out =
      "#. Texts of the setup program and the uninstaller: " + c.name + ", " + origin + ".\n";
  out += kHeading;
  auto comments = [&](const std::string& key) {
    auto it = c.comments.find(key);
    if (it == c.comments.end()) return;
    // Dropping "#." lines here keeps generated comments from piling up beside the fresh ones.
    for (const std::string& line : it->second)
      if (line.rfind("#.", 0) != 0) out += line + "\n";
  };
  auto text = [&](const std::string& key, const std::string& what, const std::string& value,
                  const std::string* ref) {
    out += "\n";
    comments(key);
    out += "#. " + what + "\n";
    if (ref) out += "#. " + reference->code + ": " + Escape(*ref) + "\n";
    out += key + " = " + Escape(value) + "\n";
  };
  // The heading of the file it came from belongs to that file: the export writes its own.
  out += "name = " + Escape(c.name) + "\n";
  comments("english_name");
  out += "english_name = " + Escape(c.english_name) + "\n";
  comments("code_page");
  out += "code_page = " + std::to_string(c.code_page) + "\n";
  for (const TextSlot& s : TextSlots()) {
    // The reader rejects the names of unused slots as unknown, so writing them would make an
    // export that cannot be imported.
    if (s.use == TextUnused) continue;
    text(s.name, s.what, c.lists[s.list][s.index],
         reference ? &(*reference)[TextId{s.list, uint8_t(s.index)}] : nullptr);
  }
  // `uninstall` runs parallel to the slots: the text at an index belongs to the slot at that
  // index.
  const auto& slots = UninstallSlots();
  for (size_t i = 0; i < slots.size(); ++i)
    text("uninstall." + std::string(slots[i].name), std::string("uninstaller: ") + slots[i].what,
         c.uninstall[i], reference ? &reference->uninstall[i] : nullptr);
  // The empty key holds the comments that stood below the last text, where the reader puts them.
  auto tail = c.comments.find("");
  if (tail != c.comments.end()) {
    out += "\n";
    comments("");
  }
  return out;
}

TextsFileResult ReadTextsFile(std::string_view text, const std::string& code,
                              const Catalogue* reference) {
  TextsFileResult r;
  Catalogue& c = r.catalogue;
  c.code = code;
  // Sizes each list up to its highest slot index, so the checks below can index it even when texts
  // are missing: index 4 in an empty list makes it 5 long.
  for (const TextSlot& s : TextSlots()) {
    auto& list = c.lists[s.list];
    if (list.size() <= s.index) list.resize(s.index + 1u);
  }
  c.uninstall.resize(UninstallSlots().size());
  auto error = [&](uint32_t line, uint32_t column, std::string m) {
    r.errors.push_back({line, column, std::move(m)});
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  std::map<std::string, Entry> entries;
  std::vector<std::string> pending;
  uint32_t number = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    // Must come before BadByte, which would report the carriage return of a CRLF line end as a
    // control character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (uint32_t bad = BadByte(line)) {
      error(number, bad,
            "the line is not plain UTF-8 text (a control character, or the file saved in "
            "another encoding): save the file as UTF-8");
      continue;
    }
    size_t first = line.find_first_not_of(" \t");
    // A blank line does not drop the pending comments; they still go to the next text.
    if (first == std::string_view::npos) continue;
    if (line[first] == '#') {
      if (line.substr(first, 2) != "#.") pending.emplace_back(line.substr(first));
      continue;
    }
    // The first "=" splits the line, so a text may hold more of them: "a = b=c" gives the name "a"
    // and the text "b=c".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      error(number, uint32_t(first + 1),
            "a line holds a comment (\"#\"), nothing, or NAME = TEXT; this one has no \"=\"");
      continue;
    }
    std::string key(line.substr(first, eq - first));
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    // Blanks before the text are skipped, those after it belong to it. In "  ok = Fine" the name
    // starts at column 3 and the text at column 8.
    size_t value_at = line.find_first_not_of(" \t", eq + 1);
    if (value_at == std::string_view::npos) value_at = line.size();
    auto [it, fresh] = entries.try_emplace(key, Entry{std::string(line.substr(value_at)), number,
                                                      uint32_t(first + 1), uint32_t(value_at + 1)});
    if (!fresh) {
      error(
          number, uint32_t(first + 1),
          "'" + key + "' is given twice; it was first on line " + std::to_string(it->second.line));
      continue;
    }
    if (!pending.empty()) c.comments[key] = std::move(pending);
    // A moved-from vector has no guaranteed content; clearing it makes it surely empty for the
    // next text.
    pending.clear();
  }
  if (!pending.empty()) c.comments[""] = std::move(pending);

  // The language first: its code page decides which characters every text may use.
  auto take = [&](const std::string& key, std::string* out) -> const Entry* {
    auto it = entries.find(key);
    if (it == entries.end()) return nullptr;
    size_t bad = 0;
    // The entry is returned even when its escapes are bad, so null means only that the name is
    // absent. For the value "a\q" at column 8 the bad offset is 1 and the error points to column
    // 9.
    if (!Unescape(it->second.value, out, &bad))
      error(it->second.line, it->second.value_column + uint32_t(bad),
            "a backslash starts \\n, \\t, \\r or \\\\ (write \\\\ for a backslash itself)");
    return &it->second;
  };
  const Entry* name = take("name", &c.name);
  if (!name || c.name.empty())
    error(name ? name->line : 0, name ? name->value_column : 0,
          "the file needs the language's own name: name = ...");
  // The result is ignored: this name may be left out without an error.
  take("english_name", &c.english_name);
  std::string cp_text;
  if (const Entry* cp = take("code_page", &cp_text)) {
    // At most five digits and nothing else, so std::stoul below cannot throw and its result fits
    // 32 bits.
    bool digits = !cp_text.empty() && cp_text.size() < 6 &&
                  cp_text.find_first_not_of("0123456789") == std::string::npos;
    if (digits && CodePageKnown(uint32_t(std::stoul(cp_text))))
      c.code_page = uint32_t(std::stoul(cp_text));
    else
      error(
          cp->line, cp->value_column,
          "code page '" + cp_text + "' is not supported (1250 to 1258, 874, 932, 936, 949 or 950)");
  } else {
    error(0, 0, "the file needs the code page of the language's texts: code_page = 1252, for one");
  }

  std::string missing;
  for (const TextSlot& s : TextSlots()) {
    if (s.use == TextUnused) continue;
    // A reference into the catalogue: take() unescapes straight into its slot.
    std::string& value = c.lists[s.list][s.index];
    const Entry* e = take(s.name, &value);
    if (!e) {
      missing += (missing.empty() ? "" : ", ") + std::string(s.name);
      continue;
    }
    // Without an accepted code page there is nothing to check the characters against; the error
    // for it is already recorded.
    if (c.code_page) {
      std::string err = CheckCatalogueText(s, value, c.code_page);
      if (!err.empty()) error(e->line, e->value_column, std::string(s.name) + ": " + err);
    }
    if (!reference) continue;
    const std::string& ref = (*reference)[TextId{s.list, uint8_t(s.index)}];
    // Only presence is compared, not the number of times {name} occurs.
    if (Count(ref, "{name}") && !Count(value, "{name}"))
      r.warnings.push_back(
          {e->line, e->value_column,
           std::string(s.name) + " leaves out {name}, which the " + reference->code + " text has"});
    if (AccessKey(ref) && !AccessKey(value))
      r.warnings.push_back({e->line, e->value_column,
                            std::string(s.name) +
                                " has no access key (\"&\" before a letter), which the " +
                                reference->code + " text has"});
  }
  const auto& slots = UninstallSlots();
  for (size_t i = 0; i < slots.size(); ++i) {
    std::string key = "uninstall." + std::string(slots[i].name);
    const Entry* e = take(key, &c.uninstall[i]);
    if (!e) {
      missing += (missing.empty() ? "" : ", ") + key;
      continue;
    }
    if (c.code_page) {
      std::string err = CheckUninstallText(slots[i], c.uninstall[i], c.code_page);
      if (!err.empty()) error(e->line, e->value_column, key + ": " + err);
    }
  }
  if (!missing.empty()) error(0, 0, "the file lacks " + missing);
  for (const auto& [key, e] : entries) {
    // "uninstall." is ten characters long, so substr(10) leaves the slot's bare name.
    bool known = key == "name" || key == "english_name" || key == "code_page" ||
                 (FindTextSlot(key) && FindTextSlot(key)->use != TextUnused) ||
                 (key.rfind("uninstall.", 0) == 0 && FindUninstallSlot(key.substr(10)) >= 0);
    if (!known)
      error(e.line, e.column,
            "there is no text named '" + key + "' (an export of a catalogue shows every name)");
  }
  // A clash involves more than one text, so it is reported for the file as a whole.
  for (const std::string& clash : AccessKeyClashes(c)) r.warnings.push_back({0, 0, clash});
  auto by_line = [](const TextsFileProblem& a, const TextsFileProblem& b) {
    return a.line < b.line;
  };
  std::stable_sort(r.errors.begin(), r.errors.end(), by_line);
  std::stable_sort(r.warnings.begin(), r.warnings.end(), by_line);
  return r;
}

}  // namespace sw
