// Texts and names go from the project's UTF-8 into each language's code page; a
// character the code page lacks is an error that names it.
#include <gtest/gtest.h>

#include "builder/codepage.h"
#include "builder_fixture.h"

namespace {

TEST(BuilderCodePage, ConvertsOrNamesTheMissingCharacter) {
  struct Case {
    const char* utf8;
    uint32_t cp;
    const char* bytes;  // expected result, or nullptr for an error
    const char* error;  // substring of the error
  };
  const Case cases[] = {
      {"Grüße", 1252,
       "Gr\xFC\xDF"
       "e",
       nullptr},
      {"€ 5", 1252, "\x80 5", nullptr},
      {"Łódź", 1250,
       "\xA3\xF3"
       "d\x9F",
       nullptr},
      {"Привет", 1251, "\xCF\xF0\xE8\xE2\xE5\xF2", nullptr},
      {"Łódź", 1252, nullptr, "character 'Ł' (U+0141) does not exist in code page 1252"},
      {"Grüße", 1251, nullptr, "character 'ü' (U+00FC) does not exist in code page 1251"},
      {"a\xC3", 1252, nullptr, "not valid UTF-8"},
      {"over\xC0\xAFlong", 1252, nullptr, "not valid UTF-8"},
      {"x", 437, nullptr, "code page 437 is not supported"},
  };
  for (const Case& c : cases) {
    sw::Converted r = sw::ToCodePage(c.utf8, c.cp);
    if (c.bytes) {
      EXPECT_EQ(r.error, "") << c.utf8;
      EXPECT_EQ(r.text, c.bytes) << c.utf8;
    } else {
      EXPECT_NE(r.error.find(c.error), std::string::npos) << c.utf8 << ": " << r.error;
    }
  }
  EXPECT_NE(sw::ToCodePage(std::string("a\0b", 3), 1252).error.find("NUL"), std::string::npos);
}

TEST(BuilderCodePage, BuildNamesLanguageAndPlace) {
  swtest::Scratch s;
  std::string err = s.Build(
      "[setup]\nname = \"Tool\"\n[[language]]\nname = \"Русский\"\ncode_page = 1251\n"
      "catalogue = \"fr\"\n");
  // The French catalogue's accents do not exist in the Cyrillic code page: said at the
  // code page that does not fit the catalogue.
  EXPECT_NE(err.find("project.toml:5:13: the catalogue 'fr' is written for code page 1252: its "
                     "text WelcomeLine3 has character 'ê' (U+00EA), which code page 1251 lacks"),
            std::string::npos)
      << err;
  // A text of the project's own that the code page lacks: said at that text.
  err = s.Build(
      "[setup]\nname = \"Tool\"\n[[language]]\nname = \"Русский\"\ncode_page = 1251\n"
      "texts = { WelcomeTitle = \"Bienvenue chère\" }\n");
  EXPECT_NE(err.find("project.toml:6:26: text \"0.0\" in language 'Русский': character 'è' "
                     "(U+00E8) does not exist in code page 1251"),
            std::string::npos)
      << err;
  err = s.Build(
      "[setup]\nname = \"Tool\"\n[[language]]\nname = \"English\"\n"
      "[[file]]\nkind = \"folder\"\ntarget = \"Stra\u00dfe\u0151\"\n");
  EXPECT_NE(err.find("project.toml:7:10: the target in language 'English': character 'ő' (U+0151)"),
            std::string::npos)
      << err;
}

}  // namespace
