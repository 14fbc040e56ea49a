#include "core/fonts/font_names.h"

#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <iterator>

#include "font_fixture.h"

namespace {

struct Bytes {
  std::string data;
  int reads = 0;
};

bool ReadBytes(void* context, uint32_t offset, void* out, uint32_t size) {
  Bytes* b = static_cast<Bytes*>(context);
  ++b->reads;
  // The reader is never asked for bytes outside the file.
  EXPECT_LE(uint64_t(offset) + size, b->data.size());
  if (uint64_t(offset) + size > b->data.size()) return false;
  memcpy(out, b->data.data() + offset, size);
  return true;
}

std::string NameOf(const std::string& font, uint32_t capacity = 249) {
  Bytes b{font};
  FontSource source{ReadBytes, &b, uint32_t(font.size())};
  std::string name(capacity ? capacity : 1, '\xAA');
  uint32_t length = FindMacFullName(source, name.data(), capacity);
  if (capacity) {
    EXPECT_EQ(name[length], 0);
  }
  return name.substr(0, length);
}

}  // namespace

TEST(FontNames, RealDejaVuFontGivesItsMacintoshFullName) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  ASSERT_TRUE(in) << "fonts-dejavu-core is needed (scripts/install-deps.sh)";
  std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(NameOf(font), "DejaVu Sans");
  // Cut anywhere, the file yields the name only when all of it is still there.
  for (size_t cut : {size_t(0), size_t(11), size_t(200), font.size() / 2, font.size() - 1}) {
    std::string name = NameOf(font.substr(0, cut));
    EXPECT_TRUE(name.empty() || name == "DejaVu Sans") << cut;
  }
}

TEST(FontNames, RecordSelectionAndTableLimit) {
  struct Case {
    const char* what;
    int filler;
    std::vector<FontName> names;
    const char* expected;
  } cases[] = {
      {"Macintosh full name",
       0,
       {{3, 4, "W\0i"}, {1, 1, "Family"}, {1, 4, "Sample Sans"}},
       "Sample Sans"},
      {"a later match replaces an earlier one", 3, {{1, 4, "First"}, {1, 4, "Second"}}, "Second"},
      {"only other platforms", 0, {{3, 4, "Win"}, {0, 4, "Uni"}}, ""},
      {"text cut at its NUL", 0, {{1, 4, std::string("Ab\0cd", 5)}}, "Ab"},
      {"name record is the fortieth", 39, {{1, 4, "Forty"}}, "Forty"},
      {"name record after the fortieth", 40, {{1, 4, "Late"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NameOf(MakeFont(c.filler, c.names)), c.expected) << c.what;
}

TEST(FontNames, DamagedOffsetsStayInsideTheFile) {
  std::string font = MakeFont(0, {{1, 4, "Kept"}, {1, 4, "Lost"}});
  // Second record's string offset points far past the end: the earlier name stays.
  std::string bad = font;
  size_t second = 12 + 16 + 6 + 12 + 10;
  bad[second] = '\x7F';
  EXPECT_EQ(NameOf(bad), "Kept");
  // A name table offset near 4 GiB must not wrap around to the start of the file.
  bad = font;
  bad[12 + 8] = bad[12 + 9] = bad[12 + 10] = '\xFF';
  bad[12 + 11] = '\xF8';
  EXPECT_EQ(NameOf(bad), "");
  // A count claiming more records than the table holds ends at the file's end.
  bad = font;
  bad[12 + 16 + 2] = '\xFF';
  EXPECT_EQ(NameOf(bad), "Lost");
  // More tables claimed than present: the search ends without a name.
  bad = MakeFont(0, {{1, 4, "X"}});
  bad[4] = 0;
  bad[5] = 30;
  bad.resize(12 + 16);
  EXPECT_EQ(NameOf(bad), "");
}

TEST(FontNames, LongNameIsCutToTheBuffer) {
  std::string longName(400, 'N');
  EXPECT_EQ(NameOf(MakeFont(0, {{1, 4, longName}})), std::string(248, 'N'));
  EXPECT_EQ(NameOf(MakeFont(0, {{1, 4, longName}}), 5), "NNNN");
}
