// The install-folder value and the INI, registry and file-edit lists, on the real
// registry and real files.
#include <gtest/gtest.h>

#include "archive/language.h"
#include "base/run_state.h"
#include "system/entries.h"
#include "system_fixture.h"
#include "w32test.h"

namespace {

const char* const TestKey = "Software\\SetwrightTest\\Entries";

// The run buffers are allocated once for the suite, because SetUp already writes into
// Wide.installFolder. list_ is a member so that the block handed to FileListOf lives as long as
// the test that uses CurrentFiles.
class Entries : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(AllocateRunBuffers()); }
  void SetUp() override {
    folder_ = w32test::ScratchFolder("entries");
    // Tests overwrite this folder without restoring it; the next SetUp puts it back.
    lstrcpyA(Wide.installFolder, "C:\\Apps\\Tool");
    list_ = MakeFileList({EntrySpec{"setup.ini"}});
    CurrentFiles = FileListOf(list_.data());
  }
  std::string folder_, list_;
};

// The default "<absent>" tells a missing key from one whose value is empty, which comes back as
// "".
std::string Ini(const std::string& file, const char* section, const char* key) {
  char value[256];
  GetPrivateProfileStringA(section, key, "<absent>", value, sizeof value, file.c_str());
  return value;
}

TEST_F(Entries, FolderValueGoesToRegistryWithItsNulAndToIni) {
  std::string ini = folder_ + "folder.ini";
  std::string block(LanguageBlockSize, '\0');
  Language language{};
  language.flags = StoreFolderInRegistry | StoreFolderInIni;
  // Root number 1 is looked up under HKEY_CURRENT_USER below.
  language.folderRootKey = 1;
  language.folderKeyPath = TestKey;
  language.folderValueName = "InstallDir";
  language.folderIniFile = ini.c_str();
  language.folderIniSection = "Setup";
  language.folderIniKey = "Folder";
  WriteFolderValue(&language);
  StoredValue v = ReadValue(HKEY_CURRENT_USER, TestKey, "InstallDir");
  EXPECT_EQ(v.type, DWORD(REG_SZ));
  EXPECT_EQ(v.data, "C:\\Apps\\Tool");
  EXPECT_EQ(Ini(ini, "Setup", "Folder"), "C:\\Apps\\Tool");

  // Without the flags nothing is stored.
  lstrcpyA(Wide.installFolder, "D:\\Other");
  // The folder was changed first so that a stray write would show: both places would then read
  // D:\Other instead of the earlier path.
  language.flags = 0;
  WriteFolderValue(&language);
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, TestKey, "InstallDir").data, "C:\\Apps\\Tool");
  EXPECT_EQ(Ini(ini, "Setup", "Folder"), "C:\\Apps\\Tool");
}

TEST_F(Entries, IniRecordsHonourOnlyIfAbsentAndExpandMacros) {
  std::string ini = folder_ + "app.ini";
  // Two existing values tell presence from emptiness: "0" counts as present and survives
  // OnlyIfAbsent, while an empty value counts as absent and gets filled.
  WritePrivateProfileStringA("S", "Zero", "0", ini.c_str());
  WritePrivateProfileStringA("S", "Empty", "", ini.c_str());
  // The installed entry "setup.ini" resolves to its destination below InstallFolder.
  lstrcpyA(Wide.installFolder, folder_.c_str());
  std::string list = MakeRecordList({
      IniRecord(OnlyIfAbsent, ini, "S", "Zero", "replaced"),
      IniRecord(OnlyIfAbsent, ini, "S", "Empty", "filled"),
      IniRecord(OnlyIfAbsent, ini, "S", "New", "#InstallDir#\\tool.exe"),
      IniRecord(0, ini, "S", "Forced", "yes"),
      IniRecord(0, "SETUP.INI", "Installed", "Key", "value"),
  });
  WriteIniEntries(list.data(), uint32_t(list.size()));
  EXPECT_EQ(Ini(ini, "S", "Zero"), "0");
  EXPECT_EQ(Ini(ini, "S", "Empty"), "filled");
  // InstallFolder ends in a backslash here, and the record adds another after #InstallDir#. The
  // expected text has a single one, so the macro must expand without the trailing backslash.
  std::string folder = folder_.substr(0, folder_.size() - 1);
  EXPECT_EQ(Ini(ini, "S", "New"), folder + "\\tool.exe");
  EXPECT_EQ(Ini(ini, "S", "Forced"), "yes");
  EXPECT_EQ(Ini(folder_ + "setup.ini", "Installed", "Key"), "value");
}

TEST_F(Entries, RegistryRecordsAreTextWithoutNul) {
  std::string key = std::string(TestKey) + "\\Values";
  // The explicit lengths keep the NULs: "Zero" is stored as two bytes, '0' and NUL, and "Empty" as
  // a lone NUL. "Empty" therefore has a nonzero size but no text, and must still be treated as
  // absent.
  SetValue(HKEY_CURRENT_USER, key.c_str(), "Zero", REG_SZ, std::string("0", 2));
  SetValue(HKEY_CURRENT_USER, key.c_str(), "Empty", REG_SZ, std::string("\0", 1));
  // A long value that isn't text must also count as present; its size of 3000 is checked
  // afterwards to show that "short" did not replace it.
  SetValue(HKEY_CURRENT_USER, key.c_str(), "Long", REG_BINARY, std::string(3000, 'L'));
  std::string list = MakeRecordList({
      RegistryRecord(1, OnlyIfAbsent, key, "Zero", "replaced"),
      RegistryRecord(1, OnlyIfAbsent, key, "Empty", "filled"),
      RegistryRecord(1, OnlyIfAbsent, key, "Long", "short"),
      RegistryRecord(1, OnlyIfAbsent, key, "Missing", "new"),
      RegistryRecord(1, 0, key, "Path", "#InstallDir#\\tool.exe"),
      RegistryRecord(1, 0, key, "", "default"),
      RegistryRecord(5, 0, key, "OutsideTable", "x"),
      RegistryRecord(16, 0, key, "High", "current user"),
  });
  WriteRegistryEntries(list.data(), uint32_t(list.size()));
  HKEY hkcu = HKEY_CURRENT_USER;
  EXPECT_EQ(ReadValue(hkcu, key.c_str(), "Zero").data, "0");
  EXPECT_EQ(ReadValue(hkcu, key.c_str(), "Empty").data, "filled");
  EXPECT_EQ(ReadValue(hkcu, key.c_str(), "Long").data.size(), 3000u);
  EXPECT_EQ(ReadValue(hkcu, key.c_str(), "Missing").data, "new");
  StoredValue path = ReadValue(hkcu, key.c_str(), "Path");
  EXPECT_EQ(path.type, DWORD(REG_SZ));
  EXPECT_EQ(path.data, "C:\\Apps\\Tool\\tool.exe");
  // An empty name addresses the key's default value.
  EXPECT_EQ(ReadValue(hkcu, key.c_str(), "").data, "default");
  // ReadValue gives REG_NONE for a value that isn't there, so root 5 must leave nothing under the
  // current user, whereas root 16 lands there just as root 1 does.
  EXPECT_EQ(ReadValue(hkcu, key.c_str(), "OutsideTable").type, DWORD(REG_NONE));
  EXPECT_EQ(ReadValue(hkcu, key.c_str(), "High").data, "current user");
}

TEST_F(Entries, DamagedListStopsWithoutReadingPastIt) {
  std::string key = std::string(TestKey) + "\\Damaged";
  std::string list = MakeRecordList(
      {RegistryRecord(1, 0, key, "First", "1"), RegistryRecord(1, 0, key, "Cut", "2")});
  list.resize(list.size() - 1);  // the last record's value loses its NUL
  WriteRegistryEntries(list.data(), uint32_t(list.size()));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, key.c_str(), "First").data, "1");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, key.c_str(), "Cut").type, DWORD(REG_NONE));
}

TEST_F(Entries, FileEditsAtOffsetsAndAfterPatterns) {
  std::string body(40000, '.');
  body.replace(16380, 10, "STRADDLE=>");
  body.replace(30000, 4, "KEY=");
  body.replace(35000, 4, "KEY=");
  body.replace(32766, 8, "EDGE1234");
  body.replace(39997, 3, "END");
  struct Case {
    const char* what;
    int32_t offset;
    std::string text, pattern;
    size_t at;  // where the text lands; npos: nothing written
  } cases[] = {
      {"offset 0", 0, "HEAD", "", 0},
      {"offset in the middle", 20000, "MID", "", 20000},
      {"offset past the end extends the file", 40002, "TAIL", "", 40002},
      {"pattern straddling the first two pieces", -1, "found", "STRADDLE=>", 16390},
      {"only the first of two occurrences", -1, "v1", "KEY=", 30004},
      {"pattern across the first window's end", -1, "e", "EDGE1234", 32774},
      {"pattern ending at the file's end", -1, "+more", body.substr(35000), 40000},
      {"pattern absent", -1, "never", "ABSENT", std::string::npos},
      {"other negative offsets name no place", -2, "never", "", std::string::npos},
      {"empty text", 0, "", "", std::string::npos},
  };
  for (const Case& c : cases) {
    std::string file = folder_ + "edit.dat";
    ASSERT_TRUE(w32test::WriteFileBytes(file, body.data(), body.size()));
    std::string list = MakeRecordList({EditRecord(c.offset, file, c.text, c.pattern)});
    ApplyFileEdits(list.data(), uint32_t(list.size()));
    std::string expected = body;
    if (c.at != std::string::npos) {
      if (expected.size() < c.at + c.text.size()) expected.resize(c.at + c.text.size(), '\0');
      expected.replace(c.at, c.text.size(), c.text);
    }
    std::string after;
    w32test::ReadFileBytes(file, &after);
    EXPECT_TRUE(after == expected) << c.what;
  }
  // A missing file is passed over, and the next record still runs.
  std::string file = folder_ + "small.txt";
  w32test::WriteFileBytes(file, "abc", 3);
  std::string list = MakeRecordList(
      {EditRecord(0, folder_ + "missing.txt", "x", ""), EditRecord(1, file, "Z", "")});
  ApplyFileEdits(list.data(), uint32_t(list.size()));
  std::string after;
  w32test::ReadFileBytes(file, &after);
  EXPECT_EQ(after, "aZc");
}

// File references name an installed entry by its target name: 20,000 edits against a
// list of 100,000 entries resolve in one pass over the list, not one walk of it each;
// the first of two entries with the same name (in any case of its letters) is taken.
TEST_F(Entries, ManyFileReferencesAgainstALongListResolveInOnePass) {
  const int count = 100000;
  std::vector<EntrySpec> specs;
  for (int i = 0; i < count; ++i) specs.emplace_back("f" + std::to_string(i) + ".txt");
  // The same name twice: first a file beside the setup program, then one installed.
  specs[60000].target = "Twice.txt";
  specs[60000].kind = KindSourceFile;
  specs[70000].target = "TWICE.TXT";
  lstrcpyA(Wide.installFolder, folder_.c_str());
  std::string program = Wide.programPath;
  ASSERT_TRUE(CreateDirectoryA((folder_ + "source").c_str(), nullptr));
  lstrcpyA(Wide.programPath, (folder_ + "source\\setup.exe").c_str());
  std::string list = MakeFileList(specs);
  CurrentFiles = FileListOf(&list[0]);
  for (const char* name : {"f50000.txt", "source\\Twice.txt", "TWICE.TXT", "direct.txt"})
    ASSERT_TRUE(w32test::WriteFileBytes(folder_ + name, "abc", 3));
  // Most edits name the last entry, whose file is not there: they are passed over.
  std::vector<std::string> records(20000, EditRecord(0, "F99999.TXT", "x", ""));
  records.push_back(EditRecord(0, "F50000.txt", "1", ""));
  records.push_back(EditRecord(1, "Twice.txt", "2", ""));
  records.push_back(EditRecord(2, "#InstallDir#\\direct.txt", "3", ""));
  std::string edits = MakeRecordList(records);
  DWORD start = GetTickCount();
  ApplyFileEdits(edits.data(), uint32_t(edits.size()));
  DWORD elapsed = GetTickCount() - start;
  EXPECT_LT(elapsed, 8000u) << "ms for " << records.size() << " edits";
  std::string after;
  lstrcpyA(Wide.programPath, program.c_str());
  for (auto [name, contents] : {std::pair<const char*, const char*>{"f50000.txt", "1bc"},
                                {"source\\Twice.txt", "a2c"},
                                {"TWICE.TXT", "abc"},
                                {"direct.txt", "ab3"}}) {
    w32test::ReadFileBytes(folder_ + name, &after);
    EXPECT_EQ(after, contents) << name;
  }
}

}  // namespace
