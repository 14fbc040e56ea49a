// The built-in catalogues carry every text the setup program reads, in their code page,
// and every format keeps the placeholder the program fills in.
#include <gtest/gtest.h>

#include <set>

#include "builder/catalogue.h"
#include "core/archive/error_codes.h"

namespace {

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
  for (int list : {8, 10}) EXPECT_FALSE(seen.count({list, 0})) << "list " << list;
  // An error code's message is the text of that index in the message list.
  for (int code : {ErrorReadOnlyFile, ErrorDiskSpace, ErrorNoMemory, ErrorCancelled, ErrorOpenFile,
                   ErrorCreateFile, ErrorReadData, ErrorWriteFile, ErrorDiskFull, ErrorChecksum,
                   ErrorFileInUse}) {
    const sw::TextSlot* slot = sw::FindTextSlot(ListMessages, code);
    ASSERT_NE(slot, nullptr) << code;
    EXPECT_EQ(slot->use, TextErrorMessage) << code;
  }
}

TEST(BuilderCatalogue, EveryTextInEveryCatalogue) {
  ASSERT_FALSE(sw::BuiltInCatalogueNames().empty());
  for (const std::string& code : sw::BuiltInCatalogueNames()) {
    const sw::Catalogue* c = sw::BuiltInCatalogue(code);
    ASSERT_NE(c, nullptr) << code;
    EXPECT_EQ(c->code, code);
    EXPECT_FALSE(c->name.empty()) << code;
    for (const sw::TextSlot& s : sw::TextSlots()) {
      const std::string& text = c->lists[s.list][s.index];
      EXPECT_EQ(text.empty(), s.use == TextUnused) << code << " " << s.name;
    }
    size_t texts = 0;
    for (const auto& list : c->lists) texts += list.size();
    EXPECT_EQ(texts, sw::TextSlots().size()) << code << ": a text beyond the table";
  }
  EXPECT_EQ(sw::BuiltInCatalogue("xx"), nullptr);
}

// A complete catalogue file built from the English one, with `extra` lines after [texts]
// and the text named `drop` left out.
std::string CatalogueFile(const std::string& head, const std::string& extra,
                          const std::string& drop = "") {
  const sw::Catalogue& en = *sw::BuiltInCatalogue("en");
  std::string s = head + "\n[texts]\n" + extra;
  for (const sw::TextSlot& slot : sw::TextSlots())
    if (slot.use != TextUnused && drop != slot.name &&
        extra.find(std::string(slot.name) + " =") == std::string::npos)
      s += std::string(slot.name) + " = \"" + en.lists[slot.list][slot.index] + "\"\n";
  return s;
}

TEST(BuilderCatalogue, ReadCatalogueNamesTheFaultAndItsLine) {
  const std::string head = "name = \"Test\"\ncode_page = 1250";
  EXPECT_EQ(sw::ReadCatalogue(CatalogueFile(head, "ButtonNext = \"Dalej >\"\n"), "pl",
                              "pl.toml")[TextButtonNext],
            "Dalej >");
  struct Case {
    std::string file, message;
  } cases[] = {
      {CatalogueFile(head, "Nonsense = \"x\"\n"), "pl.toml:4:1: there is no text named 'Nonsense'"},
      {CatalogueFile(head, "Unused10 = \"x\"\n"), "pl.toml:4:1: there is no text named 'Unused10'"},
      {CatalogueFile(head, "", "ButtonBack"), "[texts] lacks ButtonBack"},
      {CatalogueFile(head, "DiskPrompt = \"Disk %s\"\n"),
       "pl.toml:4:14: text 'DiskPrompt': this text is a format"},
      {CatalogueFile(head, "ButtonNext = \"Se\u00f1or\"\n"),
       "pl.toml:4:14: text 'ButtonNext': character"},
      {CatalogueFile(head, "ButtonNext = 3\n"), "pl.toml:4:14: text 'ButtonNext' must be a string"},
      {CatalogueFile("name = \"Test\"\ncode_page = 1", ""),
       "pl.toml:2:13: code page 1 is not supported"},
      {CatalogueFile("code_page = 1250", ""), "the catalogue needs its language's 'name'"},
      {CatalogueFile(head + "\ncolour = 1", ""), "pl.toml:3:1: unknown key 'colour'"},
      {"name = [", "pl.toml:1:"},
  };
  for (const Case& c : cases) {
    try {
      sw::ReadCatalogue(c.file, "pl", "pl.toml");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(BuilderCatalogue, FormatChecksCatchWhatWouldCrashThePrintf) {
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
  for (const Case& c : cases) EXPECT_EQ(sw::CheckTextUse(*c.slot, c.text).empty(), c.ok) << c.text;
}

}  // namespace
