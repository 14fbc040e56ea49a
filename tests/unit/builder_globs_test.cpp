// Patterns in a [[file]]'s source: what `*`, `?` and `**` match, the folders kept under
// the target, `exclude`, and each thing a pattern reaches that is not a file named as
// what it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "builder/globs.h"
#include "builder_fixture.h"

namespace {

using swtest::Scratch;

TEST(BuilderGlobs, NamesAndPaths) {
  const struct {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"*.txt", "a.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", ".a.txt", false},
      {".*", ".git", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*a*b", "xaxxb", true},
      {"*a*b", "xaxxbx", false},
      {"**/*.txt", "a.txt", true},
      {"**/*.txt", "x/y/a.txt", true},
      {"**", "x/y", true},
      {"**", "x/.git/y", false},
      {"**/.git/*", "x/.git/y", true},
      {"dist/*", "dist/a/b", false},
      {"dist/*", "dist/a", true},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/x/y/c", false},
      {"**/**/**/**/**/**/x", "a/b/c/d/e/f/g/h/y", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sw::PathMatches(c.pattern, c.path), c.match) << c.pattern << " / " << c.path;
}

// Flattens each match to one string, such as `dist/lib/a.dll > lib/a.dll`, so that a single
// comparison checks both paths, the count and the order.
std::vector<std::string> Written(const std::vector<sw::PatternMatch>& found) {
  std::vector<std::string> out;
  for (const auto& m : found) out.push_back(m.written + " > " + m.below);
  return out;
}

// Expansion against one fixed tree: the path as the pattern reaches it, and the part below the
// pattern's last folder without a wildcard.
TEST(BuilderGlobs, WhatAPatternNames) {
  Scratch s;
  for (const char* f : {"dist/tool.exe", "dist/lib/a.dll", "dist/lib/deep/b.dll", "dist/x.bak",
                        "dist/.keep", "dist/.git/config", "dist/old/c.dll", "other/d.dll"})
    s.Write(f, "x");
  // `skip` holds full paths of single files, unlike `excludes`, which are patterns.
  auto expand = [&](const std::string& pattern, std::vector<std::string> excludes = {},
                    std::vector<sw::fs::path> skip = {}) {
    return Written(sw::ExpandPattern(s.Dir(), pattern, excludes, skip));
  };
  using V = std::vector<std::string>;
  // An exclude without a slash goes by name: `old` takes out the folder with all it holds. The
  // matches come in path order, not in the order the files were written.
  EXPECT_EQ(expand("dist/**", {"*.bak", "old"}),
            (V{"dist/lib/a.dll > lib/a.dll", "dist/lib/deep/b.dll > lib/deep/b.dll",
               "dist/tool.exe > tool.exe"}));
  // An exclude with a slash is matched against the path from the base folder, `dist` included.
  EXPECT_EQ(expand("dist/**/*.dll", {"dist/old/**"}),
            (V{"dist/lib/a.dll > lib/a.dll", "dist/lib/deep/b.dll > lib/deep/b.dll"}));
  // `*` stands for exactly one folder here, so `dist/lib/deep/b.dll` lies too deep.
  EXPECT_EQ(expand("dist/*/?.dll"),
            (V{"dist/lib/a.dll > lib/a.dll", "dist/old/c.dll > old/c.dll"}));
  // With a wildcard in the first part, nothing is cut off and `other/` stays in the path below.
  EXPECT_EQ(expand("*/*.dll"), (V{"other/d.dll > other/d.dll"}));
  // `.git` matches too, but it is a folder, and only files are listed.
  EXPECT_EQ(expand("dist/.*"), (V{"dist/.keep > .keep"}));
  EXPECT_EQ(expand("dist/*", {}, {s.Path("dist/x.bak")}), (V{"dist/tool.exe > tool.exe"}));
  // No match is an empty list here, not an exception; loading a project turns it into an error.
  EXPECT_EQ(expand("dist/*.txt"), V{});
  // For an absolute pattern the written path stays absolute, while the part below is the same as
  // for a relative one.
  EXPECT_EQ(expand(s.Path("other").string() + "/*"),
            (V{s.Path("other").string() + "/d.dll > d.dll"}));
}

TEST(BuilderGlobs, WhatIsNoFileIsNamed) {
  const struct {
    const char* what;
    std::function<void(const Scratch&)> make;
    const char* expect;
  } cases[] = {
      {"a missing folder", [](const Scratch&) {}, "its folder 'dist' does not exist"},
      {"a named pipe", [](const Scratch& s) { mkfifo(s.Path("dist/pipe").c_str(), 0600); },
       "'dist/pipe' is a pipe (FIFO), not a file; exclude it"},
      {"a link to nothing",
       [](const Scratch& s) { sw::fs::create_symlink("gone", s.Path("dist/link")); },
       "'dist/link' is a symbolic link to nothing, not a file"},
      {"a link to itself",
       [](const Scratch& s) { sw::fs::create_symlink("self", s.Path("dist/self")); },
       "'dist/self' is a link that leads round in a circle, not a file"},
      {"a link back up",
       [](const Scratch& s) { sw::fs::create_directory_symlink("..", s.Path("dist/sub/up")); },
       "'dist/sub/up' leads back into a folder that holds it (a symbolic link loop)"},
      {"a step up after a wildcard", [](const Scratch&) {},
       "a pattern cannot step to '..' after its first wildcard"},
      // Two links in each of 24 folders to the next: 2^24 paths, were each followed.
      {"a diamond of folder links",
       [](const Scratch& s) {
         // Links resolve from the folder that holds them: `../1` inside `levels/0` is `levels/1`.
         // The file is written first because that creates the folder the two links go into.
         for (int i = 0; i < 24; ++i) {
           const std::string next = "../" + std::to_string(i + 1);
           s.Write("levels/" + std::to_string(i) + "/f.txt", "f");
           sw::fs::create_directory_symlink(next, s.Path("levels/" + std::to_string(i) + "/a"));
           sw::fs::create_directory_symlink(next, s.Path("levels/" + std::to_string(i) + "/b"));
         }
         // Ends the chain in a real folder; without it the links in `levels/23` would lead to
         // nothing and give a different error.
         s.Write("levels/24/f.txt", "f");
         sw::fs::create_directory_symlink("../levels/0", s.Path("dist/top"));
       },
       "' again, reached through a symbolic link: a pattern takes each folder once; exclude one "
       "of them"},
      {"a file twice",
       [](const Scratch& s) { sw::fs::create_symlink("sub/a.txt", s.Path("dist/link.txt")); },
       "' again, reached through a symbolic link: a pattern takes each file once"},
  };
  for (const auto& c : cases) {
    Scratch s;
    // Also creates `dist` and `dist/sub`, where the steps below put their pipes and links, so it
    // must come before `make`.
    if (std::string(c.what) != "a missing folder") s.Write("dist/sub/a.txt", "a");
    c.make(s);
    std::string pattern =
        std::string(c.what) == "a step up after a wildcard" ? "dist/*/../x" : "dist/**";
    // Stays empty if nothing is thrown, and the search below then fails the case.
    std::string error;
    try {
      sw::ExpandPattern(s.Dir(), pattern, {}, {});
    } catch (const sw::PatternError& e) {
      error = e.what();
    }
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.what << ": " << error;
    // Left out, it is no fault.
    if (std::string(c.what) == "a named pipe") {
      // The one file left is `dist/sub/a.txt`.
      EXPECT_EQ(sw::ExpandPattern(s.Dir(), pattern, {"pipe"}, {}).size(), 1u);
    }
    if (std::string(c.what) == "a file twice") {
      EXPECT_EQ(sw::ExpandPattern(s.Dir(), pattern, {"link.txt"}, {}).size(), 1u);
    }
  }
}

// Hard links are files of their own names, as the system installs them: each is taken.
TEST(BuilderGlobs, HardLinksAreFilesOfTheirOwn) {
  // Both names lead to the same file on disk, so a check for repeats by file identity alone would
  // wrongly refuse the second.
  Scratch s;
  s.Write("dist/a.txt", "a");
  sw::fs::create_hard_link(s.Path("dist/a.txt"), s.Path("dist/b.txt"));
  EXPECT_EQ(sw::ExpandPattern(s.Dir(), "dist/*", {}, {}).size(), 2u);
}

// In a project: one entry per file, the folders kept under the target, the entry's own
// settings on each; and the mistakes a pattern invites.
TEST(BuilderGlobs, InAProject) {
  Scratch s;
  s.Write("dist/tool.exe", "t");
  s.Write("dist/lib/a.dll", "a");
  s.Write("dist/notes.bak", "n");
  const std::string head = "[setup]\nname = \"T\"\n[[language]]\nname = \"E\"\n";
  s.Write("project.toml", head +
                              "[[file]]\nsource = \"dist/**\"\ntarget = \"app\"\nexclude = "
                              "\"*.bak\"\nkind = \"kept\"\n");
  sw::Project p = sw::LoadProject(s.Path("project.toml"));
  // Stops here on a wrong count, since the lines below index the entries.
  ASSERT_EQ(p.files.size(), 2u);
  // The target is the entry's folder plus the part below the pattern, with `/` turned into a
  // backslash.
  EXPECT_EQ(p.files[0].target, "app\\lib\\a.dll");
  EXPECT_EQ(p.files[1].target, "app\\tool.exe");
  EXPECT_EQ(p.files[1].source, s.Path("dist/tool.exe"));
  EXPECT_EQ(p.files[1].kind, KindKeptFile);
  // Both entries point back to the pattern's own line, so a later error about either can name it.
  EXPECT_EQ(p.files[1].source_at.line, 6u);

  const struct {
    const char* what;
    std::string files;
    const char* expect;
  } cases[] = {
      {"no match", "[[file]]\nsource = \"dist/*.txt\"\n",
       "project.toml:6:10: the pattern 'dist/*.txt' matches no file"},
      {"all excluded", "[[file]]\nsource = \"dist/*.exe\"\nexclude = [\"tool.*\"]\n",
       "project.toml:6:10: the pattern 'dist/*.exe' matches no file that 'exclude' leaves in"},
      {"a missing folder", "[[file]]\nsource = \"dits/*\"\n",
       "project.toml:6:10: the pattern 'dits/*': its folder 'dits' does not exist"},
      {"backslashes", "[[file]]\nsource = \"dist\\\\*.exe\"\n",
       "matches no file; write '/' between folders, not '\\'"},
      {"a program to run", "[[file]]\nsource = \"dist/*.exe\"\nrole = \"run\"\n",
       "project.toml:7:8: 'role' belongs to one file, and the pattern 'dist/*.exe' may name many"},
      {"exclude without a pattern", "[[file]]\nsource = \"dist/tool.exe\"\nexclude = \"x\"\n",
       "project.toml:7:11: 'exclude' leaves files out of a pattern"},
      {"a file twice",
       "[[file]]\nsource = \"dist/**\"\n[[file]]\nsource = \"dist/tool.exe\"\nrole = \"run\"\n",
       "project.toml:8:10: the target 'tool.exe' is already installed by the entry at "},
      {"a file twice: the way out",
       "[[file]]\nsource = \"dist/**\"\n[[file]]\nsource = \"dist/tool.exe\"\nrole = \"run\"\n",
       "; leave the file out of the pattern 'dist/**' with 'exclude', or give it another target"},
      {"the way out taken",
       "[[file]]\nsource = \"dist/**\"\nexclude = \"dist/tool.exe\"\n[[file]]\nsource = "
       "\"dist/tool.exe\"\nrole = \"run\"\n",
       ""},
  };
  for (const auto& c : cases) {
    std::string err = s.Build(head + c.files);
    // An empty expectation needs its own branch: searching for "" succeeds in any text and would
    // hide an error.
    if (!*c.expect) {
      EXPECT_EQ(err, "") << c.what;
    } else {
      EXPECT_NE(err.find(c.expect), std::string::npos) << c.what << ": " << err;
    }
  }
}

// The project file and the setup it makes lie in the folder a pattern may cover.
TEST(BuilderGlobs, TheProjectAndItsSetupAreNeverPacked) {
  Scratch s;
  s.Write("a.txt", "a");
  s.Write("project.D01", "an old volume");
  // `*` covers the project's own folder but not what lies inside `kit`, which leaves `a.txt` as
  // the only file to pack.
  const std::string project =
      "[setup]\nname = \"T\"\n[[language]]\nname = \"E\"\n[[file]]\nsource = \"*\"\n";
  sw::BuildSummary first, second;
  // The order matters: the second build must meet the setup program that the first one left in the
  // folder.
  ASSERT_EQ(s.Build(project, &first), "");
  ASSERT_EQ(s.Build(project, &second), "");  // project.exe now exists
  EXPECT_EQ(first.files, 1u);
  EXPECT_EQ(second.files, 1u);
}

}  // namespace
