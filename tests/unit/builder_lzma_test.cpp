// Setups whose data is LZMA2: solid blocks where languages install the same files one
// after another, read back by inspect and extract in order and one file alone (a patch's
// base), across data volumes; damage inside a block; the project keys and what level 10
// became.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <random>

#include "builder/archive_reader.h"
#include "builder/inspect.h"
#include "builder_fixture.h"

namespace {

using swtest::ReadBytes;
using swtest::Scratch;
namespace fs = std::filesystem;

std::string Text(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s;
  while (s.size() < n) s += "entry " + std::to_string(g() % 3000) + " of the product's files\r\n";
  s.resize(n);
  return s;
}

struct Product {
  std::map<std::string, std::string> files;  // target -> contents
  std::string project;
};

// Two languages: files both install, one file each installs alone amid them, a patch and
// its base (which stand alone), an empty file; data over volumes of 64 KB.
Product TwoLanguages(const std::string& packing) {
  Product p;
  p.project = "[setup]\nname = \"Tool\"\nvolume_size = \"64KB\"\n" + packing +
              "\n[[language]]\nname = \"English\"\n[[language]]\nname = \"Deutsch\"\n";
  auto file = [&](const std::string& name, const std::string& contents, const std::string& extra) {
    p.files[name] = contents;
    p.project += "[[file]]\nsource = \"src/" + name + "\"\ntarget = \"" + name + "\"\n" + extra;
  };
  for (int i = 0; i < 11; ++i) file("a" + std::to_string(i) + ".txt", Text(3000 + 997 * i, i), "");
  std::mt19937 g(5);
  std::string noise(150000, '\0');
  for (auto& ch : noise) ch = char(g());
  file("noise.bin", noise, "");
  file("base.bin", Text(40000, 50), "");
  for (int i = 0; i < 6; ++i) file("b" + std::to_string(i) + ".txt", Text(5000, 60 + i), "");
  file("english.txt", Text(9000, 70), "languages = \"English\"\n");
  file("deutsch.txt", Text(9000, 71), "languages = \"Deutsch\"\n");
  file("empty.txt", "", "");
  std::string v2 = Text(40000, 50);
  v2.replace(20000, 7, "changed");
  file("v2.bin", v2, "patch_from = \"base.bin\"\n");
  for (int i = 0; i < 8; ++i) file("c" + std::to_string(i) + ".txt", Text(12000, 80 + i), "");
  return p;
}

std::string Build(const Scratch& s, const Product& p) {
  for (const auto& [name, contents] : p.files) s.Write("src/" + name, contents);
  return s.Build(p.project);
}

nlohmann::json Inspect(const fs::path& setup, bool verify, int* code) {
  std::string out;
  *code = sw::RunInspect(setup, true, verify, &out);
  return nlohmann::json::parse(out);
}

TEST(LzmaSetups, SolidBlocksReadBackInOrderAndAlone) {
  Scratch s;
  Product p = TwoLanguages("compression = \"lzma\"");
  ASSERT_EQ(Build(s, p), "");
  int code;
  nlohmann::json j = Inspect(s.Path("project.exe"), true, &code);
  EXPECT_EQ(code, 0) << j.dump(1).substr(0, 4000);
  // Blocks: files that share their stream with the file before them in the list.
  for (const auto& language : j["languages"]) {
    std::map<uint32_t, int> members;
    for (const auto& e : language["files"]) {
      EXPECT_EQ(e["verify"], "ok") << e.dump();
      if (e.contains("streamAt")) members[e["dataOffset"].get<uint32_t>()]++;
    }
    // The first 12 files are one block, the patch's base one of its own, the six behind it
    // another, the language's own file one of its own, then the empty file, and behind the
    // patch (which ends a block) the last eight.
    std::vector<int> sizes;
    for (const auto& [offset, n] : members) sizes.push_back(n);
    EXPECT_EQ(sizes, (std::vector<int>{12, 1, 6, 1, 1, 8})) << language["languageName"];
  }
  EXPECT_EQ(j["dataCodec"]["codec"], "LZMA2");
  EXPECT_GE(fs::file_size(s.Path("project.D01")), 1u);  // the blocks cross volumes
  for (const char* language : {"English", "Deutsch"}) {
    std::string out;
    fs::path dir = s.Path(std::string("out-") + language);
    ASSERT_EQ(sw::RunExtract(s.Path("project.exe"), dir, language, &out), 0) << out;
    for (const auto& [name, contents] : p.files) {
      if (name == (std::string(language) == "English" ? "deutsch.txt" : "english.txt")) {
        EXPECT_FALSE(fs::exists(dir / name)) << name;
        continue;
      }
      auto got = ReadBytes(dir / name);
      EXPECT_TRUE(std::string(got.begin(), got.end()) == contents) << language << " " << name;
    }
  }
  // One file alone, from the last: each out of the middle of its block.
  sw::SetupFile f;
  std::string error;
  ASSERT_TRUE(f.Open(s.Path("project.exe"), &error)) << error;
  FileListView list = LanguageFiles(&f.archive(), 1);
  for (uint32_t i = list.count; i-- > 0;) {
    const FileEntry* e = f.Entry(1, i);
    if (e->entryKind == KindFolder || (e->entryFlags & IsUninstaller)) continue;
    std::vector<uint8_t> got;
    ASSERT_TRUE(f.EntryContents(e, &got, &error)) << i << ": " << error;
    std::string name = GetEntryString(e, StringTargetName);
    EXPECT_TRUE(std::string(got.begin(), got.end()) == p.files[name]) << name;
  }
}

TEST(LzmaSetups, DamageInABlockShowsInItsFilesAndStreamEnd) {
  Scratch s;
  Product p = TwoLanguages("compression = \"lzma\"\nsolid = true");
  p.project = "[setup]\nname = \"Tool\"\ncompression = \"lzma\"\n[[language]]\nname = \"E\"\n";
  p.files.clear();
  for (int i = 0; i < 20; ++i) {
    std::string name = "f" + std::to_string(i) + ".txt";
    p.files[name] = Text(4000, unsigned(i));
    p.project += "[[file]]\nsource = \"src/" + name + "\"\ntarget = \"" + name + "\"\n";
  }
  ASSERT_EQ(Build(s, p), "");
  int code;
  nlohmann::json j = Inspect(s.Path("project.exe"), false, &code);
  ASSERT_EQ(code, 0);
  const auto& files = j["languages"][0]["files"];
  const nlohmann::json& last = files[files.size() - 1];
  uint64_t start = j["data"]["dataStart"].get<uint64_t>() + 4 + last["dataOffset"].get<uint64_t>();
  uint64_t packed = last["packedSize"].get<uint64_t>();
  struct Case {
    const char* what;
    uint64_t at;  // from the block's first byte
    uint8_t value;
  } cases[] = {
      {"inside the block's middle", packed / 2, 0x55},
      {"its end mark", packed - 1, 0x01},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = ReadBytes(s.Path("project.exe"));
    bytes[start + c.at] ^= c.value;
    fs::path damaged = s.Path("damaged.exe");
    std::ofstream(damaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    nlohmann::json v = Inspect(damaged, true, &code);
    EXPECT_EQ(code, 1) << c.what;
    int failed = 0;
    for (const auto& e : v["languages"][0]["files"])
      if (e["verify"].get<std::string>().rfind("failed", 0) == 0) ++failed;
    EXPECT_GE(failed, 1) << c.what;
    // The files before the damage are sound; those it spoils fail; none is half written.
    std::string out;
    fs::path dir = s.Path(std::string("x") + c.what[4]);
    EXPECT_EQ(sw::RunExtract(damaged, dir, "", &out), 1) << c.what;
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_NE(entry.path().filename().string().rfind(".part", 0), 0u) << entry.path();
  }
}

// compression = 10 and "max" were the packed streams' optimal parsing: they are the LZMA
// setting now, which the DataCodec chunk names; a packed-stream setup carries no DataCodec
// (its archive is that of the first format, byte for byte as before). A small setup asks
// for no more dictionary than its longest stream.
TEST(LzmaSetups, ProjectKeysAndWhatLevelTenBecame) {
  struct Case {
    const char* packing;
    bool lzma;
    uint32_t dictionary;  // 0: not looked at
  } cases[] = {
      {"compression = 10", true, 0},
      {"compression = \"max\"", true, 0},
      {"compression = \"lzma\"\ndictionary = \"1MB\"\nsolid = false", true, 0},
      {"compression = 9", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    Scratch s;
    s.Write("a.txt", Text(70000, 1));
    s.Write("b.txt", Text(5000, 2));
    std::string project = std::string("[setup]\nname = \"T\"\n") + c.packing +
                          "\n[[language]]\nname = \"E\"\n[[file]]\nsource = \"a.txt\"\n"
                          "[[file]]\nsource = \"b.txt\"\n";
    ASSERT_EQ(s.Build(project), "") << c.packing;
    int code;
    nlohmann::json j = Inspect(s.Path("project.exe"), true, &code);
    EXPECT_EQ(code, 0) << c.packing;
    bool codecChunk = false;
    for (const auto& chunk : j["chunks"]) codecChunk |= chunk["name"] == "DataCodec";
    EXPECT_EQ(codecChunk, c.lzma) << c.packing;
    if (!c.lzma) continue;
    // One block of both files (or each alone), the longest of which the dictionary spans.
    uint32_t expect = std::strstr(c.packing, "solid = false") ? 70000 : 75000;
    EXPECT_EQ(j["dataCodec"]["dictionary"], expect) << c.packing;
  }
}

// A file whose bytes another file of the setup has is stored once, both entries naming
// the same data: with packed streams and LZMA files alone, not in solid blocks (a copy
// the dictionary reaches costs next to nothing there) nor over data volumes (read only
// forward); with LZMA, a copy right behind the first keeps its own stream (it would seem
// to go on from it).
TEST(LzmaSetups, SameContentsAreStoredOnce) {
  struct Case {
    const char* packing;
    int shared;  // entries naming another's data
  } cases[] = {
      {"compression = 9", 3},
      {"compression = \"lzma\"\nsolid = false", 1},
      {"compression = \"lzma\"", 0},
      {"compression = 9\nvolume_size = \"1MB\"", 0},
  };
  for (const Case& c : cases) {
    Scratch s;
    const std::string a = Text(30000, 1), b = Text(20000, 2);
    // a, its copy right behind it, b, two more copies of a further on (with LZMA the
    // last stands right behind the one before it, which names a's stream).
    const char* names[] = {"a.txt", "a-copy.txt", "b.txt", "a-again.txt", "a-last.txt"};
    const std::string* bytes[] = {&a, &a, &b, &a, &a};
    std::string project =
        std::string("[setup]\nname = \"T\"\n") + c.packing + "\n[[language]]\nname = \"E\"\n";
    for (int i = 0; i < 5; ++i) {
      s.Write(names[i], *bytes[i]);
      project += std::string("[[file]]\nsource = \"") + names[i] + "\"\n";
    }
    ASSERT_EQ(s.Build(project), "") << c.packing;
    int code;
    nlohmann::json j = Inspect(s.Path("project.exe"), true, &code);
    EXPECT_EQ(code, 0) << c.packing;
    // Data named twice: the same stream, and in it the same place.
    std::map<std::pair<uint32_t, uint32_t>, int> uses;
    for (const auto& e : j["languages"][0]["files"])
      uses[{e["dataOffset"].get<uint32_t>(), e.value("streamAt", 0u)}]++;
    int shared = 0;
    for (const auto& [offset, n] : uses) shared += n - 1;
    EXPECT_EQ(shared, c.shared) << c.packing;
    std::string out;
    ASSERT_EQ(sw::RunExtract(s.Path("project.exe"), s.Path("out"), "", &out), 0) << out;
    for (int i = 0; i < 5; ++i) {
      auto got = ReadBytes(s.Path("out") / names[i]);
      EXPECT_TRUE(std::string(got.begin(), got.end()) == *bytes[i]) << c.packing << " " << names[i];
    }
  }
}

}  // namespace
