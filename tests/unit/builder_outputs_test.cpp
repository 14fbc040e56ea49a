// What a build writes: the same setup on any number of threads, every entry read back
// whole. And what it never does: write over a file it reads, write through a link planted
// at the name it writes to, make a setup from a source that changed while it was read, or
// leave new volumes beside an earlier setup when the last step fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <set>

#include "builder/archive_reader.h"
#include "builder/catalogue.h"
#include "builder/encoder/pack.h"
#include "builder_fixture.h"

namespace {

using swtest::ReadBytes;
using swtest::Scratch;
namespace fs = std::filesystem;

std::string Noise(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(g());
  return s;
}

// Text with repeats near and far, so that pieces pack to something.
std::string Text(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s;
  while (s.size() < n) s += "line " + std::to_string(g() % 5000) + " of the setup's text\r\n";
  s.resize(n);
  return s;
}

const char* kHead = "[setup]\nname = \"Tool\"\n";
const char* kLanguage = "[[language]]\nname = \"English\"\n";

std::vector<std::vector<uint8_t>> Outputs(const sw::BuildSummary& sum) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& o : sum.outputs) out.push_back(ReadBytes(o.path));
  return out;
}

TEST(BuilderOutputs, SameSetupOnAnyNumberOfThreads) {
  Scratch s;
  const size_t piece = PackPieceSize(9);
  std::map<std::string, std::string> files = {
      {"big.txt", Text(2 * piece + 5000, 1)},  // three pieces
      {"noise.bin", Noise(piece + 1000, 2)},   // two pieces, stored
      {"base.bin", Text(150000, 3)},
      {"empty.txt", ""},
  };
  std::string v2 = files["base.bin"];
  v2.replace(70000, 5, "patch");
  files["v2.bin"] = v2;
  for (int i = 0; i < 40; ++i)
    files["small/" + std::to_string(i) + ".txt"] = Text(size_t(i) * 997, unsigned(10 + i));
  for (const auto& [name, data] : files) s.Write(name, data);
  // Packed streams stored and packed; LZMA in solid blocks (small ones here, so that they
  // are several and cross volumes, with a dictionary that makes many pieces) and alone.
  for (const char* packing : {"compression = 0", "compression = 9",
                              "compression = \"lzma\"\nsolid = \"600KB\"\ndictionary = \"64KB\"",
                              "compression = \"lzma\"\nsolid = false\ndictionary = \"128KB\""}) {
    std::string project = std::string(kHead) + packing + "\nvolume_size = \"1MB\"\n" + kLanguage;
    // The patch right behind its base: the setup reads the volumes only forward.
    project +=
        "[[file]]\nsource = \"base.bin\"\n[[file]]\nsource = \"v2.bin\"\npatch_from = "
        "\"base.bin\"\n";
    for (const auto& [name, data] : files)
      if (name != "v2.bin" && name != "base.bin")
        project += "[[file]]\nsource = \"" + name + "\"\ntarget = \"" + name + "\"\n";
    std::vector<std::vector<uint8_t>> one;
    for (unsigned threads : {1u, 6u}) {
      sw::BuildOptions o;
      o.threads = threads;
      sw::BuildSummary sum;
      ASSERT_EQ(s.Build(project, &sum, o), "") << threads;
      if (threads == 1) {
        one = Outputs(sum);
        EXPECT_GE(one.size(), 2u);  // volumes too
      } else {
        EXPECT_TRUE(Outputs(sum) == one) << packing << ", " << threads << " threads";
      }
    }
    sw::SetupFile setup;
    std::string error;
    ASSERT_TRUE(setup.Open(s.Path("project.exe"), &error)) << error;
    FileListView list = LanguageFiles(&setup.archive(), 0);
    size_t checked = 0, shared = 0;
    const FileEntry* e = list.first;
    std::set<uint32_t> streams;
    for (uint32_t i = 0; i < list.count; ++i, e = NextEntry(e)) {
      if (e->entryFlags & IsUninstaller) continue;
      if (!streams.insert(uint32_t(e->dataOffset)).second) ++shared;
      std::string name = GetEntryString(e, StringTargetName);
      std::replace(name.begin(), name.end(), '\\', '/');
      std::vector<uint8_t> got;
      ASSERT_TRUE(setup.EntryContents(e, &got, &error)) << name << ": " << error;
      EXPECT_TRUE(std::string(got.begin(), got.end()) == files.at(name)) << name;
      ++checked;
    }
    EXPECT_EQ(checked, files.size());
    // Solid blocks: files that share their stream with the one before them.
    bool solid = std::strstr(packing, "600KB");
    EXPECT_EQ(shared > 0, solid) << packing;
    if (solid) {
      EXPECT_GT(shared, 30u);
    }
  }
}

TEST(BuilderOutputs, NeverWritesOverItsInputs) {
  Scratch s;
  fs::create_symlink("a.txt", s.Path("link.exe"));
  sw::Catalogue texts = *sw::BuiltInCatalogue("en");
  texts.comments.clear();
  s.Write("texts.toml", sw::WriteCatalogue(texts));
  struct Case {
    const char* output;
    const char* extra;     // keys of [setup]
    const char* language;  // keys of [[language]]
    const char* input;     // the file that would be written over
    const char* what;
    const char* where;  // of the key that names the input
  } cases[] = {
      {"project.toml", "", "", "project.toml", "is the project file", ""},
      {"a.txt", "", "", "a.txt", "is the input that 'source' names at", "7:10"},
      {"link.exe", "", "", "a.txt", "is the input that 'source' names at", "7:10"},
      {"kit/setup.exe", "", "", "kit/setup.exe", "is the kit's setup program", ""},
      // A volume of the setup would be the source; and an earlier build's volume, which a
      // build removes, too.
      {"setup.exe", "volume_size = \"64KB\"\ncompression = 0\n", "", "setup.D01",
       "is the input that 'source' names at", "13:10"},
      {"setup.exe", "", "", "setup.D01", "is the input that 'source' names at", "11:10"},
      // The files a language reads: its information text and its catalogue.
      {"info.txt", "", "information_file = \"info.txt\"\n", "info.txt",
       "is the input that 'information_file' names at", "6:20"},
      {"texts.toml", "", "catalogue = \"texts.toml\"\n", "texts.toml",
       "is the input that 'catalogue' names at", "6:13"},
  };
  for (const Case& c : cases) {
    s.Write("a.txt", "the source");
    s.Write("info.txt", "Read me first.");
    s.Write("setup.D01", Noise(100000, 5));
    std::string project = std::string(kHead) + "output = \"" + c.output + "\"\n" + c.extra +
                          kLanguage + c.language +
                          "[[file]]\nsource = \"a.txt\"\n\n\n[[file]]\nsource = \"setup.D01\"\n"
                          "target = \"d.bin\"\n";
    s.Write("project.toml", project);
    auto before = ReadBytes(s.Path(c.input));
    std::string err = s.Build(project);
    EXPECT_NE(err.find(std::string(c.what)), std::string::npos) << c.output << "\n  got: " << err;
    if (*c.where) {
      const std::string at = s.Path("project.toml").string() + ":" + c.where + ": ";
      EXPECT_NE(err.find(std::string(c.what) + " " + at), std::string::npos) << err;
    }
    EXPECT_NE(err.find("a build never writes over what it reads"), std::string::npos) << err;
    EXPECT_NE(err.find("project.toml:3:10: "), std::string::npos) << err;  // at the output key
    EXPECT_TRUE(ReadBytes(s.Path(c.input)) == before) << c.output;
  }
}

// A pipe, a device or a folder at a name the build writes or clears (the output, a
// volume, an earlier build's volume) is refused at the output key and left as it is.
TEST(BuilderOutputs, NamesHoldingNoFileAreRefused) {
  const struct {
    const char* what;
    const char* setup;    // keys of [setup]
    const char* fifo;     // made a pipe
    const char* folder;   // made an empty folder
    const char* regular;  // made a file
  } cases[] = {
      {"a pipe as the output", "", "project.exe", "", ""},
      {"a pipe as a volume", "volume_size = \"64KB\"\ncompression = 0\n", "project.D01", "", ""},
      {"a pipe as a later volume", "volume_size = \"64KB\"\ncompression = 0\n", "project.D02", "",
       ""},
      {"a folder as an earlier build's volume", "", "", "project.D02", "project.D01"},
  };
  for (const auto& c : cases) {
    Scratch s;
    s.Write("a.bin", Noise(150000, 1));
    if (*c.regular) s.Write(c.regular, "an earlier volume");
    if (*c.fifo) {
      ASSERT_EQ(::mkfifo(s.Path(c.fifo).c_str(), 0600), 0) << c.what;
    }
    if (*c.folder) fs::create_directory(s.Path(c.folder));
    std::string err =
        s.Build(std::string(kHead) + c.setup + kLanguage + "[[file]]\nsource = \"a.bin\"\n");
    const std::string odd = *c.fifo ? c.fifo : c.folder;
    EXPECT_NE(err.find(": " + s.Path(odd).string() + " is " +
                       (*c.fifo ? "a pipe (FIFO)" : "a folder") + ", not a file"),
              std::string::npos)
        << c.what << "\n  got: " << err;
    // At [setup], where the output is named when no key names it.
    EXPECT_EQ(err.find(s.Path("project.toml").string() + ":1:1: "), 0u) << err;
    EXPECT_TRUE(*c.fifo ? fs::is_fifo(s.Path(odd)) : fs::is_directory(s.Path(odd))) << c.what;
    EXPECT_FALSE(fs::exists(s.Path("project.exe")) && !fs::is_fifo(s.Path("project.exe")))
        << c.what;
  }
}

TEST(BuilderOutputs, LinkAtTheTemporaryNameIsLeftAlone) {
  Scratch s;
  s.Write("a.txt", "the source");
  s.Write("victim.txt", "not to be touched");
  const fs::path planted = s.Path("project.exe.part" + std::to_string(::getpid()));
  fs::create_symlink(s.Path("victim.txt"), planted);
  ASSERT_EQ(s.Build(std::string(kHead) + kLanguage + "[[file]]\nsource = \"a.txt\"\n"), "");
  auto victim = ReadBytes(s.Path("victim.txt"));
  EXPECT_EQ(std::string(victim.begin(), victim.end()), "not to be touched");
  EXPECT_TRUE(fs::is_symlink(planted));
  sw::SetupFile setup;
  std::string error;
  EXPECT_TRUE(setup.Open(s.Path("project.exe"), &error)) << error;
}

// The sources are changed from the progress report, which comes between the files (and
// between the pieces of a file) on one thread.
TEST(BuilderOutputs, SourceThatChangesDuringTheBuildIsAnError) {
  Scratch s;
  const size_t piece = PackPieceSize(0);
  struct Case {
    const char* changed;  // when its first report comes
    const char* project;
    const char* at;  // where the error points
  } cases[] = {
      // The base of a patch is read for itself and again for the patch.
      {"base.bin",
       "[[file]]\nsource = \"base.bin\"\n[[file]]\nsource = \"v2.bin\"\npatch_from = "
       "\"base.bin\"\n",
       "project.toml:7:10: the file 'base.bin' changed while the build read it"},
      // A long file is read a piece at a time.
      {"long.bin", "[[file]]\nsource = \"long.bin\"\n",
       "project.toml:7:10: the file 'long.bin' changed"},
  };
  for (const Case& c : cases) {
    std::string base = Text(60000, 7), v2 = base;
    v2.replace(30000, 3, "new");
    s.Write("base.bin", base);
    s.Write("v2.bin", v2);
    s.Write("long.bin", Noise(2 * piece + 10, 8));
    fs::remove(s.Path("project.exe"));
    bool changed = false;
    sw::BuildOptions o;
    o.threads = 1;
    o.progress = [&](const sw::BuildProgress& at) {
      const std::string& name = at.name;
      if (changed || name != c.changed) return;
      changed = true;
      std::string now = Text(fs::file_size(s.Path(name)), 9);
      s.Write(name, now);  // the same length, other bytes
    };
    std::string err =
        s.Build(std::string(kHead) + "compression = 0\n" + kLanguage + c.project, nullptr, o);
    EXPECT_TRUE(changed) << c.changed;
    EXPECT_NE(err.find(c.at), std::string::npos) << c.changed << "\n  got: " << err;
    EXPECT_FALSE(fs::exists(s.Path("project.exe"))) << c.changed;
  }
}

TEST(BuilderOutputs, FailureAtTheLastRenameLeavesTheEarlierSetup) {
  Scratch s;
  const std::string project = std::string(kHead) + "volume_size = \"64KB\"\ncompression = 0\n" +
                              kLanguage + "[[file]]\nsource = \"a.bin\"\n";
  s.Write("a.bin", Noise(150000, 1));
  sw::BuildSummary sum;
  ASSERT_EQ(s.Build(project, &sum), "");
  ASSERT_GE(sum.outputs.size(), 3u);  // the program and its volumes
  std::vector<std::pair<fs::path, std::vector<uint8_t>>> before;
  for (size_t i = 1; i < sum.outputs.size(); ++i)
    before.push_back({sum.outputs[i].path, ReadBytes(sum.outputs[i].path)});

  // The setup program's name taken by a folder while the new build packs.
  s.Write("a.bin", Noise(150000, 2));
  sw::BuildOptions o;
  o.threads = 1;
  o.progress = [&](const sw::BuildProgress&) {
    if (fs::is_directory(s.Path("project.exe"))) return;
    fs::remove(s.Path("project.exe"));
    s.Write("project.exe/inside.txt", "a folder in the way");
  };
  std::string err = s.Build(project, nullptr, o);
  EXPECT_NE(err.find("in place"), std::string::npos) << err;
  for (const auto& [path, bytes] : before) EXPECT_TRUE(ReadBytes(path) == bytes) << path;
  EXPECT_TRUE(fs::exists(s.Path("project.exe/inside.txt")));
  for (const auto& f : fs::directory_iterator(s.Dir())) {
    std::string name = f.path().filename().string();
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    EXPECT_EQ(name.find(".old"), std::string::npos) << name;
  }
}

}  // namespace
