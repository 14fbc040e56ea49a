// Project file errors: each names the project file, the line and column of the culprit,
// and what is wrong.
#include <gtest/gtest.h>

#include "builder_fixture.h"

namespace {

using swtest::Scratch;

const char kHead[] = "[setup]\nname = \"Tool\"\n\n[[language]]\nname = \"English\"\n";

struct Case {
  const char* what;
  std::string toml;
  const char* expect;  // substring of the message, location included
};

TEST(BuilderProject, ErrorsNameFileLineAndColumn) {
  std::string seven = "[setup]\nname = \"T\"\n";
  for (int i = 0; i < 7; ++i) seven += "[[language]]\nname = \"L" + std::to_string(i) + "\"\n";
  const Case cases[] = {
      {"unknown key", std::string(kHead) + "colour = 3\n", "project.toml:6:10: unknown key 'colour' in [[language]]"},
      {"unknown key in [setup]", "[setup]\nname = \"T\"\nouptut = \"x.exe\"\n[[language]]\nname = \"E\"\n",
       "project.toml:3:10: unknown key 'ouptut' in [setup]"},
      {"missing source", std::string(kHead) + "[[file]]\nsource = \"nope.txt\"\n",
       "project.toml:7:10: the file 'nope.txt' does not exist"},
      {"seven languages", seven, "project.toml:15:1: a setup holds at most six languages"},
      {"target climbs out", std::string(kHead) + "[[file]]\nkind = \"folder\"\ntarget = \"a\\\\..\\\\..\\\\b\"\n",
       "project.toml:8:10: the target 'a\\..\\..\\b' climbs out of its base folder"},
      {"absolute target", std::string(kHead) + "[[file]]\nkind = \"folder\"\ntarget = \"C:\\\\x\"\n",
       "project.toml:8:10: the target 'C:\\x' must be relative"},
      {"wrong type", std::string(kHead) + "code_page = \"1252\"\n", "project.toml:6:13: 'code_page' in [[language]] must be an integer"},
      {"bad choice", std::string(kHead) + "[[file]]\nkind = \"folder\"\ntarget = \"d\"\nbase = \"desk\"\n",
       "project.toml:9:8: 'base' in [[file]] must be one of install, windows, system, fonts"},
      {"unknown language", std::string(kHead) + "[[file]]\nkind = \"folder\"\ntarget = \"d\"\nlanguages = [\"Klingon\"]\n",
       "project.toml:9:14: no language is named 'Klingon'"},
      {"no such text", std::string(kHead) + "texts = { \"6.40\" = \"x\" }\n", "project.toml:6:20: there is no text \"6.40\""},
      {"bad text name", std::string(kHead) + "[language.texts]\ncaption = \"x\"\n", "project.toml:7:11: 'caption' is no text name"},
      {"no [setup]", "[[language]]\nname = \"E\"\n", "project.toml:1:1: the project file needs the key 'setup'"},
      {"no language", "[setup]\nname = \"T\"\n", "project.toml: the project needs at least one [[language]]"},
      {"syntax", "[setup]\nname = = \"T\"\n", "project.toml:2:"},
      {"two addresses", "[setup]\nname = \"T\"\nweb_address = \"a\"\nhomepage = \"b\"\n[[language]]\nname = \"E\"\n",
       "project.toml:4:12: give either 'web_address' or 'homepage'"},
      {"small volume", "[setup]\nname = \"T\"\nvolume_size = 1000\n[[language]]\nname = \"E\"\n",
       "project.toml:3:15: 'volume_size' must be at least 64KB"},
      {"removal without uninstaller", "[setup]\nname = \"T\"\nremove_previous = true\nuninstaller = false\n[[language]]\nname = \"E\"\n",
       "project.toml:3:19: 'remove_previous' finds earlier installations through their uninstaller"},
      {"shared in install folder", std::string(kHead) + "[[file]]\nsource = \"a.txt\"\nshared = true\n",
       "project.toml:8:10: only files in the windows, system or fonts folder"},
  };
  for (const Case& c : cases) {
    Scratch s;
    s.Write("a.txt", "a");
    std::string err = s.Build(c.toml);
    EXPECT_NE(err.find(c.expect), std::string::npos) << c.what << "\n  got: " << err;
  }
}

// Errors found while building, after the file was read, still point into it.
TEST(BuilderProject, BuildErrorsPointIntoTheProject) {
  const Case cases[] = {
      {"target too long", std::string(kHead) + "[[file]]\nsource = \"a.txt\"\ntarget = \"" + std::string(300, 'n') + "\"\n",
       "project.toml:8:10: the target in language 'English' is 300 bytes long; the setup program takes at most 259"},
      {"same target twice", std::string(kHead) + "[[file]]\nsource = \"a.txt\"\n[[file]]\nsource = \"b/a.txt\"\n",
       "project.toml:9:10: the target 'a.txt' is already installed by the entry at"},
      {"format text", std::string(kHead) + "texts.6.28 = \"Insert disk %s\"\n",
       "project.toml:6:14: text \"6.28\": this text is a format: it may hold one %u or %d"},
      {"two readmes", std::string(kHead) + "[[file]]\nsource = \"a.txt\"\nrole = \"readme\"\n[[file]]\nsource = \"b/a.txt\"\ntarget = \"b.txt\"\nrole = \"readme\"\n",
       "project.toml:9:1: language 'English' already has a readme"},
      {"no version resource", std::string(kHead) + "[[file]]\nsource = \"a.txt\"\ncheck_version = true\n",
       "project.toml:8:17: a.txt: not a Windows program or library"},
      {"web address too long", "[setup]\nname = \"T\"\nweb_address = \"" + std::string(130, 'w') + "\"\n[[language]]\nname = \"E\"\n",
       "project.toml:3:15: the web address is 130 bytes long"},
      {"not a bitmap", "[setup]\nname = \"T\"\npanel_bitmap = \"a.txt\"\n[[language]]\nname = \"E\"\n",
       "project.toml:3:16: a.txt: not a bitmap"},
  };
  for (const Case& c : cases) {
    Scratch s;
    s.Write("a.txt", "a");
    s.Write("b/a.txt", "b");
    std::string err = s.Build(c.toml);
    EXPECT_NE(err.find(c.expect), std::string::npos) << c.what << "\n  got: " << err;
    EXPECT_FALSE(std::filesystem::exists(s.Path("project.exe"))) << c.what;
  }
}

}  // namespace
