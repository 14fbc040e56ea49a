// Project file errors: each names the project file, the line and column of the culprit,
// and what is wrong. Errors about the project itself come from reading it, before any
// file is packed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "builder/case_key.h"
#include "builder_fixture.h"

namespace {

using swtest::Scratch;

const char kHead[] = "[setup]\nname = \"Tool\"\n\n[[language]]\nname = \"English\"\n";

// One project text and the outcome it must have. The text is a std::string because cases join it
// from kHead and repeated pieces, and one holds a NUL, at which a plain C string would end.
struct Case {
  const char* what;
  std::string toml;
  const char* expect;  // substring of the message, location included; "": no error
};

// Reads (or, with `build`, also builds) each case's project beside two small files.
template <size_t N>
void ExpectErrors(const Case (&cases)[N], bool build) {
  // The checks in this loop are of the EXPECT kind, which report and go on, so one failing case
  // does not hide the results of those after it.
  for (const Case& c : cases) {
    // Each case gets a Scratch of its own, so that what one build writes is not there to influence
    // the next.
    Scratch s;
    // The two files named a.txt let cases clash over a target that is taken from the source's
    // name. Cases also use a.txt as a file that is neither a bitmap nor a Windows program, and `b`
    // as a folder that already exists.
    s.Write("a.txt", "a");
    s.Write("b/a.txt", "b");
    s.Write("latin1.txt", "caf\xe9");                             // code page 1252
    s.Write("omega.txt", "\xef\xbb\xbfline 1\nline \xce\xa9\n");  // UTF-8, BOM first
    std::string err = build ? s.Build(c.toml) : s.Load(c.toml);
    // The empty string has to be handled apart: searching for "" succeeds at position 0 of every
    // message, so such a case could never fail in the other branch.
    if (!*c.expect) {
      EXPECT_EQ(err, "") << c.what;
    } else {
      // Only a fragment has to match, so a case can stop before a part it does not fix, such as
      // whatever follows "the output's folder cannot be made: ". The message printed on failure is
      // cut to its first 300 bytes.
      EXPECT_NE(err.find(c.expect), std::string::npos)
          << c.what << "\n  got: " << err.substr(0, 300);
    }
    // A failed build leaves no program behind.
    if (build && *c.expect) {
      EXPECT_FALSE(std::filesystem::exists(s.Path("project.exe"))) << c.what;
    }
  }
}

TEST(BuilderProject, ReadingNamesFileLineAndColumn) {
  std::string seven = "[setup]\nname = \"T\"\n";
  for (int i = 0; i < 7; ++i) seven += "[[language]]\nname = \"L" + std::to_string(i) + "\"\n";
  // The position depends on what is wrong. An unknown key or a bad value is reported at the value:
  // in `colour = 3` the 3 is the tenth character. A fault of a whole entry, such as a folder as
  // readme, is reported at its header in column 1. In an array it is the element: in `replaces =
  // ["T 1.0", ""]` the empty name begins at column 22, while the bracket is at 12. Without any
  // language there is no place to point at, so the message names the file alone.
  const Case cases[] = {
      {"unknown key", std::string(kHead) + "colour = 3\n",
       "project.toml:6:10: unknown key 'colour' in [[language]]"},
      {"unknown key in [setup]",
       "[setup]\nname = \"T\"\nouptut = \"x.exe\"\n[[language]]\nname = \"E\"\n",
       "project.toml:3:10: unknown key 'ouptut' in [setup]"},
      {"missing source", std::string(kHead) + "[[file]]\nsource = \"nope.txt\"\n",
       "project.toml:7:10: the file 'nope.txt' does not exist"},
      {"seven languages", seven, "project.toml:15:1: a setup holds at most six languages"},
      {"target climbs out",
       std::string(kHead) + "[[file]]\nkind = \"folder\"\ntarget = \"a\\\\..\\\\..\\\\b\"\n",
       "project.toml:8:10: the target 'a\\..\\..\\b' climbs out of its base folder"},
      {"absolute target",
       std::string(kHead) + "[[file]]\nkind = \"folder\"\ntarget = \"C:\\\\x\"\n",
       "project.toml:8:10: the target 'C:\\x' must be relative"},
      {"wrong type", std::string(kHead) + "code_page = \"1252\"\n",
       "project.toml:6:13: 'code_page' in [[language]] must be an integer"},
      {"bad choice",
       std::string(kHead) + "[[file]]\nkind = \"folder\"\ntarget = \"d\"\nbase = \"desk\"\n",
       "project.toml:9:8: 'base' in [[file]] must be one of install, windows, system, fonts"},
      {"unknown language",
       std::string(kHead) +
           "[[file]]\nkind = \"folder\"\ntarget = \"d\"\nlanguages = [\"Klingon\"]\n",
       "project.toml:9:14: no language is named 'Klingon'"},
      {"no such text", std::string(kHead) + "texts = { \"6.40\" = \"x\" }\n",
       "project.toml:6:20: there is no text \"6.40\""},
      {"bad text name", std::string(kHead) + "[language.texts]\ncaption = \"x\"\n",
       "project.toml:7:11: 'caption' is no text name"},
      {"no [setup]", "[[language]]\nname = \"E\"\n",
       "project.toml:1:1: the project file needs the key 'setup'"},
      {"no language", "[setup]\nname = \"T\"\n",
       "project.toml: the project needs at least one [[language]]"},
      {"syntax", "[setup]\nname = = \"T\"\n", "project.toml:2:"},
      {"two addresses",
       "[setup]\nname = \"T\"\nweb_address = \"a\"\nhomepage = \"b\"\n[[language]]\nname = \"E\"\n",
       "project.toml:4:12: give either 'web_address' or 'homepage'"},
      {"small volume", "[setup]\nname = \"T\"\nvolume_size = 1000\n[[language]]\nname = \"E\"\n",
       "project.toml:3:15: 'volume_size' must be at least 64KB"},
      {"volume larger than a diskette",
       "[setup]\nname = \"T\"\nvolume_size = 1474560\n[[language]]\nname = \"E\"\n",
       "project.toml:3:15: 'volume_size': volumes of 1,474,560 bytes do not fit on a 3\u00bd-inch "
       "diskette"},
      {"size with an exponent",
       "[setup]\nname = \"T\"\nvolume_size = \"1e6\"\n[[language]]\nname = \"E\"\n",
       "project.toml:3:15: 'volume_size': '1e6' has the unit 'e6'"},
      {"compression beyond the smallest",
       "[setup]\nname = \"T\"\ncompression = 11\n[[language]]\nname = \"E\"\n",
       "project.toml:3:15: 'compression' in [setup] must lie between 0 and 10"},
      {"compression by another word",
       "[setup]\nname = \"T\"\ncompression = \"best\"\n[[language]]\nname = \"E\"\n",
       "project.toml:3:15: 'compression' must be 0 (stored) to 9, or \"lzma\" for the smallest "
       "setup"},
      {"solid without LZMA",
       "[setup]\nname = \"T\"\ncompression = 9\nsolid = true\n[[language]]\nname = \"E\"\n",
       "project.toml:4:9: 'solid' applies to LZMA only: write compression = \"lzma\" as well, or "
       "drop 'solid'"},
      {"a dictionary without LZMA",
       "[setup]\nname = \"T\"\ndictionary = \"8MB\"\n[[language]]\nname = \"E\"\n",
       "project.toml:3:14: 'dictionary' applies to LZMA only: write compression = \"lzma\" as "
       "well, or drop 'dictionary'"},
      {"a dictionary too large for old machines",
       "[setup]\nname = \"T\"\ncompression = \"lzma\"\ndictionary = \"128MB\"\n[[language]]\n"
       "name = \"E\"\n",
       "project.toml:4:14: 'dictionary' must be 64KB to 64MB (the memory a setup needs to unpack)"},
      {"a dictionary in odd bytes",
       "[setup]\nname = \"T\"\ncompression = \"lzma\"\ndictionary = 100000\n[[language]]\n"
       "name = \"E\"\n",
       "project.toml:4:14: 'dictionary' must be a whole number of 4KB steps, such as \"8MB\""},
      {"a solid block too small",
       "[setup]\nname = \"T\"\ncompression = \"lzma\"\nsolid = \"1KB\"\n[[language]]\n"
       "name = \"E\"\n",
       "project.toml:4:9: 'solid' must be true, false or the largest block's size, 64KB to 1GB"},
      {"removal without uninstaller",
       "[setup]\nname = \"T\"\nremove_previous = true\nuninstaller = false\n[[language]]\nname = "
       "\"E\"\n",
       "project.toml:3:19: 'remove_previous' finds earlier installations through their "
       "uninstaller"},
      {"shared in install folder",
       std::string(kHead) + "[[file]]\nsource = \"a.txt\"\nshared = true\n",
       "project.toml:8:10: only files in the windows, system or fonts folder"},
      {"unknown key in a shortcut",
       std::string(kHead) +
           "[[file]]\nsource = \"a.txt\"\nstart_menu = { name = \"A\", colour = 1 }\n",
       "project.toml:8:37: unknown key 'colour' in start_menu (known keys: arguments, group, icon, "
       "name)"},
      {"unknown table", std::string(kHead) + "[[fiel]]\nsource = \"a.txt\"\n",
       "project.toml:6:1: unknown key 'fiel' in the project file"},
      {"misspelt key", "[setup]\nnmae = \"T\"\n[[language]]\nname = \"E\"\n",
       "project.toml:1:1: [setup] needs the key 'name' (is 'nmae' meant?)"},
      {"unknown code page", std::string(kHead) + "code_page = 1234\n",
       "project.toml:6:13: code page 1234 is not supported"},
      {"web address not ASCII",
       "[setup]\nname = \"T\"\nweb_address = \"http://caf\u00e9.example/\"\n[[language]]\nname = "
       "\"E\"\n",
       "project.toml:3:15: the web address may hold only printable ASCII characters"},
      {"web address too long",
       "[setup]\nname = \"T\"\nweb_address = \"" + std::string(130, 'w') +
           "\"\n[[language]]\nname = \"E\"\n",
       "project.toml:3:15: the web address is 130 bytes long"},
      {"two readmes",
       std::string(kHead) + "[[file]]\nsource = \"a.txt\"\nrole = \"readme\"\n[[file]]\nsource = "
                            "\"b/a.txt\"\ntarget = \"b.txt\"\nrole = \"readme\"\n",
       "project.toml:9:1: language 'English' already has a readme"},
      {"folder as readme",
       std::string(kHead) + "[[file]]\nkind = \"folder\"\ntarget = \"d\"\nrole = \"readme\"\n",
       "project.toml:6:1: a folder cannot be the readme or the program to run"},
      {"a byte-order mark", "\xef\xbb\xbf" + std::string(kHead), ""},
      {"a path written with backslashes",
       std::string(kHead) + "[[file]]\nsource = \"b\\\\a.txt\"\n",
       "project.toml:7:10: the file 'b\\a.txt' does not exist (looked for "},
      {"the slashed form named", std::string(kHead) + "[[file]]\nsource = \"b\\\\a.txt\"\n",
       "paths are relative to the project file; write '/' between folders, not '\\': 'b/a.txt' "
       "exists"},
      {"an information file in code page 1252",
       std::string(kHead) + "information_file = \"latin1.txt\"\n",
       "project.toml:6:20: the information file is not UTF-8 text (byte 0xE9 at latin1.txt:1:4): "
       "it was saved in another encoding, such as a Windows code page; save it as UTF-8"},
      {"unknown removal rule",
       std::string(kHead) + "[[registry]]\nkey = \"K\"\nvalue = \"v\"\nremove = \"all\"\n",
       "project.toml:9:10: 'remove' in [[registry]] must be one of value_and_empty_key, value, "
       "key, "
       "keep, not 'all'"},
      {"registry words for INI",
       std::string(kHead) + "[[ini]]\nfile = \"t.ini\"\nsection = \"S\"\nkey = \"K\"\nvalue = "
                            "\"v\"\nremove = \"value\"\n",
       "project.toml:11:10: 'remove' in [[ini]] must be one of entry, section, keep, not 'value'"},
      {"replaces an empty name",
       "[setup]\nname = \"T\"\nreplaces = [\"T 1.0\", \"\"]\n[[language]]\nname = \"E\"\n",
       "project.toml:3:22: 'replaces' must hold the uninstall names of earlier installations"},
      {"removal rules read",
       std::string(kHead) +
           "folder_ini = { file = \"t.ini\", section = \"S\", key = \"K\", remove = \"keep\" }\n"
           "[[registry]]\nkey = \"K\"\nvalue = \"v\"\nremove = \"key\"\n",
       ""},
      {"folder registered",
       std::string(kHead) +
           "[[file]]\nkind = \"folder\"\ntarget = \"d\"\naction = \"self_register\"\n",
       "project.toml:6:1: screen savers and self-registration need a file that is installed"},
  };
  // With `false` the project is only read. An error that appeared no earlier than the build would
  // come back here as an empty message and fail its case; the cases that expect no error show only
  // that reading succeeds.
  ExpectErrors(cases, false);
}

// Targets Windows would refuse or rename at the user's: its device names (also with an
// extension, in any folder, in any case) and names that end in a dot or a space.
TEST(BuilderProject, TargetsThatWindowsWouldRefuseOrRename) {
  auto folder = [](const std::string& target) {
    return std::string(kHead) + "[[file]]\nkind = \"folder\"\ntarget = \"" + target + "\"\n";
  };
  const Case cases[] = {
      {"CON", folder("CON"),
       "project.toml:8:10: the target 'CON' uses the name 'CON', which Windows keeps for a device"},
      {"NUL with an extension below a folder", folder("sub\\\\NUL.txt"),
       "project.toml:8:10: the target 'sub\\NUL.txt' uses the name 'NUL'"},
      {"lower case, spaces before the extension", folder("com1 .log"), "uses the name 'com1 '"},
      {"LPT9", folder("a\\\\LPT9\\\\b"), "uses the name 'LPT9'"},
      {"CONIN$", folder("conin$"), "uses the name 'conin$'"},
      {"ends in a dot", folder("readme."),
       "project.toml:8:10: the target 'readme.' ends a name with a dot or a space, which Windows "
       "drops"},
      {"folder ends in a space", folder("docs \\\\a.txt"), "ends a name with a dot or a space"},
      {"a control character", folder("a\\u0001b"), "holds a character that Windows does not allow"},
      {"a C1 control character", folder("a\\u009Bb"), "holds a control character"},
      {"names that only look alike", folder("CONSOLE\\\\nul_file\\\\com10.txt\\\\a.b.c"), ""},
      {"the uninstaller's name",
       std::string("[setup]\nname = \"T\"\nuninstaller_name = \"aux.exe\"\n") +
           "[[language]]\nname = \"E\"\n",
       "project.toml:3:20: the target 'aux.exe' uses the name 'aux'"},
  };
  ExpectErrors(cases, false);
}

// A source that is no regular file is named for what it is.
TEST(BuilderProject, SourcesThatAreNoFileSayWhatTheyAre) {
  Scratch s;
  s.Write("folder/a.txt", "a");
  // A blocking open of a pipe that has no writer waits for one, so a reader that opened the source
  // before looking at its type could hang here instead of failing. ASSERT ends the test if the
  // pipe cannot be made, as its case would then meet a missing file.
  ASSERT_EQ(mkfifo(s.Path("pipe").c_str(), 0600), 0);
  // A relative link is resolved from the folder it lies in, so this one leads to itself and can
  // never be followed to an end.
  std::filesystem::create_symlink("loop", s.Path("loop"));
  // Nothing named `nowhere` is ever made. A link to a missing file is expected to give the same
  // message as a missing file, as the last two cases show.
  std::filesystem::create_symlink("nowhere", s.Path("dangling"));
  const struct {
    const char* source;
    const char* expect;
  } cases[] = {
      {"folder", "project.toml:7:10: 'folder' is a folder, not a file"},
      {"pipe", "project.toml:7:10: 'pipe' is a pipe (FIFO), not a file"},
      {"loop", "project.toml:7:10: 'loop' is a link that leads round in a circle"},
      {"dangling", "project.toml:7:10: the file 'dangling' does not exist"},
      {"missing", "project.toml:7:10: the file 'missing' does not exist"},
  };
  for (const auto& c : cases) {
    std::string err = s.Load(std::string(kHead) + "[[file]]\nsource = \"" + c.source + "\"\n");
    EXPECT_NE(err.find(c.expect), std::string::npos) << c.source << "\n  got: " << err;
  }
}

// Errors found while building, after the file was read, still point into it.
TEST(BuilderProject, BuildErrorsPointIntoTheProject) {
  // Where no `target` is given, the clash is reported at the `source` that implied it: `a.txt` and
  // `b/a.txt` both install as a.txt, and the second source stands at 9:10. The two output cases
  // lean on the prepared files: a.txt cannot serve as a folder for t.exe, and `b` is a folder
  // already. The omega cases fail only for a language in code page 1252; the same product name
  // passes with 1253, which has the letter.
  const Case cases[] = {
      {"target too long",
       std::string(kHead) + "[[file]]\nsource = \"a.txt\"\ntarget = \"" + std::string(300, 'n') +
           "\"\n",
       "project.toml:8:10: the target in language 'English' is 300 bytes long; the setup program "
       "takes at most 259"},
      {"same target twice",
       std::string(kHead) + "[[file]]\nsource = \"a.txt\"\n[[file]]\nsource = \"b/a.txt\"\n",
       "project.toml:9:10: the target 'a.txt' is already installed by the entry at"},
      // A folder's target is the folder's name, whatever its trailing separator.
      {"a folder named like a file",
       std::string(kHead) + "[[file]]\nsource = \"a.txt\"\n[[file]]\nkind = \"folder\"\ntarget = "
                            "\"a.txt/\"\n",
       "project.toml:10:10: the target 'a.txt' is already installed by the entry at"},
      {"format text", std::string(kHead) + "texts.6.28 = \"Insert disk %s\"\n",
       "project.toml:6:14: text \"6.28\": this text is a format: it may hold one %u or %d"},
      {"no version resource",
       std::string(kHead) + "[[file]]\nsource = \"a.txt\"\ncheck_version = true\n",
       "project.toml:8:17: a.txt: not a Windows program or library"},
      {"a product name the code page lacks",
       "[setup]\nname = \"Tool \xce\xa9\"\n[[language]]\nname = \"English\"\n",
       "project.toml:2:8: the product name, shown in the texts of language 'English': character "
       "'\xce\xa9' (U+03A9) does not exist in code page 1252; change the name or the language's "
       "code_page"},
      {"a product name in a language that has it",
       "[setup]\nname = \"Tool \xce\xa9\"\n[[language]]\nname = \"Greek\"\ncode_page = 1253\n"
       "texts.InformationTitle = \"x\"\n",
       ""},
      {"an information file with a letter the code page lacks",
       std::string(kHead) + "information_file = \"omega.txt\"\n",
       "project.toml:6:20: the information file omega.txt, line 2, in language 'English': "
       "character '\xce\xa9' (U+03A9) does not exist in code page 1252; change the file or"},
      {"an output folder blocked by a file",
       "[setup]\nname = \"T\"\noutput = \"a.txt/t.exe\"\n[[language]]\nname = \"E\"\n",
       "project.toml:3:10: the output's folder cannot be made: "},
      {"an output that is a folder",
       "[setup]\nname = \"T\"\noutput = \"b\"\n[[language]]\nname = \"E\"\n",
       "project.toml:3:10: the output "},
      {"not a bitmap",
       "[setup]\nname = \"T\"\npanel_bitmap = \"a.txt\"\n[[language]]\nname = \"E\"\n",
       "project.toml:3:16: a.txt: not a bitmap"},
  };
  // With `true` each case is also built, so a case that expects no error has to get through
  // packing as well, and each failing one is checked for a program left behind.
  ExpectErrors(cases, true);
}

// The builder's hashed look-ups of targets key them by CaseKey: the same key exactly where
// SameText finds the same name, for every pair of bytes, before a NUL or a further letter.
TEST(BuilderProject, CaseKeysAgreeWithSameText) {
  // Covers 256 x 256 x 3 = 196,608 pairs, so no byte value is left to a sample. When x or y is 0
  // the C string that SameText receives is empty although the std::string goes on, and the key has
  // to agree with that reading.
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y)
      for (const std::string& tail : {std::string(), std::string("a"), std::string("\0A", 2)}) {
        const std::string a = char(x) + tail, b = char(y) + tail;
        // ASSERT stops at the first pair that disagrees, since a wrong rule could otherwise report
        // thousands. The bytes are printed as the ints x and y, because many of them are not
        // printable characters.
        ASSERT_EQ(sw::CaseKey(a) == sw::CaseKey(b), SameText(a.c_str(), b.c_str()))
            << x << " " << y << " tail of " << tail.size();
      }
}

// Two entries may not install to the same place: the same base folder and a name the same
// but for the case of A to Z, in the folders as in the file name. Other letters and signs
// that differ only by the bit that tells a from A are different names.
TEST(BuilderProject, ATargetIsTakenOnceWhateverTheCaseOfAToZ) {
  // Both entries install the same source, so only the targets and the base can decide the outcome.
  // The second target is at 11:10, after kHead's five lines, three for the first entry, and the
  // second's header and source. `second_base` is a whole line of TOML, with its line end, and
  // belongs to the second entry because it comes last.
  auto two = [](const std::string& first, const std::string& second,
                const std::string& second_base = "") {
    return std::string(kHead) + "[[file]]\nsource = \"a.txt\"\ntarget = \"" + first +
           "\"\n[[file]]\nsource = \"a.txt\"\ntarget = \"" + second + "\"\n" + second_base;
  };
  // The passing cases guard against folding case by ignoring one bit. A and a are 0x41 and 0x61,
  // which differ by 0x20, but so do [ and { (0x5B, 0x7B), @ and ` (0x40, 0x60), and the last UTF-8
  // bytes of the two accented letters (0x89, 0xA9). Each of these pairs must stay two names. The
  // uninstaller takes part in the check too, even under its default name, which the project never
  // mentions.
  const Case cases[] = {
      {"names in another case", two("Read Me.TXT", "read me.txt"),
       "project.toml:11:10: the target 'read me.txt' is already installed by the entry at "},
      {"folders in another case", two("Docs\\\\a.txt", "DOCS\\\\A.TXT"),
       "the target 'DOCS\\A.TXT' is already installed"},
      {"the uninstaller's name in another case",
       "[setup]\nname = \"T\"\nuninstaller_name = \"Remove.exe\"\n[[language]]\nname = \"E\"\n"
       "[[file]]\nsource = \"a.txt\"\ntarget = \"REMOVE.EXE\"\n",
       "the target 'REMOVE.EXE' is already installed by the uninstaller, named at "},
      {"where the uninstaller's name is given",
       "[setup]\nname = \"T\"\nuninstaller_name = \"Remove.exe\"\n[[language]]\nname = \"E\"\n"
       "[[file]]\nsource = \"a.txt\"\ntarget = \"remove.exe\"\n",
       "project.toml:3:20 in language 'E'"},
      {"the uninstaller's default name in another case",
       std::string(kHead) + "[[file]]\nsource = \"a.txt\"\ntarget = \"Uninstall.EXE\"\n",
       "project.toml:8:10: the target 'Uninstall.EXE' is already installed by the uninstaller (its "
       "name unless 'uninstaller_name' gives another) in language 'English'"},
      {"letters beyond A to Z in another case", two("caf\xc3\xa9.txt", "CAF\xc3\x89.txt"), ""},
      {"signs one bit apart", two("a[1].txt", "a{1}.txt"), ""},
      {"@ and `", two("@x", "`x"), ""},
      {"the same name in another base folder", two("a.txt", "A.TXT", "base = \"windows\"\n"), ""},
  };
  // Clashes between targets are looked for while building, so these cases need `true`; reading
  // alone would not bring up the errors.
  ExpectErrors(cases, true);
}

// Input that once brought the TOML parser down: a stack overflow on deep nesting, and
// reads past its buffer on bytes that are not UTF-8. Each is now an error at its place
// (the sanitizer build would report any read beyond a buffer).
// `head`, `open` n times, `middle`, `close` n times.
std::string Nested(const char* head, const char* open, const char* middle, const char* close,
                   int n) {
  // With n = 2, the pieces "x = ", "[", "" and "]" give `x = [[]]`. An empty `close` suits forms
  // that nest without a closing sign: "a", ".a" and " = 1" give `a.a.a = 1`.
  std::string s = head;
  for (int i = 0; i < n; ++i) s += open;
  s += middle;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

TEST(BuilderProject, ParserFaultsAreErrorsAtTheirPlace) {
  // The nesting errors point at the 64th opening piece: with `[` behind four characters that is
  // column 4 + 64 = 68; with `{a=`, three characters each, 2 + 3 x 64 = 194; with `.a` behind `a`,
  // 2 x 64 = 128, and one more behind `[a`. Columns count characters, not bytes: in the line with
  // the accented key the value is at column 8, though it is the ninth byte. The value 99o------w
  // has the length of a date and its dashes in the right places, without being one.
  const Case cases[] = {
      {"arrays nested 10,000 deep", Nested("x = ", "[", "", "]", 10000),
       "project.toml:1:68: tables and arrays nest more than 64 levels deep here"},
      {"inline tables nested deep", Nested("x = ", "{a=", "1", "}", 5000),
       "project.toml:1:194: tables and arrays nest"},
      {"keys dotted deep", Nested("a", ".a", " = 1", "", 10000),
       "project.toml:1:128: tables and arrays nest"},
      {"a letter outside a string", "\xc9\x8d",
       "project.toml:1:1: not valid TOML: a character outside a string or comment that is not "
       "ASCII"},
      {"a letter behind a value", "[setup]\nname = \"T\" \xc3\xa9\n",
       "project.toml:2:12: not valid TOML: a character outside"},
      {"an escaped letter", "[setup]\nname = \"\\\xc3\xa9\"\n",
       "project.toml:2:10: not valid TOML: a backslash in a string is followed"},
      {"a continued line", "[setup]\nname = \"\"\"T \\\n  \xc3\xa9\"\"\"\n",
       "project.toml:3:3: the line a line-ending backslash continues"},
      {"letters where they belong",
       "[setup] # Caf\xc3\xa9\nname = \"Caf\xc3\xa9\"\n\"n\xc3\xa9\" = '\xc3\xa9'\n",
       "project.toml:3:8: unknown key 'n\xc3\xa9' in [setup]"},
      {"a number run into a string", "[setup]\nx = 999\"\"\"9 \xc7\xbc\"\"\"\n",
       "project.toml:2:13: not valid TOML: a character outside a string or comment that is not "
       "ASCII"},
      {"an array closed by a brace", "[setup]\nname = \"T\"\nlanguages = [}\n",
       "project.toml:3:14: not valid TOML: a value is missing before this '}'"},
      {"a header without a key", "[[%file]]\n",
       "project.toml:1:3: not valid TOML: a table header starts with its key"},
      {"a NUL in a header", std::string("[\0]\n", 4),
       "project.toml:1:2: not valid TOML: a control character (byte 0x00)"},
      {"three bytes", "'\xff'",
       "project.toml:1:2: the file is not UTF-8 text (byte 0xFF); save it as UTF-8"},
      {"Latin-1 text", "[setup]\nname = '\xe9'\n",
       "project.toml:2:9: the file is not UTF-8 text (byte 0xE9)"},
      {"a cut character", "[setup]\nname = \"\xc3",
       "project.toml:2:9: the file is not UTF-8 text (byte 0xC3)"},
      {"an overlong form", "[setup]\nname = \"\xc0\xaf\"",
       "project.toml:2:9: the file is not UTF-8 text (byte 0xC0)"},
      {"tables nested 10,000 deep", Nested("[a", ".a", "]", "", 10000),
       "project.toml:1:129: tables and arrays nest"},
      {"nesting that a project file needs",
       std::string(kHead) + "texts.6.0 = \"Setup\"\n[[file]]\nkind = \"folder\"\ntarget = "
                            "\"d\"\nstart_menu = { name = \"D\", group = \"G\" }\n",
       ""},
      {"a date and a time cut after one digit", "[setup]\nx = 2024-01-01 1\n",
       "project.toml:2:16: not valid TOML: a date and a time are written"},
      {"a value like a date in an array", "x = [99o------w 3]",
       "project.toml:1:17: not valid TOML: a date and a time are written"},
      {"a date and a time", "[setup]\nname = \"T\"\nx = 1979-05-27 07:32:00\n",
       "unknown key 'x' in [setup]"},
      {"a syntax error shows its line", "[setup]\nname = = \"T\"\n",
       "project.toml:2:8: not valid TOML: Error while parsing value: could not determine value "
       "type\n  name = = \"T\"\n         ^"},
  };
  // All of these faults have to be reported by reading alone, before there is a project that could
  // be built.
  ExpectErrors(cases, false);
}

// The output's folders are made when the outputs are written: a build that fails before
// leaves none behind.
TEST(BuilderProject, TheOutputFolderIsMade) {
  Scratch s;
  const std::string head = "[setup]\nname = \"T\"\noutput = \"dist/1.0/t.exe\"\n";
  // The project file serves as the bitmap: it exists but is no picture, so the build fails over
  // its contents. This build has to come before the good one, which makes `dist` in the same
  // Scratch; the other way round, the check that the folder is absent would fail.
  EXPECT_NE(s.Build(head + "panel_bitmap = \"project.toml\"\n[[language]]\nname = \"E\"\n")
                .find("project.toml:4:16: project.toml: not a bitmap"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(s.Path("dist")));
  // The same output path, now without the bad bitmap, shows that both missing levels, `dist` and
  // `1.0` within it, are made by the build and need not exist beforehand.
  EXPECT_EQ(s.Build(head + "[[language]]\nname = \"E\"\n"), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(s.Path("dist/1.0/t.exe")));
}

}  // namespace
