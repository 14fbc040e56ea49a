// Start-menu and desktop shortcuts on the real shell, and the shortcuts chunk they log.
// tests/e2e/system_shortcuts.sh runs this program and reads the links back with lnkinfo.
#include <gtest/gtest.h>
#include <shlobj.h>

#include "archive/language.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "system/shortcuts.h"
#include "system_fixture.h"
#include "w32test.h"
#include "win32/system_folders.h"

namespace {

// Fixture for the tests that make real links. The suite sets up the buffers, COM and a small
// installed program once, and each test then calls Use to install its own file list as
// CurrentFiles before it makes shortcuts from it.
class Shortcuts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(AllocateRunBuffers());
    // Shell links are COM objects, so COM has to be running on this thread before a test makes or
    // loads one.
    OleInitialize(nullptr);
    // CreateDirectoryA makes one level per call, so parents come first. The results are not
    // checked, which lets folders left by an earlier run pass.
    CreateDirectoryA("C:\\SwApps", nullptr);
    CreateDirectoryA("C:\\SwApps\\Tool", nullptr);
    CreateDirectoryA("C:\\SwApps\\Tool\\bin", nullptr);
    for (const char* f : {"C:\\SwApps\\Tool\\bin\\alpha.exe", "C:\\SwApps\\Tool\\gamma.exe",
                          "C:\\SwApps\\Tool\\delta.exe", "C:\\SwApps\\Tool\\readme.txt"})
      w32test::WriteFileBytes(f, "MZ", 2);
    lstrcpyA(Wide.installFolder, "C:\\SwApps\\Tool\\");
  }
  // The bytes stay in list_ because FileListOf gets only a pointer to them; that pointer holds
  // until the next Use or the end of the test.
  void Use(const std::vector<EntrySpec>& specs) {
    list_ = MakeFileList(specs);
    CurrentFiles = FileListOf(list_.data());
  }
  // Gives the folder without a closing backslash, so callers add their own before a name.
  static std::string Folder(int csidl) {
    char path[MAX_PATH];
    EXPECT_TRUE(SpecialFolder(csidl, path));
    return path;
  }
  std::string list_;
};

// A string as the log's records hold it: its length in two bytes, then the characters without a
// NUL. "Alpha.lnk" takes 2 + 9 = 11 bytes.
std::string Counted(const std::string& s) {
  std::string out;
  PutLe(out, uint32_t(s.size()), 2);
  return out + s;
}

TEST_F(Shortcuts, GroupShortcutsAreMadeAndLoggedInListOrder) {
  std::string programs = Folder(CSIDL_PROGRAMS), startup = Folder(CSIDL_STARTUP),
              start = Folder(CSIDL_STARTMENU);
  EXPECT_FALSE(w32test::FileExists(programs + "\\Tools"));
  EntrySpec a{"bin\\alpha.exe", "Tools\\Extras", "Alpha", "-x --y"};
  a.icon = 2;
  EntrySpec b{"readme.txt"};  // no Start-menu shortcut: no record between A and C
  EntrySpec c{"gamma.exe", "#startup#", "Gamma"};
  EntrySpec d{"delta.exe", "Tools\\", "Delta"};
  EntrySpec e{"readme.txt", "", "Read Me"};
  EntrySpec f{"gamma.exe", "#START MENU#", "Gamma Top", "/q"};
  // A group whose folder cannot be made (a file stands there): no shortcut, no record,
  // not counted.
  w32test::WriteFileBytes(programs + "\\Blocked", "x", 1);
  EntrySpec g{"delta.exe", "Blocked", "Never"};
  Use({a, b, c, g, d, e, f});

  std::string logPath = w32test::ScratchFolder("shortcuts") + "uninst.log";
  HANDLE log = CreateFileA(logPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(log, INVALID_HANDLE_VALUE);
  DWORD n;
  WriteFile(log, "PREFX", 5, &n, nullptr);
  MakeGroupShortcuts(log);
  WriteFile(log, "Z", 1, &n, nullptr);  // the chunk leaves the position at the end
  CloseHandle(log);

  std::string records = Counted(programs + "\\Tools\\Extras") + Counted("Alpha.lnk") +
                        Counted(startup) + Counted("Gamma.lnk") + Counted(programs + "\\Tools") +
                        Counted("Delta.lnk") + Counted(programs) + Counted("Read Me.lnk") +
                        Counted(start) + Counted("Gamma Top.lnk");
  std::string chunk;
  PutLe(chunk, 0x1236, 2);
  PutLe(chunk, 0, 2);
  PutLe(chunk, uint32_t(4 + records.size()), 4);
  PutLe(chunk, 5, 4);
  std::string written;
  ASSERT_TRUE(w32test::ReadFileBytes(logPath, &written));
  EXPECT_EQ(written, "PREFX" + chunk + records + "Z");

  for (std::string link :
       {programs + "\\Tools\\Extras\\Alpha.lnk", startup + "\\Gamma.lnk",
        programs + "\\Tools\\Delta.lnk", programs + "\\Read Me.lnk", start + "\\Gamma Top.lnk"})
    EXPECT_TRUE(w32test::FileExists(link)) << link;
  // The group folder is left as the current directory.
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  EXPECT_STREQ(current, start.c_str());
}

TEST_F(Shortcuts, WithoutLogOrWithoutGroupShortcuts) {
  std::string logPath = w32test::ScratchFolder("shortcuts-none") + "uninst.log";
  HANDLE log = CreateFileA(logPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  WriteFile(log, "LOG", 3, &n, nullptr);
  EntrySpec plain{"readme.txt"};
  plain.desktopName = "Desk";  // a desktop shortcut alone makes no shortcuts chunk
  Use({plain, plain});
  MakeGroupShortcuts(log);
  CloseHandle(log);
  std::string written;
  w32test::ReadFileBytes(logPath, &written);
  EXPECT_EQ(written, "LOG");

  std::string programs = Folder(CSIDL_PROGRAMS);
  Use({EntrySpec{"delta.exe", "Unlogged\\Deep", "NoLog"}});
  MakeGroupShortcuts(nullptr);
  EXPECT_TRUE(w32test::FileExists(programs + "\\Unlogged\\Deep\\NoLog.lnk"));
}

TEST_F(Shortcuts, FolderThatCannotBeMadeGivesNoShortcutAndNoRecord) {
  std::string logPath = w32test::ScratchFolder("shortcuts-bad") + "uninst.log";
  HANDLE log = CreateFileA(logPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
  // A file stands where the group folder should be.
  std::string programs = Folder(CSIDL_PROGRAMS);
  w32test::WriteFileBytes(programs + "\\Blocked", "x", 1);
  MakeGroupShortcut("C:\\SwApps\\Tool\\delta.exe", "Blocked", "Never", "", 0, log);
  // A name that makes the link path too long for a 260-byte buffer.
  MakeGroupShortcut("C:\\SwApps\\Tool\\delta.exe", "", std::string(250, 'n').c_str(), "", 0, log);
  EXPECT_EQ(GetFileSize(log, nullptr), 0u);
  CloseHandle(log);
}

TEST_F(Shortcuts, DesktopShortcut) {
  EntrySpec e{"gamma.exe"};
  e.desktopName = "Gamma Desk";
  e.desktopArgs = "--from-desktop";
  Use({e, EntrySpec{"delta.exe"}});
  MakeDesktopShortcut(CurrentFiles.first, "C:\\SwApps\\Tool\\gamma.exe");
  std::string desktop = Folder(CSIDL_DESKTOP);
  EXPECT_TRUE(w32test::FileExists(desktop + "\\Gamma Desk.lnk"));
  // An entry without a desktop name makes none.
  MakeDesktopShortcut(NextEntry(CurrentFiles.first), "C:\\SwApps\\Tool\\delta.exe");
  // ".lnk" alone is the name an empty desktop name would produce.
  EXPECT_FALSE(w32test::FileExists(desktop + "\\.lnk"));
}

TEST_F(Shortcuts, LinkToDriveRootWorksInTheRoot) {
  std::string link = w32test::ScratchFolder("shortcuts-root") + "root.lnk";
  EXPECT_EQ(MakeShortcut("C:\\", link.c_str(), nullptr, 0), S_OK);
  IShellLinkA* shell;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&shell)),
            S_OK);
  IPersistFile* file;
  shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
  ASSERT_EQ(file->Load(wide, 0), S_OK);
  char folder[MAX_PATH] = "";
  shell->GetWorkingDirectory(folder, MAX_PATH);
  EXPECT_STREQ(folder, "C:\\");
  file->Release();
  shell->Release();
}

}  // namespace
