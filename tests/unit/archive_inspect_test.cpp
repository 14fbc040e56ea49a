// inspect and extract over setups laid out by hand, with data volumes beside them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "archive_writer.h"
#include "builder/inspect.h"
#include "builder_fixture.h"
#include "core/codec/checksum.h"
#include "hostile_archives.h"
#include "peak_memory.h"

using namespace archtest;
namespace fs = std::filesystem;

namespace {

fs::path Scratch(const std::string& name) {
  fs::path p = fs::path(SW_BINARY_DIR) / "scratch" / ("archive_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

struct FileSpec {
  std::string name;
  std::string contents;
  uint8_t base = BaseInstall;
  uint8_t kind = KindLoggedFile;
  bool badChecksum = false;
  uint64_t lastWrite = 0;  // FILETIME ticks; 0: no FileTimesBlock
};

// A two-language setup whose data runs from the program file into SETUP.D01 and
// SETUP.D02; `split` is the number of data bytes kept in the program file.
struct SetupBuilder {
  std::vector<std::vector<FileSpec>> languages;
  std::vector<std::string> names;   // stored language names (default "Language i")
  std::vector<uint16_t> codePages;  // recorded behind each language's block; 0 or none: absent
  size_t split = 10;
  size_t volume1 = 20;

  void Write(const fs::path& setup) {
    Bytes data;
    std::vector<Bytes> lists;
    for (const auto& files : languages) {
      std::vector<Bytes> entries;
      for (const auto& f : files) {
        EntrySpec e;
        e.strings[0] = f.name;
        e.baseFolder = f.base;
        e.entryKind = f.kind;
        if (f.lastWrite) {
          e.entryFlags |= HasFileTimes;
          e.times[4] = uint32_t(f.lastWrite);
          e.times[5] = uint32_t(f.lastWrite >> 32);
        }
        if (f.kind != KindFolder && f.kind != KindSourceFile) {
          Bytes stream = StoredStream(Of(f.contents));
          e.dataOffset = uint32_t(data.size());
          e.packedSize = uint32_t(stream.size());
          e.fileSize = uint32_t(f.contents.size());
          e.checksum =
              ChecksumUpdate(0, f.contents.data(), f.contents.size()) + (f.badChecksum ? 1 : 0);
          data.raw(stream);
        }
        entries.push_back(FileEntryBytes(e));
      }
      lists.push_back(FileListBytes(entries));
    }
    size_t s0 = std::min(split, data.size());
    size_t s1 = std::min(s0 + volume1, data.size());
    Bytes b = StubImage(64);
    LanguageSpec lang;
    lang.lists.resize(11);
    lang.lists[6] = {"Setup"};
    for (size_t i = 0; i < lists.size(); ++i) {
      lang.languageName = i < names.size() ? names[i] : "Language " + std::to_string(i);
      b.raw(Chunk(ChunkLanguageBlock, LanguageBlockBytes(lang)));
      if (i < codePages.size() && codePages[i]) b.raw(CodePageChunk(codePages[i]));
      b.raw(Chunk(ChunkFileList, lists[i]));
    }
    b.raw(DataBlockChunk(std::vector<uint8_t>(data.begin(), data.begin() + s0)));
    WriteBytes(setup, b);
    fs::path stem = setup;
    if (s1 > s0) {
      Bytes v;
      v.u32(uint32_t(s1 - s0)).insert(v.end(), data.begin() + s0, data.begin() + s1);
      WriteBytes(fs::path(stem).replace_extension(".D01"), v);
    }
    if (data.size() > s1) {
      Bytes v;
      v.u32(uint32_t(data.size() - s1)).insert(v.end(), data.begin() + s1, data.end());
      WriteBytes(fs::path(stem).replace_extension(".D02"), v);
    }
  }
};

SetupBuilder TwoLanguages() {
  SetupBuilder s;
  s.languages = {{{"readme.txt", "Read me first.\r\n", BaseInstall, KindLoggedFile, false,
                   // 2001-09-09 01:46:40 UTC
                   (1000000000ull + 11644473600ull) * 10000000ull},
                  {"bin\\tool.exe", std::string(40, 'T')},
                  {"docs", "", BaseInstall, KindFolder},
                  {"sys\\helper.dll", "helper", BaseSystem}},
                 {{"liesmich.txt", "Zuerst lesen."}}};
  return s;
}

}  // namespace

TEST(Inspect, ListsAndVerifiesAcrossVolumes) {
  fs::path dir = Scratch("inspect");
  TwoLanguages().Write(dir / "SETUP.EXE");
  std::string out;
  ASSERT_EQ(sw::RunInspect(dir / "SETUP.EXE", true, true, &out), 0) << out;
  auto j = nlohmann::json::parse(out);
  EXPECT_EQ(j["verdict"], "complete");
  EXPECT_EQ(j["languageCount"], 2);
  EXPECT_EQ(j["data"]["volumes"].size(), 2u);
  EXPECT_EQ(j["languages"][0]["files"][1]["targetName"], "bin\\tool.exe");
  EXPECT_EQ(j["languages"][0]["files"][1]["verify"], "ok");
  EXPECT_EQ(j["languages"][0]["files"][2]["verify"], "no data");
  EXPECT_EQ(j["languages"][1]["files"][0]["targetName"], "liesmich.txt");
  EXPECT_EQ(j["languages"][0]["stringLists"][6]["texts"][0], "Setup");
  EXPECT_TRUE(j["verified"].get<bool>());

  ASSERT_EQ(sw::RunInspect(dir / "SETUP.EXE", false, false, &out), 0);
  EXPECT_NE(out.find("(6, 0) \"Setup\""), std::string::npos) << out;
  EXPECT_NE(out.find("verdict: complete"), std::string::npos);
}

// Each language's texts are shown converted from the code page the builder recorded for
// it: Polish and Czech from 1250, a language in 1251 and one in 932 (two bytes to a
// letter) from theirs, the English one from 1252.
TEST(Inspect, ShowsEachLanguageInItsCodePage) {
  swtest::Scratch s;
  ASSERT_EQ(s.Build(R"([setup]
name = "Tool"
[[language]]
name = "Polski"
catalogue = "pl"
[[language]]
name = "Čeština"
catalogue = "cs"
[[language]]
name = "Русский"
catalogue = "en"
code_page = 1251
texts = { ButtonCancel = "Отмена" }
[[language]]
name = "日本語"
catalogue = "en"
code_page = 932
texts = { ButtonCancel = "キャンセル" }
[[language]]
name = "Français"
catalogue = "fr"
[[file]]
source = "project.toml"
target = "żółw.txt"
languages = ["Polski"]
[[ini]]
file = "#InstallDir#\\ścieżka.ini"
section = "Sekcja"
key = "Ścieżka"
value = "źródło"
languages = ["Polski"]
)"),
            "");
  std::string out;
  ASSERT_EQ(sw::RunInspect(s.Path("project.exe"), true, false, &out), 0) << out;
  auto j = nlohmann::json::parse(out);
  auto lang = [&j](int i) -> const nlohmann::json& { return j.at("languages").at(size_t(i)); };
  const std::pair<uint32_t, const char*> expected[] = {
      {1250, "Polski"}, {1250, "Čeština"}, {1251, "Русский"}, {932, "日本語"}, {1252, "Français"}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lang(i)["codePage"], expected[i].first) << i;
    EXPECT_EQ(lang(i)["languageName"], expected[i].second) << i;
  }
  EXPECT_EQ(lang(0)["stringLists"][2]["texts"][2],
            "Aby wybrać inny folder, wpisz jego ścieżkę lub kliknij przycisk obok.");
  EXPECT_EQ(lang(1)["stringLists"][2]["texts"][2],
            "Chcete-li zvolit jinou složku, zadejte její cestu nebo klikněte na tlačítko vedle.");
  EXPECT_EQ(lang(2)["stringLists"][7]["texts"][2], "Отмена");
  EXPECT_EQ(lang(3)["stringLists"][7]["texts"][2], "キャンセル");
  EXPECT_EQ(lang(4)["stringLists"][7]["texts"][1], "&Suivant >");
  bool found = false;
  for (const auto& f : lang(0)["files"]) found = found || f["targetName"] == "żółw.txt";
  EXPECT_TRUE(found);
  const auto& ini = lang(0)["iniEntries"][0];
  EXPECT_EQ(ini["file"], "#InstallDir#\\ścieżka.ini");
  EXPECT_EQ(ini["key"], "Ścieżka");
  EXPECT_EQ(ini["value"], "źródło");

  ASSERT_EQ(sw::RunExtract(s.Path("project.exe"), s.Path("out"), "polski", &out), 0) << out;
  EXPECT_TRUE(fs::is_regular_file(s.Path("out") / "żółw.txt")) << out;

  ASSERT_EQ(sw::RunInspect(s.Path("project.exe"), false, false, &out), 0);
  EXPECT_NE(out.find("  languageName: \"Čeština\"\n  code page: 1250\n"), std::string::npos) << out;
  EXPECT_NE(out.find("(2, 2) \"Aby wybrać inny folder, wpisz jego ścieżkę"), std::string::npos);
  EXPECT_EQ(out.find("\\x9C"), std::string::npos);  // ś shown as Latin-1 was a C1 control
}

// A setup that records no code page shows its texts byte for byte as Latin-1, as it
// always did; a byte its code page does not define, or the first of two that make no
// letter, comes out as that Latin-1 character (a C1 control escaped in the text report),
// so no byte is lost.
TEST(Inspect, BytesNoCodePageDefinesShowAsLatin1) {
  fs::path dir = Scratch("codepage");
  struct Case {
    uint16_t codePage;
    std::string name, shown, escaped;
  } cases[] = {
      {0,
       "Fran\xE7"
       "ais",
       "Fran\u00E7ais", "\"Fran\u00E7ais\""},
      {1250, "a\x81z\x9C", "a\u0081z\u015B", "\"a\\x81z\u015B\""},
      {932, "\x93\xFA\x96{\x82", "\u65E5\u672C\u0082", "\"\u65E5\u672C\\x82\""},
      {65000, "\xE7", "\u00E7", "\"\u00E7\""},  // a code page the builder cannot read
  };
  for (const auto& c : cases) {
    LanguageSpec lang;
    lang.lists.resize(11);
    lang.lists[6] = {"Setup"};
    lang.languageName = c.name;
    Bytes b = StubImage(64);
    b.raw(Chunk(ChunkLanguageBlock, LanguageBlockBytes(lang)));
    if (c.codePage) b.raw(CodePageChunk(c.codePage));
    b.raw(DataBlockChunk({}));
    WriteBytes(dir / "SETUP.EXE", b);
    std::string out;
    ASSERT_EQ(sw::RunInspect(dir / "SETUP.EXE", true, false, &out), 0) << out;
    auto j = nlohmann::json::parse(out)["languages"][0];
    EXPECT_EQ(j["languageName"], c.shown) << c.codePage;
    if (c.codePage) {
      EXPECT_EQ(j["codePage"], c.codePage);
    } else {
      EXPECT_TRUE(j["codePage"].is_null());
    }
    ASSERT_EQ(sw::RunInspect(dir / "SETUP.EXE", false, false, &out), 0);
    EXPECT_NE(out.find("  languageName: " + c.escaped + "\n"), std::string::npos) << out;
  }
}

TEST(Inspect, StatesDamagePlainly) {
  fs::path dir = Scratch("damage");
  // A missing last volume, a wrong checksum, a file cut short.
  SetupBuilder s = TwoLanguages();
  s.languages[0][0].badChecksum = true;
  s.Write(dir / "SETUP.EXE");
  fs::remove(dir / "SETUP.D02");
  std::string out;
  EXPECT_EQ(sw::RunInspect(dir / "SETUP.EXE", true, true, &out), 1);
  auto j = nlohmann::json::parse(out);
  EXPECT_EQ(j["verdict"], "complete");
  EXPECT_EQ(j["languages"][0]["files"][0]["verify"].get<std::string>().rfind("failed: checksum", 0),
            0u);
  EXPECT_NE(j["languages"][1]["files"][0]["verify"].get<std::string>().find("SETUP.D02 is missing"),
            std::string::npos);

  auto bytes = ReadBytes(dir / "SETUP.EXE");
  bytes.pop_back();
  WriteBytes(dir / "CUT.EXE", bytes);
  EXPECT_EQ(sw::RunInspect(dir / "CUT.EXE", false, false, &out), 1);
  EXPECT_NE(out.find("verdict: incomplete"), std::string::npos) << out;
  bytes.resize(100);
  WriteBytes(dir / "SHORT.EXE", bytes);
  EXPECT_EQ(sw::RunInspect(dir / "SHORT.EXE", false, false, &out), 1);
  EXPECT_NE(out.find("verdict: unreadable: the file ends"), std::string::npos) << out;
  WriteBytes(dir / "NONE.EXE", Of("MZ just a program"));
  EXPECT_EQ(sw::RunInspect(dir / "NONE.EXE", false, false, &out), 2);
}

TEST(Extract, WritesALanguageBelowItsBases) {
  fs::path dir = Scratch("extract");
  TwoLanguages().Write(dir / "SETUP.EXE");
  std::string out;
  ASSERT_EQ(sw::RunExtract(dir / "SETUP.EXE", dir / "out", "", &out), 0) << out;
  EXPECT_EQ(ReadBytes(dir / "out" / "bin" / "tool.exe"), Of(std::string(40, 'T')));
  EXPECT_EQ(ReadBytes(dir / "out" / "readme.txt"), Of("Read me first.\r\n"));
  auto written = std::chrono::file_clock::to_sys(fs::last_write_time(dir / "out" / "readme.txt"));
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count(),
            1000000000);
  EXPECT_TRUE(fs::is_directory(dir / "out" / "docs"));
  EXPECT_EQ(ReadBytes(dir / "out" / "System" / "helper.dll"),
            Of("helper"));  // System keeps the last element
  ASSERT_EQ(sw::RunExtract(dir / "SETUP.EXE", dir / "de", "1", &out), 0) << out;
  EXPECT_EQ(ReadBytes(dir / "de" / "liesmich.txt"), Of("Zuerst lesen."));
  EXPECT_FALSE(fs::exists(dir / "de" / "readme.txt"));
  EXPECT_EQ(sw::RunExtract(dir / "SETUP.EXE", dir / "x", "2", &out), 2);
  EXPECT_NE(out.find("there is no language number 2"), std::string::npos) << out;
}

TEST(Extract, FindsALanguageByItsName) {
  fs::path dir = Scratch("extract-names");
  SetupBuilder s = TwoLanguages();
  s.languages.push_back({{"cz.txt", "cz"}});
  s.names = {"English", "Deutsch",
             "\xC8"
             "e\x9A"
             "tina"};  // the last in code page 1250
  s.Write(dir / "SETUP.EXE");
  struct Case {
    const char* language;
    const char* file;  // written when the name finds the language; null: refused
  } cases[] = {
      {"Deutsch", "liesmich.txt"},
      {"deutsch", "liesmich.txt"},
      {"ENGLISH", "readme.txt"},
      {"\u010Ce\u0161tina", "cz.txt"},
      {"2", "cz.txt"},
      {"Français", nullptr},
      {"Deutsc", nullptr},
      {"12345678901234567890", nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path to = dir / ("out" + std::to_string(n++));
    std::string out;
    int code = sw::RunExtract(dir / "SETUP.EXE", to, c.language, &out);
    if (c.file) {
      EXPECT_EQ(code, 0) << c.language << ": " << out;
      EXPECT_TRUE(fs::exists(to / c.file)) << c.language;
    } else {
      EXPECT_EQ(code, 2) << c.language;
      EXPECT_FALSE(fs::exists(to)) << c.language;
    }
    if (!c.file) {
      EXPECT_NE(out.find("0 \"English\", 1 \"Deutsch\""), std::string::npos) << out;
    }
  }
}

// Names land in UTF-8, read in their language's code page: a Polish name from 1250, a
// Japanese one from 932 whole (its second byte 0x5C is no separator); a byte 1250 does not
// define reads as its Latin-1 character, a C1 control, and is refused as every control
// character is; --language names are read in that code page too. A
// setup that records no code page is extracted as before: its names' bytes as stored,
// its language names matched in any code page.
TEST(Extract, NamesInUtf8FromTheirCodePage) {
  fs::path dir = Scratch("extract-code-pages");
  SetupBuilder s;
  const std::string russian = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9";  // "Русский" in 1251
  s.languages = {{{"\x9Cwiat\\\xBF\xF3\xB3w.txt", "pl"}, {"a\x81.txt", "odd"}},
                 {{"\x95\x5C.txt", "jp"}},
                 {{"ru.txt", "ru"}},
                 {{"\xBF\xF3\xB3w.txt", "old"}}};
  s.names = {"Polski", "\x93\xFA\x96\x7B\x8C\xEA", russian, russian};
  s.codePages = {1250, 932, 1251};  // the last records none
  s.Write(dir / "SETUP.EXE");
  struct Case {
    const char* language;
    std::vector<std::pair<std::string, std::string>> files;  // name on disk, contents
    int code;
  } cases[] = {
      {"polski", {{"świat/żółw.txt", "pl"}}, 1},
      {"日本語", {{"表.txt", "jp"}}, 0},
      {"Русский", {{"ru.txt", "ru"}}, 0},
      // Only the setup without a code page reads its name in 1252 as well.
      {"Ðóññêèé", {{"\xBF\xF3\xB3w.txt", "old"}}, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path to = dir / ("out" + std::to_string(n++));
    std::string out;
    ASSERT_EQ(sw::RunExtract(dir / "SETUP.EXE", to, c.language, &out), c.code)
        << c.language << ": " << out;
    size_t found = 0;
    for (const auto& e : fs::recursive_directory_iterator(to)) found += e.is_regular_file();
    EXPECT_EQ(found, c.files.size()) << c.language;
    for (const auto& [name, contents] : c.files)
      EXPECT_EQ(ReadBytes(to / name), Of(contents)) << c.language << ": " << name;
  }
}

TEST(Extract, RefusesNamesThatLeaveTheFolderAndLeavesNoPartialFiles) {
  fs::path dir = Scratch("escape");
  SetupBuilder s;
  s.languages = {{{"..\\evil.txt", "x"},
                  {"C:\\evil.txt", "x"},
                  {"\\evil.txt", "x"},
                  {"a\\..\\..\\evil.txt", "x"},
                  {"ok\\.\\good.txt", "good"},
                  {"bad.txt", "bad", BaseInstall, KindLoggedFile, true}}};
  s.Write(dir / "SETUP.EXE");
  std::string out;
  EXPECT_EQ(sw::RunExtract(dir / "SETUP.EXE", dir / "out" / "inner", "", &out), 1);
  EXPECT_NE(out.find("5 refused or failed"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir / "evil.txt"));
  EXPECT_FALSE(fs::exists(dir / "out" / "evil.txt"));
  EXPECT_EQ(ReadBytes(dir / "out" / "inner" / "ok" / "good.txt"), Of("good"));
  // The file with the wrong checksum left nothing behind, not even a partial file.
  for (const auto& e : fs::recursive_directory_iterator(dir / "out"))
    EXPECT_EQ(e.path().filename().string().find("bad"), std::string::npos) << e.path();
}

TEST(Extract, NameRules) {
  std::vector<std::string> parts;
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {{"a.txt", true},  {"sub\\a.txt", true}, {"sub/a.txt", true},      {"..", false},
               {"a\\..", false}, {"C:a.txt", false},   {"\\\\server\\x", false}, {"", false},
               {".\\", false},   {"a..b\\c", true}};
  for (const auto& c : cases) EXPECT_EQ(sw::SafeRelativeName(c.name, &parts), c.safe) << c.name;
}

namespace {

#if SW_MEMORY_MEASURED
constexpr uint32_t kLongList = 100000;
#else
constexpr uint32_t kLongList = 5000;  // the sanitizers look for faults, not for scale
#endif

}  // namespace

// An entry of 300 MiB (in a setup of 2 MB): verified and extracted as it decodes, never
// held in memory as a whole.
TEST(Inspect, ReadsEntriesOfAnySizeInBoundedMemory) {
  fs::path dir = Scratch("large");
  const uint32_t size = 300u << 20;
  WriteBytes(dir / "SETUP.EXE", LargeEntrySetup(64, size, "big.bin"));
  std::string out;
  uint64_t grown = swtest::PeakGrowth([&] {
    EXPECT_EQ(sw::RunInspect(dir / "SETUP.EXE", false, true, &out), 0) << out;
    EXPECT_EQ(sw::RunExtract(dir / "SETUP.EXE", dir / "out", "", &out), 0) << out;
  });
  EXPECT_EQ(fs::file_size(dir / "out" / "big.bin"), size);
  if (swtest::kMemoryMeasured) {
    EXPECT_LT(grown, uint64_t(64) << 20);
  }
  fs::remove_all(dir / "out");
}

// 100,000 patch entries on one base: each base found in constant time and unpacked once,
// the report written as it is made (its text is 64 MB).
TEST(Inspect, VerifiesALongListOfPatchesInLinearTimeAndBoundedMemory) {
  fs::path dir = Scratch("flood");
  uint32_t dataSize;
  Bytes data;
  {
    Bytes list = PatchFloodList(kLongList, &dataSize, &data);
    WriteBytes(dir / "SETUP.EXE",
               HostileSetup(64, {PlainLanguage(), Chunk(ChunkFileList, list)}, data));
  }
  uint64_t printed = 0;
  std::string tail, error;
  int code = -1;
  uint64_t grown = swtest::PeakGrowth([&] {
    code = sw::RunInspect(
        dir / "SETUP.EXE", false, true,
        [&](std::string_view s) {
          printed += s.size();
          tail = std::string(s);
        },
        &error);
  });
  EXPECT_EQ(code, 0) << error;
  EXPECT_EQ(tail, "verify: every file is sound\n");
  EXPECT_GT(printed, uint64_t(kLongList) * 600);
  if (swtest::kMemoryMeasured) {
    EXPECT_LT(grown, uint64_t(64) << 20);
  }
}

// Everything that carries a check is checked: the uninstaller's image against its entry's
// checksum, an entry's stream against its packed size. Bytes after a packed chunk's
// stream are shown as a warning: every loader goes on at the chunk's end.
TEST(Inspect, VerifyChecksEverythingThatCarriesACheck) {
  fs::path dir = Scratch("checks");
  Bytes image = Bytes().raw(Of("MZ the uninstaller's image"));
  Bytes spare = Bytes().zeros(8);
  Bytes whole = image;
  whole.raw(spare);
  struct Case {
    const char* name;
    int flip;           // byte of the uninstaller image to flip, or -1
    bool chunkTail;     // a byte behind the title chunk's packed stream
    bool longerPacked;  // the uninstaller entry's packed size one byte too large
    int code;
    const char* report;  // a line the report holds
  } cases[] = {
      {"sound", -1, false, false, 0, "verify: every file is sound"},
      {"a flipped byte in the uninstaller image", 5, false, false, 1, "failed: checksum"},
      {"a packed chunk with a byte after its stream", -1, true, false, 0,
       "BackgroundTitle flags 0x0001 length 14 (packed, 6 bytes unpacked): warning: its packed "
       "stream ends after 9 bytes, 1 bytes before the chunk's end"},
      {"a packed size beyond the stream", -1, false, true, 1,
       "failed: its packed stream ends after"},
  };
  for (const auto& c : cases) {
    Bytes stored = image;
    if (c.flip >= 0) stored[size_t(c.flip)] ^= 0x20;
    Bytes stream = StoredStream(spare);
    EntrySpec u;
    u.entryFlags = IsUninstaller;
    u.fileSize = uint32_t(whole.size());
    u.checksum = ChecksumUpdate(0, whole.data(), whole.size());
    u.packedSize = uint32_t(stream.size()) + (c.longerPacked ? 1 : 0);
    u.strings[0] = "uninstall.exe";
    Bytes title = Bytes().u32(6).raw(StoredStream(Of(std::string("Title\0", 6))));
    if (c.chunkTail) title.u8(0);
    Bytes data = stream;
    data.u8(0);  // room for the one byte too many
    std::vector<Bytes> chunks = {Chunk(ChunkUninstallerImage, stored),
                                 Chunk(ChunkBackgroundTitle, title, ChunkPacked), PlainLanguage(),
                                 Chunk(ChunkFileList, FileListBytes({FileEntryBytes(u)}))};
    WriteBytes(dir / "SETUP.EXE", HostileSetup(64, chunks, data));
    std::string out;
    int code = sw::RunInspect(dir / "SETUP.EXE", false, true, &out);
    EXPECT_EQ(code, c.code) << c.name << ": " << out;
    EXPECT_NE(out.find(c.report), std::string::npos) << c.name << ": " << out;
    // The last line says whether anything failed.
    EXPECT_TRUE(out.ends_with(c.code ? "\nverify: FAILED\n" : "\nverify: every file is sound\n"))
        << c.name << ": " << out;
  }
}

// The last-write time as the entry gives it, also past 2262 (where 64 bits of nanoseconds
// end); names with control characters are refused (no file gets one) and shown as
// escapes, never sent to the terminal.
TEST(Extract, TimesPast2262AndControlCharactersInNames) {
  fs::path dir = Scratch("times");
  SetupBuilder s;
  const uint64_t year2300 = (10413792000ull + 11644473600ull) * 10000000ull;  // 2300-01-01
  s.languages = {{{"future.txt", "later", BaseInstall, KindLoggedFile, false, year2300},
                  {"..\\\x1b]0;title\x07\x1b[2J.txt", "x"},
                  {"\x9b"
                   "31m\x7f.txt",
                   "y", BaseInstall, KindLoggedFile, true},
                  {"tab\there.txt", "z"},
                  {"line\r\nbreak.txt", "z"}}};
  s.Write(dir / "SETUP.EXE");
  std::string out;
  EXPECT_EQ(sw::RunExtract(dir / "SETUP.EXE", dir / "out", "", &out), 1) << out;
  struct stat st;
  ASSERT_EQ(stat((dir / "out" / "future.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 10413792000);
  size_t controls = 0;
  for (char c : out) controls += (c != '\n' && uint8_t(c) < 0x20) || c == 0x7F;
  EXPECT_EQ(controls, 0u) << sw::QuotedArchiveText(out.c_str());
  EXPECT_NE(out.find("\\x1B]0;title\\x07\\x1B[2J.txt"), std::string::npos) << out;
  EXPECT_NE(out.find("\\x9B31m\\x7F.txt\": refused: the name holds a control character"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("tab\\there.txt\": refused: the name holds a control character"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("1 files written"), std::string::npos) << out;
  std::vector<std::string> written;
  for (const auto& f : fs::recursive_directory_iterator(dir / "out"))
    written.push_back(f.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{"future.txt"});
  ASSERT_EQ(sw::RunInspect(dir / "SETUP.EXE", false, false, &out), 0);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find("\xC2\x9B"), std::string::npos);
}

// A link to a setup finds the data volumes beside the file it names; a pipe or a folder
// in a file's place is named for what it is (and opening the pipe does not hang).
TEST(Inspect, VolumesBesideALinkedSetupAndFilesThatAreNone) {
  fs::path dir = Scratch("linked");
  fs::create_directories(dir / "dist");
  TwoLanguages().Write(dir / "dist" / "SETUP.EXE");
  fs::create_symlink(fs::path("dist") / "SETUP.EXE", dir / "link.exe");
  std::string out;
  EXPECT_EQ(sw::RunInspect(dir / "link.exe", false, true, &out), 0) << out;
  EXPECT_EQ(sw::RunExtract(dir / "link.exe", dir / "out", "", &out), 0) << out;

  fs::remove(dir / "dist" / "SETUP.D02");
  ASSERT_EQ(mkfifo((dir / "dist" / "SETUP.D02").c_str(), 0600), 0);
  EXPECT_EQ(sw::RunInspect(dir / "link.exe", false, true, &out), 1);
  EXPECT_NE(out.find("SETUP.D02: is not a regular file"), std::string::npos) << out;
  ASSERT_EQ(mkfifo((dir / "pipe.exe").c_str(), 0600), 0);
  EXPECT_EQ(sw::RunInspect(dir / "pipe.exe", false, false, &out), 2);
  EXPECT_NE(out.find("pipe.exe: is not a regular file"), std::string::npos) << out;
  EXPECT_EQ(sw::RunInspect(dir / "dist", false, false, &out), 2);
  EXPECT_NE(out.find("dist: is a folder, not a file"), std::string::npos) << out;
}
