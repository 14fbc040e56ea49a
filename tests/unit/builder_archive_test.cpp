// Built setup programs read back with the archive reader: chunks in the order as built,
// every entry's contents intact in every language, data volumes, and no output at all
// when a build fails.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "builder/archive_reader.h"
#include "builder/bytes.h"
#include "builder/catalogue.h"
#include "builder/codepage.h"
#include "builder_fixture.h"
#include "core/archive/records.h"
#include "core/codec/checksum.h"
#include "core/codec/inflate.h"
#include "core/ui/pages.h"
#include "core/uninstall/texts.h"

namespace {

using swtest::ReadBytes;
using swtest::Scratch;

std::vector<uint16_t> ChunkIds(const std::vector<uint8_t>& file, uint32_t start) {
  std::vector<uint16_t> ids;
  for (size_t p = start; p + 8 <= file.size();) {
    uint16_t id = uint16_t(file[p] | file[p + 1] << 8);
    uint32_t len = sw::ReadU32(file, p + 4);
    ids.push_back(id);
    if (id == ChunkDataBlock) break;
    p += 8 + len;
  }
  return ids;
}

std::string Random(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(g());
  return s;
}

struct Opened {
  sw::SetupFile file;
  std::string error;
  bool ok;
  explicit Opened(const std::filesystem::path& p) { ok = file.Open(p, &error); }
};

std::string EntryText(const FileEntry* e, int n) { return GetEntryString(e, n); }

// The entry's installed contents: its packed stream read across the volumes, decoded,
// using up exactly its packed size, and matching its checksum.
std::string Contents(sw::SetupFile& f, const FileEntry* e) {
  std::vector<uint8_t> packed;
  std::string why;
  EXPECT_TRUE(f.ReadData(e->dataOffset, uint32_t(e->packedSize), &packed, &why)) << why;
  std::vector<uint8_t> out(e->fileSize + 1);
  size_t used = 0;
  EXPECT_TRUE(UnpackBuffer(packed.data(), packed.size(), out.data(), uint32_t(e->fileSize), &used));
  EXPECT_EQ(used, uint32_t(e->packedSize));
  out.resize(e->fileSize);
  EXPECT_EQ(ChecksumUpdate(0, out.data(), out.size()), uint32_t(e->checksum));
  return std::string(out.begin(), out.end());
}

TEST(BuilderArchive, RoundTripInEveryLanguage) {
  Scratch s;
  s.Write("a.txt", "alpha\n");
  s.Write("empty.dat", "");
  s.Write("big.bin", Random(200000, 1));
  s.Write("panel.bmp", [] {
    sw::ByteWriter b;  // a 2 x 2, 24-bit picture
    b.Raw(std::string("BM"));
    b.U32(70);
    b.U32(0);
    b.U32(54);
    b.U32(40);
    b.U32(2);
    b.U32(2);
    b.U16(1);
    b.U16(24);
    b.Zeros(24);
    b.Zeros(16);
    return std::string(b.Data().begin(), b.Data().end());
  }());
  sw::BuildSummary sum;
  std::string err = s.Build(R"(
[setup]
name = "Tool"
web_address = "https://example.org/tool"
panel_bitmap = "panel.bmp"
remove_previous = true
progress_batching = false
shortcuts = "current-user"

[[language]]
name = "English"
folder = "#Program Files#\\Tool"
folder_registry = { root = "HKCU", key = "Software\\Tool", value = "Dir" }
texts."6.0" = "Tool Setup!"
texts."1.0" = "Notes"

[[language]]
name = "Français"
catalogue = "fr"
uninstall_name = ""
information = "Ligne 1\nLigne 2"

[[file]]
source = "a.txt"
target = "doc/a.txt"
role = "readme"
file_times = true
start_menu = { group = "Tool\\Docs", name = "Read me", arguments = "/x", icon = 2 }
desktop = { name = "Tool" }

[[file]]
source = "empty.dat"
languages = "Français"

[[file]]
source = "big.bin"

[[file]]
kind = "folder"
target = "logs"
languages = ["English"]

[[registry]]
key = "Software\\Tool"
name = "Version"
value = "1"
languages = ["English"]
)",
                            &sum);
  ASSERT_EQ(err, "");
  std::filesystem::path exe = s.Path("project.exe");
  auto bytes = ReadBytes(exe);
  Opened o(exe);
  ASSERT_TRUE(o.ok) << o.error;
  ASSERT_EQ(o.file.status(), ArchiveOk) << ArchiveStatusText(o.file.status());
  const LoadedArchive& a = o.file.archive();
  EXPECT_TRUE(a.complete);
  EXPECT_EQ(o.file.stubSize(), 3000u);
  EXPECT_EQ(a.setupFlags, uint32_t(SetupRemovePrevious));
  EXPECT_EQ(a.pacing.budgetMs, 0) << "progress_batching = false: one file per tick, as before";
  EXPECT_EQ(a.platform, 0u) << "shortcuts = \"current-user\": no Platform chunk, as before";
  EXPECT_EQ(a.languageCount, 2);
  EXPECT_FALSE(a.singlePageSelection);
  // The web address in the program image.
  int64_t marker = sw::FindStubMarker(bytes);
  ASSERT_GE(marker, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + marker + 10),
               "https://example.org/tool");

  // Chunk order as built: each language's code page in a chunk of its own behind its
  // block, whose field the setup program does not read left 0.
  std::vector<uint16_t> want = {ChunkDialogTable,       ChunkSetupFlags,    ChunkPanelBitmap,
                                ChunkUninstallerImage,  ChunkLanguageBlock, ChunkLanguageCodePage,
                                ChunkRegistryEntryList, ChunkFileList,      ChunkRemovalRules,
                                ChunkReplaces,          ChunkRegistration,  ChunkLanguageBlock,
                                ChunkLanguageCodePage,  ChunkFileList,      ChunkRemovalRules,
                                ChunkRegistration,      ChunkDataBlock};
  EXPECT_EQ(ChunkIds(bytes, 3000), want);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(o.file.CodePage(i), 1252u) << i;
    EXPECT_EQ(a.languages[i].record.block->reserved, 0) << i;
  }
  // Removal: the folder's registry value and the one registry entry by default (the value,
  // then its emptied key); nothing for INI. The English language replaces the installation
  // of its own name (a reinstall), the French one, registered under none, nothing; the
  // registration's web address.
  for (int li = 0; li < 2; ++li) {
    const ArchiveLanguage& l = a.languages[li];
    EXPECT_EQ(RemovalRule(l.removalRules.data, l.removalRules.size, RulesFolderRegistry, 0),
              li == 0 ? RemoveValueAndEmpty : 0);
    EXPECT_EQ(RemovalRule(l.removalRules.data, l.removalRules.size, RulesFolderIni, 0), 0);
    EXPECT_EQ(RemovalRule(l.removalRules.data, l.removalRules.size, RulesRegistry, 0),
              li == 0 ? RemoveValueAndEmpty : 0);
    const uint8_t* names = static_cast<const uint8_t*>(l.replaces.data);
    EXPECT_STREQ(ListText(names, names + l.replaces.size, 0), li == 0 ? "Tool" : "");
    EXPECT_STREQ(ListText(names, names + l.replaces.size, 1), "");
    const uint8_t* reg = static_cast<const uint8_t*>(l.registration.data);
    ASSERT_GT(l.registration.size, uint32_t(RegistrationFixedSize));
    EXPECT_EQ(reg[4], RegistrationNoModify | RegistrationNoRepair);
    EXPECT_GT(ReadU32(reg), 190u);  // kilobytes: big.bin alone is 196
    EXPECT_STREQ(
        ListText(reg + RegistrationFixedSize, reg + l.registration.size, RegistrationAddress),
        "https://example.org/tool");
  }

  // Texts, converted and with the product name.
  EXPECT_STREQ(LanguageText(&a.languages[0].record, 6, 0), "Tool Setup!");
  EXPECT_STREQ(LanguageText(&a.languages[1].record, 6, 0), "Installation de Tool");
  EXPECT_EQ(std::string(LanguageText(&a.languages[1].record, 0, 5 - 2)),
            sw::ToCodePage(sw::BuiltInCatalogue("fr")->lists[0][3], 1252).text);
  // The information page: skipped without information (a new title alone does not show
  // it); with it, the text goes to the page's read-only edit field with CR LF line ends.
  EXPECT_STREQ(LanguageText(&a.languages[0].record, 1, 1), "");
  EXPECT_STREQ(LanguageText(&a.languages[0].record, 1, 0), "Notes");
  EXPECT_STRNE(LanguageText(&a.languages[1].record, 1, 1), "");
  EXPECT_STREQ(LanguageText(&a.languages[1].record, 1, 2), "Ligne 1\r\nLigne 2");
  EXPECT_STREQ(a.languages[0].record.languageName, "English");
  EXPECT_STREQ(a.languages[1].record.languageName,
               "Fran\xE7"
               "ais");
  EXPECT_STREQ(a.languages[0].record.defaultFolder, "#Program Files#\\Tool");
  EXPECT_STREQ(a.languages[0].record.folderKeyPath, "Software\\Tool");
  EXPECT_EQ(a.languages[0].record.folderRootKey, 1u);
  EXPECT_EQ(a.languages[0].record.flags, FolderEditable | StoreFolderInRegistry);
  EXPECT_STREQ(a.languages[0].record.uninstallName, "Tool");
  EXPECT_EQ(a.languages[1].record.uninstallName, nullptr);

  // File lists: the uninstaller first, then the language's own entries in order; a
  // folder's target ends with the "\\" that makes the setup create the folder itself.
  const std::vector<std::vector<std::string>> targets = {
      {"uninstall.exe", "doc\\a.txt", "big.bin", "logs\\"},
      {"uninstall.exe", "doc\\a.txt", "empty.dat", "big.bin"}};
  const std::map<std::string, std::string> contents = {
      {"doc\\a.txt", "alpha\n"}, {"empty.dat", ""}, {"big.bin", Random(200000, 1)}};
  for (int li = 0; li < 2; ++li) {
    FileListView list = LanguageFiles(&a, li);
    ASSERT_EQ(list.count, targets[size_t(li)].size());
    const FileEntry* e = list.first;
    for (uint32_t i = 0; i < list.count; ++i, e = NextEntry(e)) {
      std::string t = EntryText(e, StringTargetName);
      EXPECT_EQ(t, targets[size_t(li)][i]);
      if (i == 0) {
        EXPECT_EQ(int(e->entryFlags & IsUninstaller), int(IsUninstaller));
      }
      if (e->entryKind == KindFolder) {
        EXPECT_EQ(uint32_t(e->packedSize), 0u);
        continue;
      }
      EXPECT_GT(uint32_t(e->packedSize), 0u) << t;  // even an empty file has a stream
      if (e->entryFlags & IsUninstaller) {
        // Its data: the uninstall log's first chunks (the install folder as the levels
        // above the uninstaller, the uninstaller's texts in the language and their code
        // page), then the 8 bytes the log's first header takes over.
        std::vector<uint8_t> packed;
        std::string why;
        ASSERT_TRUE(o.file.ReadData(e->dataOffset, uint32_t(e->packedSize), &packed, &why)) << why;
        uint32_t n = uint32_t(e->fileSize) - 700;
        std::vector<uint8_t> data(n, 1);
        size_t used = 0;
        EXPECT_TRUE(UnpackBuffer(packed.data(), packed.size(), data.data(), n, &used));
        EXPECT_EQ(std::vector<uint8_t>(data.end() - 8, data.end()), std::vector<uint8_t>(8, 0));
        std::vector<uint8_t> places = {0x54, 0x12, 0, 0, 3, 0, 0, 0, 1, 0, '.'};
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 11), places);
        const std::string first =
            li == 0 ? "Uninstall"
                    : sw::ToCodePage(sw::BuiltInCatalogue("fr")->uninstall[0], 1252).text;
        const char* texts = reinterpret_cast<char*>(data.data()) + 11 + 10;
        EXPECT_EQ(std::string(texts), first);
        EXPECT_EQ(ReadU16(data.data() + 11 + 8), UninstallTextSlotCount + 1);
        for (unsigned k = 0; k < UninstallTextSlotCount; ++k) texts += std::strlen(texts) + 1;
        EXPECT_EQ(std::string(texts), "1252");
        EXPECT_EQ(texts + 5, reinterpret_cast<char*>(data.data()) + data.size() - 8);
        continue;
      }
      EXPECT_EQ(Contents(o.file, e), contents.at(t)) << t;
      if (t == "doc\\a.txt") {
        EXPECT_EQ(int(e->launchRole), int(RoleReadme));
        EXPECT_EQ(int(e->iconIndex), 2);
        EXPECT_EQ(EntryText(e, StringGroupName), "Tool\\Docs");
        EXPECT_EQ(EntryText(e, StringGroupShortcutName), "Read me");
        EXPECT_EQ(EntryText(e, StringGroupShortcutArgs), "/x");
        EXPECT_EQ(EntryText(e, StringDesktopShortcutName), "Tool");
        ASSERT_NE(EntryFileTimes(e), nullptr);
        EXPECT_NE(uint32_t(EntryFileTimes(e)->lastWrite.high), 0u);
      }
    }
  }
  // The one copy of a.txt and big.bin serves both languages.
  EXPECT_EQ(sum.files, 3u);
}

TEST(BuilderArchive, BackgroundTitleStyleAndSinglePage) {
  Scratch s;
  sw::ByteWriter bmp;  // 1 x 1, 24-bit
  bmp.Raw(std::string("BM"));
  bmp.U32(58);
  bmp.U32(0);
  bmp.U32(54);
  bmp.U32(40);
  bmp.U32(1);
  bmp.U32(1);
  bmp.U16(1);
  bmp.U16(24);
  bmp.Zeros(24 + 4);
  s.Write("tile.bmp", std::string(bmp.Data().begin(), bmp.Data().end()));
  ASSERT_EQ(s.Build(R"(
[setup]
name = "Tool"
single_page = "folder"
[background]
bitmap = "tile.bmp"
title = "Tool\nZwei"
title_font = "Arial"
title_size = 30
title_bold = false
title_colour = "#112233"
title_shadow = "#445566"
[[language]]
name = "Deutsch"
catalogue = "de"
)"),
            "");
  auto bytes = ReadBytes(s.Path("project.exe"));
  std::vector<uint16_t> want = {ChunkDialogTable,
                                ChunkSetupFlags,
                                ChunkPlatform,
                                ChunkProgressPacing,
                                ChunkSinglePageSelection,
                                ChunkPanelBitmap,  // the builder's own
                                ChunkBackgroundBitmap,
                                ChunkBackgroundTitle,
                                ChunkTitleStyle,
                                ChunkUninstallerImage,
                                ChunkLanguageBlock,
                                ChunkLanguageCodePage,
                                ChunkFileList,
                                ChunkRemovalRules,
                                ChunkReplaces,
                                ChunkRegistration,
                                ChunkDataBlock};
  EXPECT_EQ(ChunkIds(bytes, 3000), want);
  Opened o(s.Path("project.exe"));
  ASSERT_TRUE(o.ok) << o.error;
  const LoadedArchive& a = o.file.archive();
  EXPECT_EQ(a.setupFlags, uint32_t(SetupBackgroundMode));
  // The machine's scope puts the shortcuts into the all-users folders by default.
  EXPECT_EQ(a.platform, uint32_t(PlatformAllUsersShortcuts));
  // Batched progress steps by default.
  EXPECT_EQ(a.pacing.budgetMs, 50);
  EXPECT_EQ(a.pacing.delayMs, 10);
  EXPECT_TRUE(a.singlePageSelection);
  EXPECT_EQ(a.startPage, PageStoredNumbers[PageFolder]);
  EXPECT_EQ(a.defaultLanguage, 0);
  ASSERT_EQ(a.backgroundTitle.size, 10u);
  EXPECT_STREQ(static_cast<const char*>(a.backgroundTitle.data), "Tool\nZwei");
  ASSERT_EQ(a.titleStyle.size, 68u);
  const uint8_t* st = static_cast<const uint8_t*>(a.titleStyle.data);
  std::vector<uint8_t> style(st, st + 68);
  EXPECT_EQ(sw::ReadU32(style, 0), 0x00665544u);   // shadow as COLORREF (0x00BBGGRR)
  EXPECT_EQ(sw::ReadU32(style, 4), 0x00332211u);   // text
  EXPECT_EQ(int32_t(sw::ReadU32(style, 8)), -30);  // lfHeight: 30 pixels
  EXPECT_EQ(sw::ReadU32(style, 8 + 16), 400u);     // lfWeight
  EXPECT_STREQ(reinterpret_cast<const char*>(st + 8 + 28), "Arial");
  EXPECT_EQ(a.backgroundBitmap.size, 58u);
}

TEST(BuilderArchive, DataSpreadsOverVolumes) {
  Scratch s;
  const std::string names[3] = {"f0.bin", "f1.bin", "f2.bin"};
  for (int i = 0; i < 3; ++i) s.Write(names[i], Random(90000, unsigned(10 + i)));
  std::string project =
      "[setup]\nname = \"Tool\"\nvolume_size = \"64KB\"\ncompression = 0\n"
      "[[language]]\nname = \"English\"\n";
  for (const auto& n : names) project += "[[file]]\nsource = \"" + n + "\"\n";
  sw::BuildSummary sum;
  ASSERT_EQ(s.Build(project, &sum), "");
  ASSERT_GE(sum.outputs.size(), 5u);
  for (const auto& out : sum.outputs) {
    EXPECT_LE(std::filesystem::file_size(out.path), 65536u) << out.path;
    EXPECT_EQ(std::filesystem::file_size(out.path), out.size);
  }
  EXPECT_EQ(sum.outputs[1].path.filename(), "project.D01");
  Opened o(s.Path("project.exe"));
  ASSERT_TRUE(o.ok) << o.error;
  ASSERT_EQ(o.file.status(), ArchiveOk);
  EXPECT_TRUE(o.file.archive().complete);
  FileListView list = LanguageFiles(&o.file.archive(), 0);
  const FileEntry* e = NextEntry(list.first);
  for (int i = 0; i < 3; ++i, e = NextEntry(e)) {
    EXPECT_EQ(Contents(o.file, e), Random(90000, unsigned(10 + i))) << i;
  }

  // A program file too large to hold any data still marks its data block as present.
  s.Write("kit/uninstall.exe", Random(70000, 3));
  ASSERT_EQ(s.Build(project, &sum), "");
  Opened o2(s.Path("project.exe"));
  ASSERT_TRUE(o2.ok) << o2.error;
  EXPECT_EQ(o2.file.status(), ArchiveOk);
  EXPECT_EQ(o2.file.archive().dataLength, 0u);
  EXPECT_TRUE(o2.file.archive().hasDataBlock);
  EXPECT_TRUE(o2.file.archive().complete);
}

// A language takes a built-in catalogue by its language's name and, without a code_page,
// that catalogue's code page; or a catalogue file of the project; its own texts may name
// the texts they replace.
// "{name}" stands for the product name in the project's own texts as in a catalogue's;
// where the setup formats the text, the name's "%" is doubled so that it shows as it is.
TEST(BuilderArchive, TheProductNameInTheProjectsOwnTexts) {
  Scratch s;
  ASSERT_EQ(s.Build("[setup]\nname = \"100% Tool\"\n[[language]]\nname = \"English\"\n"
                    "texts = { SetupCaption = \"{name} Setup\", WelcomeLine1 = \"Hello {name}\", "
                    "ReadyFolder = \"{name} goes into %s.\" }\n"),
            "");
  Opened o(s.Path("project.exe"));
  ASSERT_TRUE(o.ok) << o.error;
  const Language* l = &o.file.archive().languages[0].record;
  const struct {
    TextId id;
    const char* text;
  } cases[] = {
      {TextSetupCaption, "100% Tool Setup"},
      {TextWelcomeLine1, "Hello 100% Tool"},
      {TextReadyFolder, "100%% Tool goes into %s."},
      {TextFinishLine1, "100% Tool has been installed on your computer."},  // the catalogue's
  };
  for (const auto& c : cases) EXPECT_STREQ(LanguageText(l, c.id.list, c.id.index), c.text);
}

TEST(BuilderArchive, LanguagesTakeTheirCatalogueByNameOrFromAFile) {
  Scratch s;
  sw::Catalogue hu = *sw::BuiltInCatalogue("en");
  hu.name = "Magyar";
  hu.code_page = 1250;
  hu[TextButtonNext] = "&Tov\u00E1bb >";
  hu[TextLanguageTitle] = "Nyelv \u0151";  // a letter of code page 1250 only
  hu.comments.clear();
  s.Write("texts/hu.toml", sw::WriteCatalogue(hu));
  sw::BuildSummary sum;
  std::string err = s.Build(R"([setup]
name = "Tool"
[[language]]
name = "Polski"
catalogue = "polish"
texts = { ButtonCancel = "Przerwij" }
[[language]]
name = "Magyar"
catalogue = "texts/hu.toml"
)",
                            &sum);
  ASSERT_EQ(err, "");
  ASSERT_EQ(sum.languages.size(), 2u);
  EXPECT_EQ(sum.languages[0].code_page, 1250u);
  EXPECT_EQ(sum.languages[1].code_page, 1250u);
  Opened o(s.Path("project.exe"));
  ASSERT_TRUE(o.ok) << o.error;
  const LoadedArchive& a = o.file.archive();
  EXPECT_STREQ(LanguageText(&a.languages[0].record, 9, 0),
               "J\xEA"
               "zyk");
  EXPECT_STREQ(LanguageText(&a.languages[0].record, 6, 0), "Instalacja programu Tool");
  EXPECT_STREQ(LanguageText(&a.languages[0].record, 7, 2), "Przerwij");
  EXPECT_STREQ(LanguageText(&a.languages[1].record, 7, 1),
               "&Tov\xE1"
               "bb >");
  EXPECT_STREQ(LanguageText(&a.languages[1].record, 9, 0), "Nyelv \xF5");

  const std::pair<std::string, std::string> faults[] = {
      {"catalogue = \"Klingon\"",
       "project.toml:5:13: there is no built-in catalogue 'Klingon' (there are cs, da"},
      {"catalogue = \"pl\"\ncode_page = 1252",
       "project.toml:6:13: the catalogue 'pl' is written for code page 1250: its text WelcomeLine3 "
       "has character"},
      {"catalogue = \"texts/none.toml\"",
       "project.toml:5:13: the file 'texts/none.toml' does not exist"},
      {"catalogue = \"texts/bad.toml\"", "bad.toml:1:10: unknown key 'colour'"},
  };
  s.Write("texts/bad.toml", "colour = 1\n");
  for (const auto& [key, message] : faults) {
    err = s.Build("[setup]\nname = \"Tool\"\n[[language]]\nname = \"L\"\n" + key + "\n");
    EXPECT_NE(err.find(message), std::string::npos) << key << "\n  got: " << err;
  }
}

TEST(BuilderArchive, FailedBuildLeavesNothing) {
  Scratch s;
  s.Write("a.bin", Random(5000, 4));
  const std::string good =
      "[setup]\nname = \"Tool\"\nvolume_size = \"64KB\"\n[[language]]\nname = \"English\"\n"
      "[[file]]\nsource = \"a.bin\"\n";
  ASSERT_EQ(s.Build(good), "");
  auto before = ReadBytes(s.Path("project.exe"));
  // Fails late: after the data was packed, on a text the code page lacks.
  std::string err = s.Build(good + "[[file]]\nkind = \"folder\"\ntarget = \"\u0416\"\n");
  EXPECT_NE(err.find("U+0416"), std::string::npos) << err;
  EXPECT_EQ(ReadBytes(s.Path("project.exe")), before);
  for (const auto& f : std::filesystem::directory_iterator(s.Dir()))
    EXPECT_EQ(f.path().string().find(".part"), std::string::npos) << f.path();
}

}  // namespace
