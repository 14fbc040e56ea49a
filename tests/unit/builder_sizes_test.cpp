// Sizes as the project file takes them: one rule (1024-based units in any case, no
// exponents), and diskettes named by what they hold for files.
#include <gtest/gtest.h>

#include "builder/sizes.h"

namespace {

TEST(BuilderSizes, OneRuleForEveryUnit) {
  // Two rules meet in this table. Sizes that name a diskette give the room it has for files:
  // 1.44MB is 1,457,664, not 1.44 x 1,048,576. Other sizes are multiplied out: 1.5GB is 1.5 x
  // 1,073,741,824 = 1,610,612,736, and 1.4MB comes to 1,468,006.4 and loses the fraction. A number
  // without a unit counts bytes.
  const struct {
    const char* text;
    uint64_t bytes;
  } cases[] = {
      {"floppy", 1457664},  {"Floppy", 1457664},   {"1.44MB", 1457664},    {"1.44mb", 1457664},
      {"1440KB", 1457664},  {"1440k", 1457664},    {" 1440 KB ", 1457664}, {"720KB", 730112},
      {"720k", 730112},     {"2.88MB", 2931712},   {"1.2MB", 1213952},     {"360KB", 362496},
      {"650MB", 681574400}, {"650 mb", 681574400}, {"1.5GB", 1610612736},  {"0.5MiB", 524288},
      {"100000", 100000},   {"100000b", 100000},   {"1.4MB", 1468006},  // rounded down
      {"64K", 65536},
  };
  for (const auto& c : cases) {
    sw::ParsedSize s = sw::ParseSize(c.text);
    EXPECT_EQ(s.error, "") << c.text;
    EXPECT_EQ(s.bytes, c.bytes) << c.text;
  }
}

TEST(BuilderSizes, OtherFormsAreRefusedWithTheRule) {
  const struct {
    const char* text;
    const char* expect;
  } cases[] = {
      {"1e6", "has the unit 'e6', which is none of B, KB, MB and GB"},
      {"-5MB", "'-5MB' is no size"},
      {".5MB", "'.5MB' is no size"},
      {"1.MB", "no digits after its decimal point"},
      {"12XB", "has the unit 'XB'"},
      {"1.5B", "a fraction of a byte"},
      {"", "'' is no size"},
      {"9999999999999999GB", "too large"},
  };
  for (const auto& c : cases) {
    sw::ParsedSize s = sw::ParseSize(c.text);
    EXPECT_NE(s.error.find(c.expect), std::string::npos) << c.text << ": " << s.error;
    // A number that is too large is well formed, so its message need not recite the rule on units.
    // The std::string makes this a comparison of text; two char pointers would be compared by
    // address.
    if (std::string(c.expect) != "too large") {
      EXPECT_NE(s.error.find("KB, MB and GB count 1024"), std::string::npos) << c.text;
    }
  }
}

TEST(BuilderSizes, AVolumeADisketteCannotHoldIsNamed) {
  // 1440 KB counted exactly, and 1.44 MB counted in binary megabytes: both too large.
  for (uint64_t bytes : {1474560ull, 1509949ull, 1457665ull})
    EXPECT_NE(sw::DisketteOverflow(bytes).find("do not fit on a 3\u00bd-inch diskette, which "
                                               "holds 1,457,664 bytes of files; write \"floppy\""),
              std::string::npos)
        << bytes;
  // 737,280 is 720 x 1024, more than the 730,112 bytes that "720KB" stands for in the first test.
  EXPECT_NE(sw::DisketteOverflow(737280).find("double-density"), std::string::npos);
  // An empty answer does not mean that the size fits a diskette. 1,457,664 fills one exactly and
  // 1,440,000 stays below it, but 1,600,000 and 650 MB are beyond any diskette size tested here
  // and are left alone as volumes for something else.
  for (uint64_t bytes : {1457664ull, 1440000ull, 1600000ull, 681574400ull})
    EXPECT_EQ(sw::DisketteOverflow(bytes), "") << bytes;
}

}  // namespace
