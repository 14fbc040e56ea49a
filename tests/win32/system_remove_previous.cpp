// Removing the installations a setup replaces: only an uninstaller whose whole file
// carries a sound uninstall log naming the very registration it was found under is
// started (with /X), found through a quoted or an unquoted "UninstallString"; one that
// says it takes /COPYOF= is started from a copy in a folder of the run's own, its own
// file held against writing meanwhile; its file goes once it has reported the removal;
// the wait for it leaves the processor alone.
#include <gtest/gtest.h>

#include "archive/language.h"
#include "archive/loader.h"
#include "base/run_state.h"
#include "core/text/ascii_case.h"
#include "core/uninstall/command_line.h"
#include "core/uninstall/log_format.h"
#include "system/remove_previous.h"
#include "system_fixture.h"
#include "w32test.h"

namespace {

const std::string UninstallKeys = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A copy of the stand-in uninstaller at `path`, with a log naming registration `owner`
// appended when `owner` is not null; with `parents`, the log starts with its Parents
// chunk and a Places chunk naming the program's own folder. Without `marker` it does not
// say that it takes /COPYOF= (as an uninstaller that is not this kit's). With `shared`,
// its log lists that file as counted in the shared-file counts.
void StandIn(const std::string& path, const char* owner, uint32_t parents = 0, bool marker = true,
             const char* shared = nullptr) {
  std::string exe;
  ASSERT_TRUE(w32test::ReadFileBytes(ProgramFolder() + "uninstall_stand_in.exe", &exe));
  size_t at = exe.find(UninstallCopyMarker);
  ASSERT_NE(at, std::string::npos);
  if (!marker) exe[at] = 'S';
  if (owner) {
    uint8_t b[600];
    if (parents) {
      exe.append(reinterpret_cast<char*>(b), UlogPutParentsChunk(b, sizeof b, parents));
      exe.append(reinterpret_cast<char*>(b), UlogPutPlacesChunk(b, sizeof b, "."));
    }
    uint32_t item =
        shared ? UlogPutItemForPath(b + 12, sizeof b - 12, "C:\\Elsewhere\\", shared, LogShared)
               : 0;
    exe.append(reinterpret_cast<char*>(b),
               UlogPutListHeader(b, sizeof b, UlogIdItems, 4 + item, shared ? 1 : 0) + item);
    std::string key = UninstallKeys + owner;
    exe.append(reinterpret_cast<char*>(b), UlogPutKeyChunk(b, sizeof b, UlogRootLocalMachine,
                                                           key.c_str(), uint32_t(key.size())));
    exe.append(reinterpret_cast<char*>(b), UlogPutEnd(b, sizeof b));
  }
  ASSERT_TRUE(w32test::WriteFileBytes(path, exe.data(), exe.size()));
}

// The stand-ins' record, each private folder a copy ran from written as <private> once
// it is seen to be a new folder of the Windows folder's Temp that is gone again.
std::string Record(const std::string& path) {
  std::string r;
  EXPECT_TRUE(w32test::ReadFileBytes(path, &r));
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string temp = std::string(windows) + "\\Temp\\~swu";
  for (size_t at; (at = r.find(" from ")) != std::string::npos;) {
    size_t end = r.find_first_of(" \n", at + 6);
    std::string folder = r.substr(at + 6, end - at - 6);
    bool own = folder.size() > temp.size() &&
               SameText(folder.substr(0, temp.size()).c_str(), temp.c_str()) &&
               GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
    r.replace(at, end - at, own ? " in <private>" : " in " + folder);
  }
  return r;
}

struct Registration {
  const char* name;   // the language's uninstall name
  std::string value;  // its "UninstallString"
};

// Installs the registrations and runs the removal of the other languages' installations
// for an archive whose languages are these (language 0 is the current one).
void RemoveOthers(const std::vector<Registration>& languages) {
  ASSERT_LE(languages.size(), MaxLanguages);
  static std::string lists[MaxLanguages];
  Archive = LoadedArchive{};
  Archive.languageCount = int(languages.size());
  for (size_t i = 0; i < languages.size(); ++i) {
    EntrySpec first("uninstall.exe");
    first.flags = IsUninstaller;
    lists[i] = MakeFileList({first, EntrySpec("app.txt")});
    Archive.languages[i].fileList = ArchiveBlock{&lists[i][0], uint32_t(lists[i].size())};
    Archive.languages[i].record.uninstallName = languages[i].name;
    SetValue(HKEY_LOCAL_MACHINE, (UninstallKeys + languages[i].name).c_str(), "UninstallString",
             REG_SZ, languages[i].value);
  }
  CurrentLanguage = 0;
  Wide.ntFamily = true;
  UninstallOtherLanguages();
  Archive = LoadedArchive{};
  CurrentLanguage = -1;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

TEST(RemovePrevious, OnlyUninstallersOfTheirOwnRegistrationAreStartedAndDeleted) {
  ASSERT_TRUE(AllocateRunBuffers());
  std::string folder = w32test::ScratchFolder("remove previous");  // a space in every path
  std::string record = folder + "record.txt";
  SetEnvironmentVariableA("SW_UNINSTALL_RECORD", record.c_str());  // inherited by the uninstallers
  StandIn(folder + "current.exe", "Sw Current");
  StandIn(folder + "other un.exe", "Sw Other");
  StandIn(folder + "plain.exe", "Sw Plain");
  StandIn(folder + "tool.exe", nullptr);           // a stranger's program: no log
  StandIn(folder + "borrowed.exe", "Sw Someone");  // an uninstaller, of another registration
  StandIn(folder + "args.exe", "Sw Args");
  // A program with the tail of an uninstaller of that registration (its key chunk and
  // the end marker), but no whole log.
  std::string planted;
  ASSERT_TRUE(w32test::ReadFileBytes(ProgramFolder() + "uninstall_stand_in.exe", &planted));
  uint8_t b[600];
  std::string key = UninstallKeys + "Sw Planted";
  planted.append(reinterpret_cast<char*>(b), UlogPutKeyChunk(b, sizeof b, UlogRootLocalMachine,
                                                             key.c_str(), uint32_t(key.size())));
  planted.append(reinterpret_cast<char*>(b), UlogPutEnd(b, sizeof b));
  ASSERT_TRUE(w32test::WriteFileBytes(folder + "planted.exe", planted.data(), planted.size()));
  StandIn(folder + "foreign.exe", "Sw Foreign", 0, false);
  RemoveOthers({
      {"Sw Current", Quoted(folder + "current.exe")},  // the language of this run
      {"Sw Other", Quoted(folder + "other un.exe")},   // removed: quoted, as setups write it now
      {"Sw Plain", folder + "plain.exe"},  // removed: unquoted, as earlier setups wrote it
      {"Sw Stranger", folder + "tool.exe"},
      {"Sw Borrowed", Quoted(folder + "borrowed.exe")},
      {"Sw Args", Quoted(folder + "args.exe") + " /Q"},  // more than the program: not ours
  });
  RemoveOthers({
      {"Sw Current", Quoted(folder + "current.exe")},
      {"Sw Planted", Quoted(folder + "planted.exe")},
      // One that does not take /COPYOF= runs where it is, as earlier setups started it.
      {"Sw Foreign", Quoted(folder + "foreign.exe")},
  });
  EXPECT_EQ(Record(record), "uninstall.exe /X /COPYOF=" + folder +
                                "other un.exe in <private> (held)\n" + "uninstall.exe /X /COPYOF=" +
                                folder + "plain.exe in <private> (held)\n" + "foreign.exe /X\n");
  // This kit's uninstaller carries the marker inside its program image, where it is looked for.
  std::string kit;
  ASSERT_TRUE(w32test::ReadFileBytes(ProgramFolder() + "uninstall.exe", &kit));
  size_t marker = kit.find(UninstallCopyMarker);
  ASSERT_NE(marker, std::string::npos);
  EXPECT_LT(marker,
            UlogImageEnd(reinterpret_cast<const uint8_t*>(kit.data()), uint32_t(kit.size())));
  for (const char* gone : {"other un.exe", "plain.exe", "foreign.exe"})
    EXPECT_FALSE(w32test::FileExists(folder + gone)) << gone;
  for (const char* kept : {"current.exe", "tool.exe", "borrowed.exe", "args.exe", "planted.exe"})
    EXPECT_TRUE(w32test::FileExists(folder + kept)) << kept;
}

TEST(RemovePrevious, AFailedOrMissingUninstallerIsPassedOverAndTheWaitIsIdle) {
  ASSERT_TRUE(AllocateRunBuffers());
  std::string folder = w32test::ScratchFolder("remove failed");
  std::string record = folder + "record.txt";
  SetEnvironmentVariableA("SW_UNINSTALL_RECORD", record.c_str());
  std::string own = w32test::ScratchFolder("remove failed own");
  StandIn(folder + "fails.exe", "Sw Fails");
  StandIn(own + "slow.exe", "Sw Slow");
  FILETIME created, ended, kernelBefore, userBefore, kernelAfter, userAfter;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernelBefore, &userBefore);
  DWORD start = GetTickCount();
  RemoveOthers({
      {"Sw Here", ""},
      {"Sw Fails", Quoted(folder + "fails.exe")},  // reports a damaged log: its program stays
      {"Sw Gone", Quoted(folder + "gone.exe")},    // registered, but the file is gone
      {"Sw Slow", own + "slow.exe"},               // 1.5 s, then its file and emptied folder go
  });
  DWORD elapsed = GetTickCount() - start;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernelAfter, &userAfter);
  auto ms = [](const FILETIME& a, const FILETIME& b) {
    auto v = [](const FILETIME& f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return (v(b) - v(a)) / 10000;
  };
  EXPECT_EQ(Record(record),
            "uninstall.exe /X /COPYOF=" + folder + "fails.exe in <private> (held)\n" +
                "uninstall.exe /X /COPYOF=" + own + "slow.exe in <private> (held)\n");
  EXPECT_TRUE(w32test::FileExists(folder + "fails.exe"));
  EXPECT_FALSE(w32test::FileExists(own + "slow.exe"));
  EXPECT_FALSE(w32test::FileExists(own.substr(0, own.size() - 1)));
  // The setup looked at its queue during the 1.5 s, but did not run meanwhile.
  uint64_t cpu = ms(kernelBefore, kernelAfter) + ms(userBefore, userAfter);
  EXPECT_GE(elapsed, 1500u);
  EXPECT_LT(cpu, elapsed / 4) << cpu << " ms of processor time in " << elapsed << " ms";
}

// An earlier installation in this run's folder (the case of its letters aside) hands on
// the levels above it its setup created: the run's count becomes at least as large.
// One in another folder, one whose uninstaller failed, and one without the count hand
// on nothing; a larger count of the run's own stays.
TEST(RemovePrevious, TheSameFolderHandsOnTheLevelsAboveIt) {
  ASSERT_TRUE(AllocateRunBuffers());
  std::string here = w32test::ScratchFolder("carry here"), there;
  SetEnvironmentVariableA("SW_UNINSTALL_RECORD", (here + "record.txt").c_str());
  std::string folder = here;  // with its "\\", as a folder page may give it
  for (char& ch : folder)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  struct Case {
    uint8_t own;       // the run's count before
    uint8_t expected;  // and after
  };
  for (const Case& c : {Case{0, 3}, Case{1, 3}, Case{5, 5}}) {
    there = w32test::ScratchFolder("carry there");  // gone with its uninstaller each time
    StandIn(here + "same.exe", "Sw Same", 2);
    StandIn(there + "other.exe", "Sw Other", 7);
    StandIn(here + "fails.exe", "Sw Fails", 6);
    StandIn(here + "plain.exe", "Sw Plain");
    SetInstallFolder(folder.c_str());
    Wide.createdLevels = c.own;
    RemoveOthers({
        {"Sw Here", ""},
        {"Sw Other", Quoted(there + "other.exe")},
        {"Sw Fails", Quoted(here + "fails.exe")},
        {"Sw Same", Quoted(here + "same.exe")},
        {"Sw Plain", Quoted(here + "plain.exe")},
    });
    EXPECT_EQ(Wide.createdLevels, c.expected) << int(c.own);
    EXPECT_FALSE(w32test::FileExists(here + "same.exe"));
  }
  Wide.createdLevels = 0;
}

// An upgrade over an installation whose uninstaller is gone from the path this run's
// uninstaller takes, or ran there and removed nothing: once this run has registered its
// own, that registration goes (it would name this run's uninstaller too); the files the
// failed one's log counted keep their one count. Only for a setup of this format.
TEST(RemovePrevious, AnInstallationWhoseUninstallerThisOneReplacesGivesUpItsPlace) {
  ASSERT_TRUE(AllocateRunBuffers());
  std::string folder = w32test::ScratchFolder("take over");
  SetEnvironmentVariableA("SW_UNINSTALL_RECORD", (folder + "record.txt").c_str());
  const std::string shared = "C:\\windows\\system32\\swtakeover.dll";
  static std::string list, replaces = std::string("\2\0Sw Old\0Sw Older\0", 18);
  static char rules[6];
  EntrySpec uninstaller("fails.exe");  // the stand-in's name for "ends with 3"
  uninstaller.flags = IsUninstaller;
  list = MakeFileList({uninstaller, EntrySpec("app.txt")});
  Archive = LoadedArchive{};
  Archive.languageCount = 1;
  ArchiveLanguage& language = Archive.languages[0];
  language.fileList = ArchiveBlock{&list[0], uint32_t(list.size())};
  language.replaces = ArchiveBlock{&replaces[0], uint32_t(replaces.size())};
  language.record.uninstallName = "Sw New";
  CurrentLanguage = 0;
  CurrentBlock = &language.record;
  CurrentFiles = FileListOf(&list[0]);
  std::string install = folder.substr(0, folder.size() - 1);
  lstrcpyA(Wide.installFolder, install.c_str());
  Wide.ntFamily = true;
  struct Case {
    bool thisFormat, present, user;
  };
  // A user's setup finds, and gives up, the registration under HKEY_CURRENT_USER alone.
  for (const Case& c : {Case{false, false, false}, Case{true, false, false},
                        Case{true, false, true}, Case{true, true, false}}) {
    language.removalRules = ArchiveBlock{c.thisFormat ? rules : nullptr, 6};
    Archive.platform = c.user ? uint32_t(PlatformUserScope) : 0u;
    HKEY root = c.user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    DeleteFileA((folder + "fails.exe").c_str());
    if (c.present) StandIn(folder + "fails.exe", "Sw Old", 0, true, shared.c_str());
    // Another installation elsewhere, also replaced: it keeps its registration.
    for (const char* name : {"Sw Old", "Sw Older"})
      SetValue(root, (UninstallKeys + name).c_str(), "UninstallString", REG_SZ,
               Quoted(name == std::string("Sw Old") ? folder + "fails.exe" : folder + "other.exe"));
    // The machine's installation of the same name is not the user's to take over.
    if (c.user)
      SetValue(HKEY_LOCAL_MACHINE, (UninstallKeys + "Sw Old").c_str(), "UninstallString", REG_SZ,
               Quoted(folder + "machine.exe"));
    RemoveReplacedInstallations();
    // The one-file step installs this run's uninstaller there; its registration follows.
    lstrcpyA(Wide.uninstallerPath, (folder + "fails.exe").c_str());
    ForgetTakenOverRegistration();
    bool gone =
        ReadValue(root, (UninstallKeys + "Sw Old").c_str(), "UninstallString").type == REG_NONE;
    EXPECT_EQ(gone, c.thisFormat) << c.thisFormat << c.present << c.user;
    EXPECT_NE(ReadValue(root, (UninstallKeys + "Sw Older").c_str(), "UninstallString").type,
              DWORD(REG_NONE));
    if (c.user) {
      EXPECT_NE(
          ReadValue(HKEY_LOCAL_MACHINE, (UninstallKeys + "Sw Old").c_str(), "UninstallString").type,
          DWORD(REG_NONE));
    }
    EXPECT_EQ(CountedByTakenOver("C:\\WINDOWS\\system32\\SWTAKEOVER.DLL"), c.present)
        << c.thisFormat << c.present;
    EXPECT_FALSE(CountedByTakenOver("C:\\windows\\system32\\other.dll"));
  }
  *Wide.uninstallerPath = 0;
  Archive = LoadedArchive{};
  CurrentLanguage = -1;
  CurrentBlock = nullptr;
  CurrentFiles = FileListView{};
}
