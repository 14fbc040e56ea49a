#include "core/startup/command_line.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "core/uninstall/command_line.h"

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

CommandLine Parse(const char* line) {
  CommandLine parsed{};
  ParseCommandLine(line, &parsed);
  return parsed;
}

TEST(CommandLine, Cases) {
  for (const Case& c : Cases) {
    CommandLine parsed = Parse(c.line);
    EXPECT_STREQ(parsed.hasSource ? parsed.source : "OWN.EXE", c.path)
        << (c.line ? c.line : "(null)");
    EXPECT_EQ(parsed.removableMedia, c.removable) << (c.line ? c.line : "(null)");
  }
}

// The options of unattended installs. Each case also shows what the relaunch options
// came to, so that an option can be seen not to swallow them.
TEST(CommandLine, QuietOptions) {
  const struct {
    const char* line;
    bool quiet, help, overwrite, restart;
    const char *folder, *language, *log, *source;
    bool removable;
  } cases[] = {
      {"/QUIET", true, false, false, false, "", "", "", "", false},
      {"-verysilent", true, false, false, false, "", "", "", "", false},
      {"/q /DEL", true, false, false, false, "", "", "", "", true},
      {"/?", false, true, false, false, "", "", "", "", false},
      {"-? /Q", true, true, false, false, "", "", "", "", false},
      {"/OverwriteReadOnly /ReplaceAtRestart", false, false, true, true, "", "", "", "", false},
      // A longer or shorter word is another option, skipped as before.
      {"/QUIETLY /QU /?? /LOGX=a /DIRT=b /LANG", false, false, false, false, "", "", "", "", false},
      {R"(/DIR=C:\App /LANG=Deutsch /LOG=C:\setup.log)", false, false, false, false, R"(C:\App)",
       "Deutsch", R"(C:\setup.log)", "", false},
      // A quoted value holds spaces, "-" and "/"; an unquoted one runs to the next space.
      {R"(/dir="C:\Program Files\My-App /x" /q)", true, false, false, false,
       R"(C:\Program Files\My-App /x)", "", "", "", false},
      {R"(/DIR=C:\My-App/x -DEL)", false, false, false, false, R"(C:\My-App/x)", "", "", "", true},
      // The relaunched copy's command: its own options first, then the user's.
      {R"(/S"A:\SETUP.EXE" /DEL /QUIET /DIR="C:\A B")", true, false, false, false, R"(C:\A B)", "",
       "", R"(A:\SETUP.EXE)", true},
      // Programs that start others quote a whole argument that holds a space.
      {R"(/Q "/DIR=C:\Program Files\App" "/LOG=C:\A B\s.log" "/LANG=Deutsch" "/OVERWRITEREADONLY")",
       true, false, true, false, R"(C:\Program Files\App)", "Deutsch", R"(C:\A B\s.log)", "",
       false},
      // The relaunch's own options in quotes end the parsing, as before.
      {R"("/DEL" /Q)", false, false, false, false, "", "", "", "", false},
      {R"("/SA:\X.EXE" /Q)", false, false, false, false, "", "", "", "", false},
      // "/SILENT" is "/S" with the file "ILENT".
      {"/SILENT", false, false, false, false, "", "", "", "ILENT", false},
      {"plain /QUIET", false, false, false, false, "", "", "", "", false},
  };

  for (const auto& c : cases) {
    CommandLine p = Parse(c.line);
    EXPECT_EQ(p.quiet, c.quiet) << c.line;
    EXPECT_EQ(p.help, c.help) << c.line;
    EXPECT_EQ(p.overwriteReadOnly, c.overwrite) << c.line;
    EXPECT_EQ(p.replaceAtRestart, c.restart) << c.line;
    EXPECT_STREQ(p.folder, c.folder) << c.line;
    EXPECT_STREQ(p.language, c.language) << c.line;
    EXPECT_STREQ(p.log, c.log) << c.line;
    EXPECT_STREQ(p.source, c.source) << c.line;
    EXPECT_EQ(p.removableMedia, c.removable) << c.line;
    EXPECT_EQ(p.fault, CommandLineSound) << c.line;
  }
}

// What a quiet run cannot follow: the first fault is named, and the value it concerns is
// left empty. The relaunch's own /S keeps its form (a quote without its end runs to the
// end of the line).
TEST(CommandLine, FaultsLeaveTheirValueEmpty) {
  const struct {
    const char* line;
    CommandLineFault fault;
    const char *folder, *language, *log;
  } cases[] = {
      {R"(/LANG=1 /LOG="C:\open ended)", CommandUnterminatedQuote, "", "1", ""},
      {R"(/Q "/DIR=C:\Program Files\App)", CommandUnterminatedQuote, "", "", ""},
      {R"(/Q "/OVERWRITEREADONLY)", CommandUnterminatedQuote, "", "", ""},
      {"/DIR= /Q", CommandEmptyValue, "", "", ""},
      {R"(/DIR="" /Q)", CommandEmptyValue, "", "", ""},
      {"/Q /LANG=", CommandEmptyValue, "", "", ""},
      {"/LOG= /Q", CommandEmptyValue, "", "", ""},
      {R"(/DIR=C:\ /Q)", CommandFolderIsRoot, "", "", ""},
      {"/DIR=c: /Q", CommandFolderIsRoot, "", "", ""},
      {"/DIR=d:/ /Q", CommandFolderIsRoot, "", "", ""},
      {R"("/DIR=E:\\" /Q)", CommandFolderIsRoot, "", "", ""},
      {R"(/DIR=\ /Q)", CommandFolderIsRoot, "", "", ""},
      // Below a root, with or without a trailing separator: as given.
      {R"(/DIR=\\server\share\App /Q)", CommandLineSound, R"(\\server\share\App)", "", ""},
      {R"(/DIR=C:\App\ /Q)", CommandLineSound, R"(C:\App\)", "", ""},
      // The first fault is the one named; the other values are read as ever.
      {R"(/DIR= /LANG=2 /LOG="C:\x)", CommandEmptyValue, "", "2", ""},
      {R"(/S"A:\open ended /DEL)", CommandLineSound, "", "", ""},
  };
  for (const auto& c : cases) {
    CommandLine p = Parse(c.line);
    EXPECT_EQ(p.fault, c.fault) << c.line;
    EXPECT_STREQ(p.folder, c.folder) << c.line;
    EXPECT_STREQ(p.language, c.language) << c.line;
    EXPECT_STREQ(p.log, c.log) << c.line;
    EXPECT_EQ(*CommandLineFaultText(p.fault) != 0, p.fault != 0) << c.line;
  }
}

// A folder or log path that does not fit is dropped whole, never cut to another path.
TEST(CommandLine, ValueTooLongIsDroppedNotCut) {
  std::string folder(CommandPathSize, 'x'), language(CommandLanguageSize, 'y');
  for (const std::string& line :
       {"/DIR=" + folder + " /Q", "/LOG=\"" + folder + "\" /Q", "/LANG=" + language + " /Q"}) {
    CommandLine p = Parse(line.c_str());
    EXPECT_EQ(p.fault, CommandValueTooLong) << line;
    EXPECT_STREQ(p.folder, "");
    EXPECT_STREQ(p.log, "");
    EXPECT_STREQ(p.language, "");
    EXPECT_TRUE(p.quiet) << "the options after it are still read: " << line;
  }
  // One character less fits.
  std::string fits = "/DIR=" + folder.substr(1);
  CommandLine p = Parse(fits.c_str());
  EXPECT_EQ(p.fault, CommandLineSound);
  EXPECT_EQ(std::string(p.folder), folder.substr(1));
}

TEST(CommandLine, LongValueKeeps259CharactersAndSkipsTheRest) {
  for (bool quoted : {false, true}) {
    std::string value(300, 'x');
    value[258] = 'y';
    value[259] = 'z';
    std::string line = quoted ? "/S\"" + value + "\" /DEL" : "/S" + value + " /DEL";
    CommandLine parsed = Parse(line.c_str());
    EXPECT_TRUE(parsed.removableMedia);
    EXPECT_EQ(std::string(parsed.source), value.substr(0, 259));
  }
}

// The uninstaller's modes with its log; /LOG= takes the setup program's forms of a value.
TEST(CommandLine, UninstallerLog) {
  const struct {
    const char* line;
    UninstallMode mode;
    const char* log;
    bool tooLong;
  } cases[] = {
      {"/QUIET /LOG=C:\\u.log", UninstallQuiet, "C:\\u.log", false},
      {R"(/LOG="C:\A B\u.log" /X)", UninstallBeforeReinstall, R"(C:\A B\u.log)", false},
      {R"("-log=C:\A B\u.log" /q)", UninstallQuiet, R"(C:\A B\u.log)", false},
      {"/LOGX=C:\\u.log", UninstallAsk, "", false},
      {"", UninstallAsk, "", false},
  };
  for (const auto& c : cases) {
    UninstallCommand command;
    EXPECT_TRUE(ParseUninstallCommand(c.line, &command)) << c.line;
    EXPECT_EQ(command.mode, c.mode) << c.line;
    EXPECT_STREQ(command.log, c.log) << c.line;
    EXPECT_EQ(command.logTooLong, c.tooLong) << c.line;
  }
  std::string line = "/LOG=" + std::string(UninstallPathSize, 'x') + " /QUIET";
  UninstallCommand command;
  EXPECT_TRUE(ParseUninstallCommand(line.c_str(), &command));
  EXPECT_TRUE(command.logTooLong);
  EXPECT_STREQ(command.log, "");
  EXPECT_EQ(command.mode, UninstallQuiet);
}

// A copy a setup started names the uninstaller it is a copy of, quoted as /LOG= is; a
// value that does not fit makes the whole command malformed.
TEST(CommandLine, UninstallerCopyOf) {
  const struct {
    const char* line;
    const char* copyOf;
    const char* log;
  } cases[] = {
      {R"(/X "/COPYOF=C:\A B\uninstall.exe")", R"(C:\A B\uninstall.exe)", ""},
      {R"(/X /COPYOF="C:\A B\u.exe" /LOG=C:\u.log)", R"(C:\A B\u.exe)", R"(C:\u.log)"},
      {R"(/X -copyof=C:\u.exe)", R"(C:\u.exe)", ""},
      {R"(/X /COPYOFX=C:\u.exe)", "", ""},
  };
  for (const auto& c : cases) {
    UninstallCommand command;
    EXPECT_TRUE(ParseUninstallCommand(c.line, &command)) << c.line;
    EXPECT_EQ(command.mode, UninstallBeforeReinstall) << c.line;
    EXPECT_STREQ(command.copyOf, c.copyOf) << c.line;
    EXPECT_STREQ(command.log, c.log) << c.line;
  }
  std::string line = "/X /COPYOF=" + std::string(UninstallPathSize, 'x');
  UninstallCommand command;
  EXPECT_FALSE(ParseUninstallCommand(line.c_str(), &command));
}

// The temporary copy's internal command, with and without the levels above the folder.
TEST(CommandLine, UninstallerCopy) {
  const struct {
    const char* line;
    bool ok;
    uint32_t pid;
    const char *path, *folder;
    uint32_t levels;
  } cases[] = {
      {R"(/D 12 "C:\A B\Tool\uninstall.exe" "C:\A B\Tool" 2)", true, 12,
       R"(C:\A B\Tool\uninstall.exe)", R"(C:\A B\Tool)", 2},
      {R"(/D 12 "C:\Tool\uninstall.exe" "C:\Tool")", true, 12, R"(C:\Tool\uninstall.exe)",
       R"(C:\Tool)", 0},
      {R"(/D 12 "C:\Tool\uninstall.exe")", true, 12, R"(C:\Tool\uninstall.exe)", "", 0},
      // Without the folder, no levels.
      {R"(/D 12 "C:\Tool\uninstall.exe" 3)", true, 12, R"(C:\Tool\uninstall.exe)", "", 0},
      {R"(/D 12 "C:\Tool\u.exe" "C:\Tool" 12345)", true, 12, R"(C:\Tool\u.exe)", R"(C:\Tool)", 123},
      {R"(/D 12 "C:\Tool\u.exe" "C:\Tool" x)", true, 12, R"(C:\Tool\u.exe)", R"(C:\Tool)", 0},
      {R"(/D "C:\Tool\u.exe")", false, 0, "", "", 0},
      {R"(/D 12 C:\Tool\u.exe)", false, 12, "", "", 0},
  };
  for (const auto& c : cases) {
    UninstallCommand command;
    EXPECT_EQ(ParseUninstallCommand(c.line, &command), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(command.mode, UninstallFinishSelfDeletion) << c.line;
    EXPECT_EQ(command.pid, c.pid) << c.line;
    EXPECT_STREQ(command.path, c.path) << c.line;
    EXPECT_STREQ(command.folder, c.folder) << c.line;
    EXPECT_EQ(command.levels, c.levels) << c.line;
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
