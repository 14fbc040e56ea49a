// The built-in catalogues carry every text the setup program reads, and every format
// keeps the placeholder the program fills in.
#include <gtest/gtest.h>

#include <set>

#include "builder/catalogue.h"
#include "builder/codepage.h"

namespace {

// Every (list, index) the setup program reads, written out independently of the table
// in the builder so that a dropped row shows up here.
std::set<std::pair<int, int>> ReadByTheProgram() {
  std::set<std::pair<int, int>> s;
  auto range = [&](int list, int from, int to) {
    for (int i = from; i <= to; ++i) s.insert({list, i});
  };
  range(0, 0, 4);
  range(1, 0, 4);
  range(2, 0, 7);
  range(3, 0, 4);
  range(4, 0, 4);
  range(5, 0, 7);
  range(6, 0, 9);
  range(6, 11, 22);
  range(6, 28, 31);
  range(7, 0, 6);
  range(9, 0, 4);
  return s;
}

TEST(BuilderCatalogue, EveryTextInEveryCatalogue) {
  auto needed = ReadByTheProgram();
  for (const auto& [list, index] : needed) EXPECT_NE(sw::FindTextSlot(list, index), nullptr) << list << "." << index;
  for (const std::string& name : sw::BuiltInCatalogueNames()) {
    const sw::Catalogue* c = sw::BuiltInCatalogue(name);
    ASSERT_NE(c, nullptr) << name;
    for (const auto& [list, index] : needed) {
      ASSERT_LT(size_t(index), c->lists[list].size()) << name << " " << list << "." << index;
      EXPECT_FALSE(c->lists[list][size_t(index)].empty()) << name << " " << list << "." << index;
    }
    // The lists hold nothing beyond the slots, and the fillers are empty.
    for (int list = 0; list < sw::kTextLists; ++list)
      for (size_t i = 0; i < c->lists[list].size(); ++i) {
        const sw::TextSlot* slot = sw::FindTextSlot(list, int(i));
        ASSERT_NE(slot, nullptr) << name << " " << list << "." << i;
        if (slot->use == sw::TextUse::Unused) {
          EXPECT_TRUE(c->lists[list][i].empty());
        }
        EXPECT_EQ(sw::CheckTextUse(*slot, c->lists[list][i]), "") << name << " " << list << "." << i;
      }
    EXPECT_TRUE(c->lists[8].empty() && c->lists[10].empty());
    // The three catalogues are written for Western code page 1252.
    for (const auto& list : c->lists)
      for (const auto& t : list) EXPECT_EQ(sw::ToCodePage(t, 1252).error, "") << name << ": " << t;
  }
}

TEST(BuilderCatalogue, FormatChecksCatchWhatWouldCrashThePrintf) {
  const sw::TextSlot* disk = sw::FindTextSlot(6, 28);    // one number
  const sw::TextSlot* ready = sw::FindTextSlot(3, 2);    // one string
  const sw::TextSlot* error = sw::FindTextSlot(6, 16);   // error message
  const sw::TextSlot* plain = sw::FindTextSlot(0, 1);
  struct Case {
    const sw::TextSlot* slot;
    const char* text;
    bool ok;
  } cases[] = {
      {disk, "Disk %d please", true},  {disk, "Disk %u, 100%%", true}, {disk, "Disk %s", false},
      {disk, "%d of %d", false},       {ready, "Into %s.", true},      {ready, "Into %s at %d%%", false},
      {ready, "Trailing %", false},    {error, "No %s", true},         {error, "Failed 100%", true},
      {error, "%s: %d", false},        {plain, "100% %s %d", true},
  };
  for (const Case& c : cases) EXPECT_EQ(sw::CheckTextUse(*c.slot, c.text).empty(), c.ok) << c.text;
}

}  // namespace
