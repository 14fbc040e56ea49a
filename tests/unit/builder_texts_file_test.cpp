// The translator's texts file: every catalogue goes out and comes back unchanged, the
// translator's comments with it, and a faulty file is answered with every problem and its
// line.
#include <gtest/gtest.h>

#include "builder/texts_file.h"

namespace {

const sw::Catalogue& En() { return *sw::BuiltInCatalogue("en"); }

// The English catalogue as a texts file with the line of `key` replaced by `line` (or
// left out when `line` is empty); `*at` receives that line's number.
std::string EditedFile(const std::string& key, const std::string& line, uint32_t* at = nullptr) {
  std::string file = sw::WriteTextsFile(En(), nullptr, "a test");
  std::string out;
  uint32_t n = 0;
  for (size_t pos = 0; pos < file.size();) {
    size_t end = file.find('\n', pos);
    std::string l = file.substr(pos, end - pos);
    pos = end + 1;
    ++n;
    if (l.rfind(key + " = ", 0) == 0) {
      if (at) *at = n;
      if (line.empty()) continue;
      l = line;
    }
    out += l + "\n";
  }
  return out;
}

TEST(TextsFile, EveryBuiltInCatalogueGoesOutAndComesBackTheSame) {
  for (const std::string& code : sw::BuiltInCatalogueNames()) {
    const sw::Catalogue& c = *sw::BuiltInCatalogue(code);
    std::string file = sw::WriteTextsFile(c, &En(), "the built-in catalogue");
    sw::TextsFileResult r = sw::ReadTextsFile(file, code, &En());
    EXPECT_TRUE(r.errors.empty()) << code << ": " << r.errors[0].line << ": "
                                  << r.errors[0].message;
    EXPECT_TRUE(r.warnings.empty()) << code << ": " << r.warnings[0].message;
    EXPECT_EQ(r.catalogue.name, c.name);
    EXPECT_EQ(r.catalogue.english_name, c.english_name);
    EXPECT_EQ(r.catalogue.code_page, c.code_page);
    for (int l = 0; l < sw::kTextLists; ++l)
      EXPECT_EQ(r.catalogue.lists[l], c.lists[l]) << code << " list " << l;
    EXPECT_EQ(r.catalogue.uninstall, c.uninstall) << code;
    // The file's own comments travel; its heading (before `name`) stays with the file.
    auto comments = c.comments;
    comments.erase("name");
    EXPECT_EQ(r.catalogue.comments, comments) << code;
  }
}

TEST(TextsFile, TheTranslatorsCommentsLineBreaksAndBackslashesSurviveTheRoundTrip) {
  sw::Catalogue c = En();
  c[TextInformationText] = "Line one\nC:\\Temp\\x\ttab";
  std::string file = sw::WriteTextsFile(c, nullptr, "a test");
  EXPECT_NE(file.find("InformationText = Line one\\nC:\\\\Temp\\\\x\\ttab\n"), std::string::npos);
  size_t at = file.find("ButtonNext = ");
  file.insert(file.rfind("\n#.", at) + 1, "# Reviewed by the second translator.\n");
  // A file saved by a Windows editor: a byte-order mark and CRLF line ends.
  std::string crlf = "\xEF\xBB\xBF";
  for (char ch : file) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  sw::TextsFileResult r = sw::ReadTextsFile(crlf, "en", &En());
  ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
  EXPECT_EQ(r.catalogue[TextInformationText], "Line one\nC:\\Temp\\x\ttab");
  EXPECT_EQ(r.catalogue.comments.at("ButtonNext"),
            std::vector<std::string>{"# Reviewed by the second translator."});
  // Through a catalogue file and back into a texts file, the comment keeps its place.
  sw::Catalogue back = sw::ReadCatalogue(sw::WriteCatalogue(r.catalogue), "en", "en.toml");
  std::string again = sw::WriteTextsFile(back, nullptr, "a test");
  EXPECT_NE(
      again.find("# Reviewed by the second translator.\n#. Next button\nButtonNext = &Next >\n"),
      std::string::npos)
      << again;
}

TEST(TextsFile, EveryFaultIsNamedWithItsLine) {
  struct Case {
    std::string key, line, message;
  } cases[] = {
      {"ButtonNext", "", "the file lacks ButtonNext"},
      {"ButtonNext", "ButtonNext = &Next >\nButtonNext = Next",
       "'ButtonNext' is given twice; it was first on line"},
      {"ButtonNext", "ButtonNxet = &Next >", "there is no text named 'ButtonNxet'"},
      {"ButtonNext", "Unused10 = x", "there is no text named 'Unused10'"},
      {"ButtonNext", "Next button", "this one has no \"=\""},
      {"WelcomeLine2", "WelcomeLine2 = Into C:\\Temp", "a backslash starts \\n, \\t, \\r or \\\\"},
      {"DiskPrompt", "DiskPrompt = Insert disk %s",
       "DiskPrompt: this text is a format: it may hold one %u or %d"},
      {"WelcomeLine1", "WelcomeLine1 = Welcome to {nom}", "WelcomeLine1: {nom} is no placeholder"},
      {"WelcomeTitle", "WelcomeTitle = \xC5\x90r\xC3\xB6m",
       "WelcomeTitle: character '\xC5\x90' (U+0150) does not exist in code page 1252"},
      {"ButtonNext", "ButtonNext = & Next",
       "the \"&\" of an access key must stand before a letter"},
      {"ButtonNext", "ButtonNext = &Ne&xt", "a caption has one access key"},
      {"uninstall.Confirm", "uninstall.Confirm = Remove %s, %d?",
       "uninstall.Confirm: this text is a format"},
      {"code_page", "code_page = 65001", "code page '65001' is not supported"},
      {"code_page", "", "the file needs the code page"},
      {"name", "name =", "the file needs the language's own name"},
  };
  for (const Case& c : cases) {
    uint32_t line = 0;
    std::string file = EditedFile(c.key, c.line, &line);
    sw::TextsFileResult r = sw::ReadTextsFile(file, "xx", &En());
    ASSERT_FALSE(r.errors.empty()) << c.message;
    bool found = false;
    for (const auto& e : r.errors) {
      if (e.message.find(c.message) == std::string::npos) continue;
      found = true;
      // A problem of one line names that line (the second of two, for a repeated key);
      // what the file lacks, the file as a whole.
      bool whole = c.message.find("lacks") != std::string::npos ||
                   c.message.find("needs the code") != std::string::npos;
      if (whole)
        EXPECT_EQ(e.line, 0u) << c.message;
      else
        EXPECT_EQ(e.line, line + (c.message.find("twice") != std::string::npos)) << c.message;
    }
    EXPECT_TRUE(found) << c.message << "\n  got: " << r.errors[0].message;
  }
  // Every fault of a file at once, in the order of its lines.
  std::string two = EditedFile("DiskPrompt", "DiskPrompt = %s");
  size_t at = two.find("WelcomeLine1 = ");
  two.replace(at, two.find('\n', at) - at, "WelcomeLine1 = {nom}");
  sw::TextsFileResult r = sw::ReadTextsFile(two, "xx", &En());
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_LT(r.errors[0].line, r.errors[1].line);
}

TEST(TextsFile, WarningsForWhatTheReferenceHasAndTheTranslationLacks) {
  struct Case {
    std::string key, line, warning;
  } cases[] = {
      {"WelcomeLine1", "WelcomeLine1 = Welcome",
       "WelcomeLine1 leaves out {name}, which the en text has"},
      {"ButtonNext", "ButtonNext = Next >", "ButtonNext has no access key"},
      {"ButtonNext", "ButtonNext = Ne&xt >", ""},
      {"ButtonInstall", "ButtonInstall = In&stall", ""},
      {"ButtonInstall", "ButtonInstall = &Back up",
       "ButtonBack and ButtonInstall both use the access key B"},
  };
  for (const Case& c : cases) {
    sw::TextsFileResult r = sw::ReadTextsFile(EditedFile(c.key, c.line), "xx", &En());
    EXPECT_TRUE(r.errors.empty()) << c.line;
    if (c.warning.empty()) {
      EXPECT_TRUE(r.warnings.empty()) << c.line << ": " << r.warnings[0].message;
    } else {
      ASSERT_EQ(r.warnings.size(), 1u) << c.line;
      EXPECT_EQ(r.warnings[0].message.substr(0, c.warning.size()), c.warning);
    }
  }
}

}  // namespace
