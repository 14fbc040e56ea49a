// Shared-file counts, fonts, self-registration and opening documents, on the real
// registry, shell and files.
#include <gtest/gtest.h>

#include "archive/language.h"
#include "base/run_state.h"
#include "system/integration.h"
#include "system_fixture.h"
#include "tests/unit/font_fixture.h"
#include "w32test.h"

namespace {

const char* const SharedKey = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char* const FontsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
const char* const NtFontsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

class Integration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(AllocateRunBuffers());
    OleInitialize(nullptr);
  }
  void Use(const std::vector<EntrySpec>& specs) {
    list_ = MakeFileList(specs);
    CurrentFiles = FileListOf(list_.data());
  }
  std::string list_;
};

TEST_F(Integration, SharedCountsRiseAndKeepTheirType) {
  HKEY hklm = HKEY_LOCAL_MACHINE;
  const char* fresh = "C:\\windows\\system32\\swfresh.dll";
  CountSharedFile(fresh, false);
  StoredValue v = ReadValue(hklm, SharedKey, fresh);
  EXPECT_EQ(v.type, DWORD(REG_DWORD));
  EXPECT_EQ(v.data, std::string("\1\0\0\0", 4));
  CountSharedFile(fresh, false);
  EXPECT_EQ(ReadValue(hklm, SharedKey, fresh).data, std::string("\2\0\0\0", 4));

  // A file that was there before without a count has an unknown user besides this one.
  const char* earlier = "C:\\windows\\system32\\swearlier.dll";
  CountSharedFile(earlier, true);
  EXPECT_EQ(ReadValue(hklm, SharedKey, earlier).data, std::string("\2\0\0\0", 4));

  const char* three = "C:\\windows\\system32\\swthree.dll";
  SetValue(hklm, SharedKey, three, REG_DWORD, std::string("\3\0\0\0", 4));
  CountSharedFile(three, false);
  EXPECT_EQ(ReadValue(hklm, SharedKey, three).data, std::string("\4\0\0\0", 4));

  const char* binary = "C:\\windows\\system32\\swbinary.dll";
  SetValue(hklm, SharedKey, binary, REG_BINARY, std::string("\7", 1));
  CountSharedFile(binary, false);
  v = ReadValue(hklm, SharedKey, binary);
  EXPECT_EQ(v.type, DWORD(REG_BINARY));
  EXPECT_EQ(v.data, std::string("\x08", 1));

  // A value too large for a count starts again at 1 as a REG_DWORD.
  const char* large = "C:\\windows\\system32\\swlarge.dll";
  SetValue(hklm, SharedKey, large, REG_SZ, "123456789");
  CountSharedFile(large, false);
  v = ReadValue(hklm, SharedKey, large);
  EXPECT_EQ(v.type, DWORD(REG_DWORD));
  EXPECT_EQ(v.data, std::string("\1\0\0\0", 4));
}

TEST_F(Integration, SharedCountsNeverCreateTheKey) {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, SharedKey);
  CountSharedFile("C:\\x.dll", false);
  HKEY key;
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCreateKeyA(HKEY_LOCAL_MACHINE, SharedKey, &key);
  RegCloseKey(key);
}

std::string FontsFolder() {
  char path[MAX_PATH];
  GetWindowsDirectoryA(path, MAX_PATH);
  return std::string(path) + "\\Fonts\\";
}

// Replaces every ASCII and UTF-16BE "DejaVu" by "SwTest", so that the system's own copy
// of the host font cannot stand in for the one being added.
std::string Renamed(std::string font) {
  const std::string from[] = {"DejaVu", std::string("\0D\0e\0J\0a\0V\0u", 12)};
  const std::string to[] = {"SwTest", std::string("\0S\0w\0T\0e\0s\0t", 12)};
  for (int i = 0; i < 2; ++i)
    for (size_t at = font.find(from[i]); at != std::string::npos; at = font.find(from[i], at))
      font.replace(at, to[i].size(), to[i]);
  return font;
}

// Counts the WM_FONTCHANGE broadcasts that reach a top-level window of this thread.
int FontChanges = 0;
LRESULT CALLBACK WatchFonts(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_FONTCHANGE) ++FontChanges;
  return DefWindowProcA(window, message, w, l);
}
HWND FontWatcher() {
  static HWND window;
  if (!window) {
    WNDCLASSA c{};
    c.lpfnWndProc = WatchFonts;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "SwFontWatch";
    RegisterClassA(&c);
    window = CreateWindowA("SwFontWatch", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, c.hInstance,
                           nullptr);
  }
  return window;
}

TEST_F(Integration, RealFontIsAddedAndRegisteredUnderItsFullName) {
  // A real TrueType file from the host, reached through Wine's Z: drive.
  std::string real;
  ASSERT_TRUE(
      w32test::ReadFileBytes("Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSansMono.ttf", &real));
  std::string path = w32test::ScratchFolder("fonts") + "SWTEST.TTF";
  std::string font = Renamed(real);
  ASSERT_TRUE(w32test::WriteFileBytes(path, font.data(), font.size()));
  ASSERT_TRUE(FontWatcher());
  // The 9x family loads fonts at its start from the Windows key, the NT family from the
  // Windows NT key: on the NT family the font goes under both.
  for (bool nt : {false, true}) {
    Wide.ntFamily = nt;
    for (const char* path : {FontsKey, NtFontsKey}) {
      HKEY key;
      if (RegOpenKeyA(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) continue;
      RegDeleteValueA(key, "SwTest Sans Mono (TrueType)");
      RegCloseKey(key);
    }
    FontChanges = 0;
    RegisterFont(path.c_str());
    StoredValue v = ReadValue(HKEY_LOCAL_MACHINE, FontsKey, "SwTest Sans Mono (TrueType)");
    EXPECT_EQ(v.type, DWORD(REG_SZ));
    EXPECT_EQ(v.data, "SWTEST.TTF");
    StoredValue ntValue = ReadValue(HKEY_LOCAL_MACHINE, NtFontsKey, "SwTest Sans Mono (TrueType)");
    EXPECT_EQ(ntValue.data, nt ? "SWTEST.TTF" : "") << "NT family: " << nt;
    // The system took the font and every window was told.
    EXPECT_EQ(FontChanges, 1);
  }
}

TEST_F(Integration, OnlyAReadableMacintoshNameIsRegistered) {
  std::string fonts = FontsFolder();
  std::string real;
  ASSERT_TRUE(
      w32test::ReadFileBytes("Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSerif.ttf", &real));
  // Cut inside the name table: its first records are there, the names are not.
  size_t cut = 0;
  for (size_t at = 12; at + 16 <= real.size() && !cut; at += 16)
    if (real.compare(at, 4, "name") == 0)
      for (int i = 8; i < 12; ++i) cut = cut << 8 | uint8_t(real[at + size_t(i)]);
  ASSERT_NE(cut, 0u);
  cut += 6 + 12 * 4;
  std::string bold;
  ASSERT_TRUE(w32test::ReadFileBytes("Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans-Bold.ttf",
                                     &bold));
  struct Case {
    const char* file;
    std::string bytes;
    const char* valueName;  // looked for afterwards
    const char* expected;   // null: no value
  } cases[] = {
      {"SAMPLE.TTF", MakeFont(39, {{3, 4, "Windows Name"}, {1, 4, "Sample Sans"}}),
       "Sample Sans (TrueType)", "SAMPLE.TTF"},
      // The real file as it is: the host's copy of the font is registered under that name
      // already, and that registration stays.
      {"SWBOLD.TTF", bold, "DejaVu Sans Bold (TrueType)",
       "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans-Bold.ttf"},
      {"LATE.TTF", MakeFont(40, {{1, 4, "Setwright Late"}}), "Setwright Late (TrueType)", nullptr},
      {"CUT.TTF", real.substr(0, cut), "DejaVu Serif (TrueType)", nullptr},
      {"WINONLY.TTF", MakeFont(0, {{3, 4, "Setwright Win"}}), "Setwright Win (TrueType)", nullptr},
      {"EMPTY.TTF", "", " (TrueType)", nullptr},
  };
  for (const Case& c : cases) {
    std::string path = fonts + c.file;
    ASSERT_TRUE(w32test::WriteFileBytes(path, c.bytes.data(), c.bytes.size()));
    RegisterFont(path.c_str());
    StoredValue v = ReadValue(HKEY_LOCAL_MACHINE, FontsKey, c.valueName);
    if (c.expected) {
      EXPECT_EQ(v.data, c.expected) << c.file;
    } else if (v.type != REG_NONE) {
      EXPECT_NE(v.data, c.file) << c.file;  // a host font of that name may exist; ours must not
    }
  }
  // A file that cannot be opened is still offered to the system, which refuses it: no
  // broadcast, and nothing registered.
  ASSERT_TRUE(FontWatcher());
  FontChanges = 0;
  RegisterFont((fonts + "MISSING.TTF").c_str());
  EXPECT_EQ(FontChanges, 0);
}

TEST_F(Integration, SelfRegistrationCallsEveryMarkedLibrary) {
  std::string folder = w32test::ScratchFolder("selfreg");
  ASSERT_TRUE(CopyFileA((ProgramFolder() + "system_selfreg_dll.dll").c_str(),
                        (folder + "lib.dll").c_str(), FALSE));
  lstrcpyA(Wide.installFolder, folder.c_str());
  EntrySpec reg{"lib.dll"};
  reg.post = PostSelfRegister;
  EntrySpec missing{"missing.dll"};
  missing.post = PostSelfRegister;
  EntrySpec plain{"lib.dll"};
  Use({reg, missing, plain, reg});
  SelfRegisterLibraries();
  StoredValue v = ReadValue(HKEY_CURRENT_USER, "Software\\SetwrightTest\\SelfRegister", "Calls");
  EXPECT_EQ(v.data, std::string("\2\0\0\0", 4));
}

// Documents open through a recorder program registered for the extension ".swdoc".
class Documents : public Integration {
 protected:
  void SetUp() override {
    folder_ = w32test::ScratchFolder("documents");
    record_ = folder_ + "record.txt";
    SetEnvironmentVariableA("SW_RECORD_FILE", record_.c_str());
    recorder_ = ProgramFolder() + "system_recorder.exe";
    SetValue(HKEY_CLASSES_ROOT, ".swdoc", nullptr, REG_SZ, "SwDocument");
    Register("\"" + recorder_ + "\" \"%1\"");
  }
  void Register(const std::string& command) {
    SetValue(HKEY_CLASSES_ROOT, "SwDocument\\shell\\open\\command", nullptr, REG_SZ, command);
  }
  // The recorder's lines: the argument count, then the arguments; "" when it never ran.
  std::string Recorded(int waitMs = 30000) {
    std::string text;
    for (int i = 0; i < waitMs / 25 && !w32test::ReadFileBytes(record_, &text); ++i) Sleep(25);
    DeleteFileA(record_.c_str());
    return text;
  }
  std::string folder_, record_, recorder_;
};

TEST_F(Documents, ShellOpensAnExistingDocument) {
  std::string doc = folder_ + "read me.swdoc";
  w32test::WriteFileBytes(doc, "hello", 5);
  EXPECT_GT(OpenDocument(doc.c_str(), ".swdoc"), 32u);
  EXPECT_EQ(Recorded(), "1\n" + doc + "\n");
}

TEST_F(Documents, RegisteredCommandIsTheFallbackWithTheDocumentQuoted) {
  // The shell cannot open a document that is not there; the registered command then
  // gets the path as one argument, spaces and all.
  std::string doc = folder_ + "not there\\read me.swdoc";
  struct Case {
    std::string command;
  } cases[] = {
      {"\"" + recorder_ + "\" \"%1\""}, {recorder_ + " %1"}, {recorder_ + " --view %1 --more"}};
  for (const Case& c : cases) {
    Register(c.command);
    EXPECT_GT(OpenDocument(doc.c_str(), ".swdoc"), 31u) << c.command;
    std::string expected = "1\n" + doc + "\n";
    if (c.command.find("--view") != std::string::npos) expected = "2\n--view\n" + doc + "\n";
    EXPECT_EQ(Recorded(), expected) << c.command;
  }
  // Nothing registered for the extension: nothing happens.
  EXPECT_LE(OpenDocument(doc.c_str(), ".swnothing"), 32u);
  EXPECT_EQ(Recorded(500).size(), 0u);
}

TEST_F(Documents, ReadmeOpensOnlyWhenItsFileExists) {
  lstrcpyA(Wide.installFolder, folder_.c_str());
  Use({EntrySpec{"Guide.swdoc"}});
  Wide.readmeEntry = CurrentFiles.first;
  ShowReadme();
  EXPECT_EQ(Recorded(500).size(), 0u);
  w32test::WriteFileBytes(folder_ + "Guide.swdoc", "g", 1);
  ShowReadme();
  EXPECT_EQ(Recorded(), "1\n" + folder_ + "Guide.swdoc\n");
  Wide.readmeEntry = nullptr;
  ShowReadme();
}

}  // namespace
