// The built-in catalogues carry every text the setup program reads, in their code page,
// and every format keeps the placeholder the program fills in.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "builder/catalogue.h"
#include "core/archive/error_codes.h"

namespace {

// The table is walked once in its own order. The hole check looks only at slots already passed, so
// index 2 listed before index 1 of the same list fails even if index 1 follows later.
TEST(BuilderCatalogue, TheTableNamesEachTextOnceWithoutGaps) {
  std::set<std::pair<int, int>> seen;
  std::set<std::string> names;
  for (const sw::TextSlot& s : sw::TextSlots()) {
    EXPECT_TRUE(seen.insert({s.list, s.index}).second) << s.name;
    EXPECT_TRUE(names.insert(s.name).second) << s.name;
    // Indices run from 0 without a hole, so that a list written in order puts each text
    // at its index.
    EXPECT_TRUE(s.index == 0 || seen.count({s.list, s.index - 1})) << s.name;
  }
  // Lists 8 and 10 must have no slot. Asking for index 0 is enough, because the walk above accepts
  // a higher index only behind the one below it.
  for (int list : {8, 10}) EXPECT_FALSE(seen.count({list, 0})) << "list " << list;
  // An error code's message is the text of that index in the message list.
  for (int code : {ErrorReadOnlyFile, ErrorDiskSpace, ErrorNoMemory, ErrorCancelled, ErrorOpenFile,
                   ErrorCreateFile, ErrorReadData, ErrorWriteFile, ErrorDiskFull, ErrorChecksum,
                   ErrorFileInUse}) {
    // The error code itself serves as the index, so renumbering a code or moving a message in the
    // table breaks this pairing. The null check is fatal because the slot is read right after it.
    const sw::TextSlot* slot = sw::FindTextSlot(ListMessages, code);
    ASSERT_NE(slot, nullptr) << code;
    EXPECT_EQ(slot->use, TextErrorMessage) << code;
  }
}

// Every built-in catalogue: complete, in its code page, and keeping what the English one
// holds that the programs rely on: each printf conversion, the product name and, in a
// caption, an access key, none of which clashes with another caption of its dialog.
TEST(BuilderCatalogue, EveryBuiltInCatalogueIsCompleteAndKeepsTheFormsOfTheEnglish) {
  // A map iterates sorted by key, so the codes collected from it also fix the order that
  // BuiltInCatalogueNames must return. A new built-in catalogue needs a row here with its code
  // page.
  const std::map<std::string, uint32_t> expected = {
      {"cs", 1250}, {"da", 1252}, {"de", 1252}, {"en", 1252}, {"es", 1252},    {"fr", 1252},
      {"it", 1252}, {"nb", 1252}, {"nl", 1252}, {"pl", 1250}, {"pt-BR", 1252}, {"sv", 1252}};
  std::vector<std::string> codes;
  for (const auto& [code, cp] : expected) codes.push_back(code);
  ASSERT_EQ(sw::BuiltInCatalogueNames(), codes);
  const sw::Catalogue& en = *sw::BuiltInCatalogue("en");
  // The printf conversions of a text, in order ("%%" is none).
  auto conversions = [](const std::string& t) {
    // A "%" takes the next character with it, so the second half of "%%" cannot start a
    // conversion: "100%% of %s, %d" gives "%s%d". The loop ends one character early, which keeps
    // the look-ahead inside the text and passes over a "%" at the very end.
    std::string out;
    for (size_t i = 0; i + 1 < t.size(); ++i)
      if (t[i] == '%') out += t[++i] == '%' ? "" : std::string("%") + t[i];
    return out;
  };
  auto count = [](const std::string& t, const std::string& what) {
    size_t n = 0;
    for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
    return n;
  };
  for (const auto& [code, code_page] : expected) {
    const sw::Catalogue* c = sw::BuiltInCatalogue(code);
    // Fatal, since the catalogue is read from here on; a failure ends the test for the remaining
    // languages too.
    ASSERT_NE(c, nullptr) << code;
    EXPECT_EQ(c->code, code);
    EXPECT_EQ(c->code_page, code_page) << code;
    EXPECT_FALSE(c->name.empty()) << code;
    EXPECT_FALSE(c->english_name.empty()) << code;
    size_t texts = 0;
    // Unused slots count on both sides: the table lists them, and a catalogue holds an empty text
    // in their place.
    for (const auto& list : c->lists) texts += list.size();
    EXPECT_EQ(texts, sw::TextSlots().size()) << code << ": a text beyond the table";
    // Pairs of (text, English text, what) for both programs.
    std::vector<std::tuple<std::string, std::string, std::string>> all;
    for (const sw::TextSlot& s : sw::TextSlots()) {
      const std::string& text = c->lists[s.list][s.index];
      // This works both ways: a used slot without a text fails, and so does an unused slot that
      // has one.
      EXPECT_EQ(text.empty(), s.use == TextUnused) << code << " " << s.name;
      all.emplace_back(text, en.lists[s.list][s.index], s.name);
    }
    // The uninstaller's texts match their slots by position alone, so the sizes must agree before
    // the loop uses one index for both.
    ASSERT_EQ(c->uninstall.size(), sw::UninstallSlots().size()) << code;
    for (size_t i = 0; i < c->uninstall.size(); ++i) {
      EXPECT_FALSE(c->uninstall[i].empty())
          << code << " uninstall." << sw::UninstallSlots()[i].name;
      all.emplace_back(c->uninstall[i], en.uninstall[i],
                       std::string("uninstall.") + sw::UninstallSlots()[i].name);
    }
    for (const auto& [text, english, what] : all) {
      std::string at = code + " " + what + ": " + text;
      // The order counts as well as the number: a translation that turns "%s ... %d" into "%d ...
      // %s" fails, because the program would pass its arguments in the English order. Plain texts
      // go through the same comparison.
      EXPECT_EQ(conversions(text), conversions(english)) << at;
      EXPECT_EQ(count(text, "{name}"), count(english, "{name}")) << at;
      // Only the presence of an access key must agree with the English text; the letter may differ
      // from language to language.
      EXPECT_EQ(sw::AccessKey(text) != 0, sw::AccessKey(english) != 0) << at;
      EXPECT_EQ(text.find("  "), std::string::npos) << at;
      // The test for an empty text comes first because front() and back() are undefined on an
      // empty string, and unused slots put empty texts into this list.
      EXPECT_TRUE(text.empty() || (text.front() != ' ' && text.back() != ' ')) << at;
      // The usual punctuation of the language: a question in Spanish opens with "¿"; in
      // French a space stands before ":", ";", "?" and "!". The option "/?" of the
      // command-line box is no question.
      std::string prose = text;
      // Each round erases one "/?" and searches again from the start, until none is left. The
      // position hides the outer message string of the same name only within this loop.
      for (size_t at = prose.find("/?"); at != std::string::npos; at = prose.find("/?"))
        prose.erase(at, 2);
      // One "¿" anywhere in the text satisfies this, however many questions the text holds.
      if (code == "es" && prose.find('?') != std::string::npos) {
        EXPECT_NE(text.find("\u00BF"), std::string::npos) << at;
      }
      // For other languages the condition is false at once and the loop does nothing. Starting at
      // 1 keeps prose[i - 1] valid. The character before the mark must be a plain space: "Quitter
      // ?" passes, while a no-break space, or a colon inside a path such as "C:\", would fail.
      for (size_t i = 1; code == "fr" && i < prose.size(); ++i) {
        if (std::string(":;?!").find(prose[i]) != std::string::npos) {
          EXPECT_EQ(prose[i - 1], ' ') << at;
        }
      }
    }
    // Comparing with an empty list, and not just asking whether it is empty, makes a failure print
    // the captions that clash.
    EXPECT_EQ(sw::AccessKeyClashes(*c), std::vector<std::string>{}) << code;
  }
  EXPECT_EQ(sw::BuiltInCatalogue("xx"), nullptr);
}

TEST(BuilderCatalogue, ACatalogueIsFoundByCodeOrLanguageName) {
  // A name matches by code, by the language's own name or by its English name, whatever the case
  // of its letters, accented names included. It must match as a whole: "Pol" finds nothing. A null
  // code means that no catalogue is expected.
  const std::pair<const char*, const char*> cases[] = {
      {"pl", "pl"},
      {"PL", "pl"},
      {"Polski", "pl"},
      {"polish", "pl"},
      {"\u010Ce\u0161tina", "cs"},
      {"Czech", "cs"},
      {"pt-br", "pt-BR"},
      {"Portuguese (Brazil)", "pt-BR"},
      {"Norsk (bokm\u00E5l)", "nb"},
      {"deutsch", "de"},
      {"xx", nullptr},
      {"", nullptr},
      {"Pol", nullptr},
  };
  for (const auto& [name, code] : cases) {
    const sw::Catalogue* c = sw::FindBuiltInCatalogue(name);
    // Both sides turn a missing catalogue into "none", so that no null pointer is dereferenced or
    // compared as text.
    EXPECT_EQ(c ? c->code : "none", code ? code : "none") << name;
  }
}

// A built-in catalogue written out reads back the same, its comments included.
TEST(BuilderCatalogue, WriteCatalogueReadsBackTheSame) {
  for (const std::string& code : sw::BuiltInCatalogueNames()) {
    const sw::Catalogue& c = *sw::BuiltInCatalogue(code);
    sw::Catalogue back = sw::ReadCatalogue(sw::WriteCatalogue(c), code, code + ".toml");
    EXPECT_EQ(back.name, c.name);
    EXPECT_EQ(back.english_name, c.english_name);
    EXPECT_EQ(back.code_page, c.code_page);
    for (int l = 0; l < sw::kTextLists; ++l)
      EXPECT_EQ(back.lists[l], c.lists[l]) << code << " list " << l;
    EXPECT_EQ(back.uninstall, c.uninstall) << code;
    EXPECT_EQ(back.comments, c.comments) << code;
  }
  // The round trip would also hold if comments were lost on both sides, so one known comment is
  // checked by itself. It is stored under a text's name with its "#" kept.
  EXPECT_EQ(sw::BuiltInCatalogue("en")->comments.at("WelcomeTitle"),
            std::vector<std::string>{"# Welcome page (also the closing page)"});
}

// A text as a TOML basic string's contents.
std::string Escaped(const std::string& text) {
  // Line breaks, quotes and backslashes are the characters escaped; UTF-8 bytes pass through
  // unchanged, as TOML allows them in a basic string.
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out;
}

// A complete catalogue file built from the English one, with `extra` lines after [texts]
// and the text named `drop` left out.
// The [uninstall] table follows, with `uninstall` in it.
std::string CatalogueFile(const std::string& head, const std::string& extra,
                          const std::string& drop = "", const std::string& uninstall = "") {
  const sw::Catalogue& en = *sw::BuiltInCatalogue("en");
  std::string s = head + "\n[texts]\n" + extra;
  // A text that `extra` already sets is left out here, since TOML rejects a key given twice. It is
  // recognised by its name followed by " =", so the extra lines must be written with that spacing.
  for (const sw::TextSlot& slot : sw::TextSlots())
    if (slot.use != TextUnused && drop != slot.name &&
        extra.find(std::string(slot.name) + " =") == std::string::npos)
      s += std::string(slot.name) + " = \"" + Escaped(en.lists[slot.list][slot.index]) + "\"\n";
  // Dropping "[uninstall]" leaves out the whole table, header included, while "uninstall." before
  // a name drops just that text.
  if (drop == "[uninstall]") return s;
  s += "[uninstall]\n" + uninstall;
  for (size_t i = 0; i < sw::UninstallSlots().size(); ++i) {
    std::string name = sw::UninstallSlots()[i].name;
    if (drop != "uninstall." + name && uninstall.find(name + " =") == std::string::npos)
      s += name + " = \"" + en.uninstall[i] + "\"\n";
  }
  return s;
}

TEST(BuilderCatalogue, ReadCatalogueNamesTheFaultAndItsLine) {
  // Code page 1250 is chosen for the cases below: it lacks the "ñ" of "Señor" but has the "ę" of
  // "{następny}", so that text fails for its placeholder and not for its character.
  const std::string head = "name = \"Test\"\ncode_page = 1250";
  EXPECT_EQ(sw::ReadCatalogue(CatalogueFile(head, "ButtonNext = \"Dalej >\"\n"), "pl",
                              "pl.toml")[TextButtonNext],
            "Dalej >");
  // Where "&" marks no access key it is a plain character, and "&&" is one anywhere.
  EXPECT_EQ(sw::ReadCatalogue(
                CatalogueFile(head, "WelcomeLine2 = \"Tom & Jerry\"\nButtonNext = \"R&&D >\"\n"),
                "pl", "pl.toml")[TextButtonNext],
            "R&&D >");
  // The message is only a part of the expected error. Its column is where the value begins, not
  // the key: "ButtonNext = " takes 13 characters, which gives 4:14. Cases about something absent
  // expect no position.
  struct Case {
    std::string file, message;
  } cases[] = {
      {CatalogueFile(head, "Nonsense = \"x\"\n"),
       "pl.toml:4:12: there is no text named 'Nonsense'"},
      {CatalogueFile(head, "Unused10 = \"x\"\n"),
       "pl.toml:4:12: there is no text named 'Unused10'"},
      {CatalogueFile(head, "", "ButtonBack"), "[texts] lacks ButtonBack"},
      {CatalogueFile(head, "DiskPrompt = \"Disk %s\"\n"),
       "pl.toml:4:14: text 'DiskPrompt': this text is a format"},
      {CatalogueFile(head, "ButtonNext = \"Se\u00f1or\"\n"),
       "pl.toml:4:14: text 'ButtonNext': character"},
      {CatalogueFile(head, "ButtonNext = 3\n"), "pl.toml:4:14: text 'ButtonNext' must be a string"},
      {CatalogueFile("name = \"Test\"\ncode_page = 1", ""),
       "pl.toml:2:13: code page 1 is not supported"},
      {CatalogueFile("code_page = 1250", ""), "the catalogue needs its language's 'name'"},
      {CatalogueFile(head + "\ncolour = 1", ""), "pl.toml:3:10: unknown key 'colour'"},
      {"name = [", "pl.toml:1:9: not valid TOML"},
      {CatalogueFile(head, "ButtonNext = \"Dalej {nast\u0119pny} >\"\n"),
       "pl.toml:4:14: text 'ButtonNext': {nast\u0119pny} is no placeholder: the only one is "
       "{name}"},
      {CatalogueFile(head, "ButtonNext = \"Dalej & >\"\n"),
       "pl.toml:4:14: text 'ButtonNext': the \"&\" of an access key must stand before a letter"},
      {CatalogueFile(head, "ButtonNext = \"&Dalej &>\"\n"),
       "pl.toml:4:14: text 'ButtonNext': the \"&\""},
      {CatalogueFile(head, "ButtonNext = \"&Da&lej\"\n"),
       "text 'ButtonNext': a caption has one access key"},
      {CatalogueFile(head, "", "[uninstall]"), "the catalogue needs an [uninstall] table"},
      {CatalogueFile(head, "", "uninstall.Done"), "[uninstall] lacks Done"},
      {CatalogueFile(head, "", "", "Farewell = \"x\"\n"),
       "there is no uninstaller text named 'Farewell'"},
      {CatalogueFile(head, "", "", "Confirm = \"Remove %s (%d)?\"\n"),
       "text 'uninstall.Confirm': this text is a format: it may hold one %s"},
  };
  for (const Case& c : cases) {
    try {
      // A fault is reported by throwing std::runtime_error. Getting past this call is recorded as
      // a failure without ending the loop, so the later cases still run.
      sw::ReadCatalogue(c.file, "pl", "pl.toml");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(BuilderCatalogue, AccessKeysAndTheirClashes) {
  // The key comes back as an upper-case code point, or 0 for none. "&&" is stepped over as a pair,
  // so "R&&D &go" still yields G, and a letter outside ASCII is decoded whole from its UTF-8
  // bytes.
  EXPECT_EQ(sw::AccessKey("&Next >"), uint32_t('N'));
  EXPECT_EQ(sw::AccessKey("< &zur\u00FCck"), uint32_t('Z'));
  EXPECT_EQ(sw::AccessKey("&\u017Bona"), 0x17Bu);
  EXPECT_EQ(sw::AccessKey("R&&D"), 0u);
  EXPECT_EQ(sw::AccessKey("R&&D &go"), uint32_t('G'));
  EXPECT_EQ(sw::AccessKey("Cancel"), 0u);
  // This is a copy, so the shared built-in catalogue stays as it is for other tests. The English
  // catalogue must have no clashes of its own, or the exact list expected below would not match.
  sw::Catalogue c = *sw::BuiltInCatalogue("en");
  c[TextFinishRunCheckBox] = "&Next time";
  // The lower-case "f" must still clash with the F of BrowserFoldersLabel, as keys are compared
  // without regard to case.
  c[TextBrowserDrivesLabel] = "&folders";
  EXPECT_EQ(sw::AccessKeyClashes(c),
            (std::vector<std::string>{
                "ButtonNext and FinishRunCheckBox both use the access key N",
                "BrowserFoldersLabel and BrowserDrivesLabel both use the access key F"}));
}

TEST(BuilderCatalogue, FormatChecksCatchWhatWouldCrashThePrintf) {
  // The four slots stand for the different uses a text can have, each with its own rule. A number
  // format takes "%d" or "%u" once, and a folder format takes one "%s". An error message may go
  // without its "%s" and may end in a bare "%", and a plain text may hold any of these.
  const sw::TextSlot* disk = sw::FindTextSlot(TextDiskPrompt);      // one number
  const sw::TextSlot* ready = sw::FindTextSlot(TextReadyFolder);    // one string
  const sw::TextSlot* error = sw::FindTextSlot(TextErrorOpenFile);  // error message
  const sw::TextSlot* plain = sw::FindTextSlot(TextWelcomeLine1);
  struct Case {
    const sw::TextSlot* slot;
    const char* text;
    bool ok;
  } cases[] = {
      {disk, "Disk %d please", true}, {disk, "Disk %u, 100%%", true},
      {disk, "Disk %s", false},       {disk, "%d of %d", false},
      {ready, "Into %s.", true},      {ready, "Into %s at %d%%", false},
      {ready, "Trailing %", false},   {error, "No %s", true},
      {error, "Failed 100%", true},   {error, "%s: %d", false},
      {plain, "100% %s %d", true},
  };
  // An empty result means that the text is accepted. Only acceptance is compared here, not the
  // wording of a complaint.
  for (const Case& c : cases) EXPECT_EQ(sw::CheckTextUse(*c.slot, c.text).empty(), c.ok) << c.text;
}

}  // namespace
