#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "core/startup/command_line.h"

namespace {

struct Case {
  const char* line;
  const char* path;  // the source path afterwards
  bool removable;
};

// Every case starts from the path "OWN.EXE", so a case that must not touch it shows it.
const Case Cases[] = {
    {nullptr, "OWN.EXE", false},
    {"", "OWN.EXE", false},
    {"   ", "OWN.EXE", false},
    {" /S\"A:\\SETUP.EXE\" /DEL", "A:\\SETUP.EXE", true},
    {"-s A:\\SETUP.EXE -del", "A:\\SETUP.EXE", true},
    {"/SA:\\SETUP.EXE", "A:\\SETUP.EXE", false},
    {"/s   \"A:\\My Setup\\SETUP.EXE\"/Del", "A:\\My Setup\\SETUP.EXE", true},
    {"/S\"A:\\open ended /DEL", "A:\\open ended /DEL", false},
    {"/S\"\" /DEL", "", true},
    {"/S", "", false},
    {"/DELETE", "OWN.EXE", true},
    {"/dElEtE", "OWN.EXE", true},
    {"/D", "OWN.EXE", false},
    {"/DE", "OWN.EXE", false},
    {"/DX /DEL", "OWN.EXE", true},
    {"plain /DEL", "OWN.EXE", false},
    {"/X plain /DEL", "OWN.EXE", false},
    // A "-" or "/" inside a skipped option begins the next one.
    {"/Xab-DEL", "OWN.EXE", true},
    {"/Q/SA:\\X.EXE", "A:\\X.EXE", false},
    // An unquoted value keeps "-" and "/": it runs to the next space.
    {"/SA:\\MY-SETUP.EXE/x -DEL", "A:\\MY-SETUP.EXE/x", true},
    // The last /S wins.
    {"/SA:\\ONE.EXE /SB:\\TWO.EXE", "B:\\TWO.EXE", false},
    {"/", "OWN.EXE", false},
    {"-", "OWN.EXE", false},
    {"/S\"A:\\X.EXE\"junk/DEL", "A:\\X.EXE", true},
};

TEST(CommandLine, Cases) {
  for (const Case& c : Cases) {
    char path[CommandPathSize] = "OWN.EXE";
    bool removable = ParseCommandLine(c.line, path);
    EXPECT_STREQ(path, c.path) << (c.line ? c.line : "(null)");
    EXPECT_EQ(removable, c.removable) << (c.line ? c.line : "(null)");
  }
}

TEST(CommandLine, LongValueKeeps259CharactersAndSkipsTheRest) {
  for (bool quoted : {false, true}) {
    std::string value(300, 'x');
    value[258] = 'y';
    value[259] = 'z';
    std::string line = quoted ? "/S\"" + value + "\" /DEL" : "/S" + value + " /DEL";
    char guarded[CommandPathSize + 8];
    memset(guarded, '#', sizeof guarded);
    EXPECT_TRUE(ParseCommandLine(line.c_str(), guarded));
    EXPECT_EQ(std::string(guarded), value.substr(0, 259));
    EXPECT_EQ(guarded[CommandPathSize], '#');  // nothing written behind the buffer
  }
}

TEST(CommandLine, DriveRoot) {
  const struct {
    const char* path;
    const char* root;
  } cases[] = {
      {"A:\\SETUP.EXE", "A:\\"},
      {"c:\\x\\y.exe", "c:\\"},
      {"\\\\server\\share\\SETUP.EXE", "\\\\server\\share\\SETUP.EXE"},
      {"\\\\?\\A:\\SETUP.EXE", "\\\\?\\A:\\SETUP.EXE"},
      {"SETUP.EXE", "SETUP.EXE"},
      {"A:", "A:"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char root[CommandPathSize];
    strcpy(root, c.path);
    CutToDriveRoot(root);
    EXPECT_STREQ(root, c.root) << c.path;
  }
}

}  // namespace
