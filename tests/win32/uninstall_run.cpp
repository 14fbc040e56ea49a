// The uninstaller under Wine: a copy of the built uninstall.exe with a hand-made log
// (written by the same encoders the setup program uses) removes exactly what the log
// lists, answers the /X switch without a word, and refuses a damaged log.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "core/codec/checksum.h"
#include "core/uninstall/log_format.h"
#include "robot.h"
#include "w32test.h"

namespace {

const char UninstallRoot[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char SharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

std::string BuildDir() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.rfind('\\') + 1);
}

std::string SpecialFolder(int id) {
  char path[MAX_PATH] = "";
  SHGetSpecialFolderPathA(nullptr, path, id, TRUE);
  return path;
}

bool Exists(const std::string& p) { return w32test::FileExists(p); }
void Touch(const std::string& p) { ASSERT_TRUE(w32test::WriteFileBytes(p, "x", 1)) << p; }
void MakeDir(const std::string& p) { CreateDirectoryA(p.c_str(), nullptr); }

void SetString(HKEY root, const std::string& key, const char* name, const std::string& value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyA(root, key.c_str(), &k), ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD(value.size()));
  RegCloseKey(k);
}
bool KeyExists(const std::string& key) {
  HKEY k;
  if (RegOpenKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}
void SetCount(const std::string& path, DWORD count) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, SharedDlls, &k), ERROR_SUCCESS);
  RegSetValueExA(k, path.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4);
  RegCloseKey(k);
}
// -1 when the value is missing.
long GetCount(const std::string& path) {
  HKEY k;
  if (RegOpenKeyA(HKEY_LOCAL_MACHINE, SharedDlls, &k) != ERROR_SUCCESS) return -1;
  DWORD v = 0, size = 4;
  LONG r = RegQueryValueExA(k, path.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(k);
  return r == ERROR_SUCCESS ? long(v) : -1;
}

// The paths the system will delete at the next restart (NT family's pending list).
std::string PendingDeletes() {
  HKEY k;
  if (RegOpenKeyA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", &k) !=
      ERROR_SUCCESS)
    return "";
  std::string v(65536, '\0');
  DWORD size = DWORD(v.size());
  LONG r = RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, nullptr,
                            reinterpret_cast<BYTE*>(&v[0]), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) return "";
  v.resize(size);
  for (char& c : v)
    if (c == 0) c = '|';
  return v;
}
bool Pending(const std::string& path) {
  std::string all = PendingDeletes(), p = path;
  for (auto* s : {&all, &p})
    for (char& c : *s) c = char(tolower(static_cast<unsigned char>(c)));
  return all.find(p) != std::string::npos;
}

// The deletions waiting for the restart, in order, each path in lower case.
std::vector<std::string> PendingList() {
  std::vector<std::string> paths;
  std::string all = PendingDeletes();
  std::vector<std::string> items;
  for (size_t at = 0, bar; (bar = all.find('|', at)) != std::string::npos; at = bar + 1)
    items.push_back(all.substr(at, bar - at));
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    if (!items[i + 1].empty()) continue;  // a replacement, not a deletion
    std::string p = items[i].rfind("\\??\\", 0) == 0 ? items[i].substr(4) : items[i];
    for (char& c : p) c = char(tolower(static_cast<unsigned char>(c)));
    paths.push_back(p);
  }
  return paths;
}
// Positions of path in the list (case of A-Z aside); empty when it is not there.
std::vector<size_t> PendingAt(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p.back() == '\\') p.pop_back();
  for (char& c : p) c = char(tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> list = PendingList();
  std::vector<size_t> at;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == p) at.push_back(i);
  return at;
}

std::string TempFolder() {
  char t[MAX_PATH];
  GetTempPathA(MAX_PATH, t);
  return t;
}

size_t CopiesPending() {
  std::string t = TempFolder() + "swu";
  for (char& c : t) c = char(tolower(static_cast<unsigned char>(c)));
  size_t n = 0;
  for (const std::string& p : PendingList()) n += p.rfind(t, 0) == 0;
  return n;
}

bool GoneSoon(const std::string& path) {
  return robot::WaitFor([&] { return !Exists(path); }, path + " to be deleted", 30000);
}

// Builds a log with the core encoders, exactly as the setup program appends it: the
// chunks in front (install folder, texts, entries) and then the seed's chunks.
struct Log {
  std::vector<uint8_t> front;
  std::vector<uint8_t> bytes;
  size_t itemsAt = 0, shortcutsAt = 0;
  uint32_t items = 0, shortcuts = 0;
  std::string install;  // with trailing "\"

  explicit Log(const std::string& installFolder) : install(installFolder) {
    uint8_t b[UlogListHeaderSize];
    Add(b, UlogPutListHeader(b, sizeof b, UlogIdItems, 0, 0));
  }
  void Add(const uint8_t* p, uint32_t n) {
    EXPECT_GT(n, 0u);
    bytes.insert(bytes.end(), p, p + n);
  }
  void Item(const std::string& path, uint8_t flags = 0) {
    uint8_t b[UlogRecordBufferSize];
    Add(b, UlogPutItemForPath(b, sizeof b, install.c_str(), path.c_str(), flags));
    ++items;
  }
  void RawItem(const char* folder, const char* name) {
    uint8_t b[UlogRecordBufferSize];
    Add(b, UlogPutFileRecord(b, sizeof b, folder, uint32_t(strlen(folder)), name,
                             uint32_t(strlen(name)), 0));
    ++items;
  }
  void EndItems() {
    UlogPutListHeader(bytes.data() + itemsAt, UlogListHeaderSize, UlogIdItems,
                      uint32_t(bytes.size() - 8), items);
  }
  void Shortcuts(const std::vector<std::string>& links) {
    shortcutsAt = bytes.size();
    uint8_t b[UlogRecordBufferSize];
    Add(b, UlogPutListHeader(b, sizeof b, UlogIdShortcuts, 0, 0));
    for (const std::string& l : links) Add(b, UlogPutShortcutForPath(b, sizeof b, l.c_str()));
    UlogPutListHeader(bytes.data() + shortcutsAt, UlogListHeaderSize, UlogIdShortcuts,
                      uint32_t(bytes.size() - shortcutsAt - 8), uint32_t(links.size()));
  }
  void Key(const std::string& name) {
    std::string key = std::string(UninstallRoot) + name;
    uint8_t b[600];
    Add(b, UlogPutKeyChunk(b, sizeof b, UlogRootLocalMachine, key.c_str(), uint32_t(key.size())));
  }
  void End() {
    uint8_t b[8];
    Add(b, UlogPutEnd(b, sizeof b));
  }
  void Places(const std::string& folder) {
    uint8_t b[600];
    uint32_t n = UlogPutPlacesChunk(b, sizeof b, folder.c_str());
    front.insert(front.end(), b, b + n);
  }
  // The texts as the archive's list of them: u16 count, NUL-terminated texts.
  void Texts(const std::vector<std::string>& texts) {
    std::vector<uint8_t> chunk(10);
    chunk[8] = uint8_t(texts.size());
    for (const std::string& t : texts)
      chunk.insert(chunk.end(), t.c_str(), t.c_str() + t.size() + 1);
    UlogPutHeader(chunk.data(), 8, UlogIdTexts, uint32_t(chunk.size() - 8));
    front.insert(front.end(), chunk.begin(), chunk.end());
  }
  // Entries, each as the setup records what it wrote.
  struct Entry {
    uint8_t kind, rule, created;
    uint32_t root;
    std::string where, section, name, data;
  };
  void Entries(const std::vector<Entry>& entries) {
    std::vector<uint8_t> chunk(12);
    uint32_t sum = 0;
    for (const Entry& e : entries) {
      uint8_t b[1200];
      uint32_t n =
          UlogPutEntry(b, sizeof b, e.kind, e.rule, e.created, e.root, e.where.c_str(),
                       e.section.c_str(), e.name.c_str(), e.data.data(), uint32_t(e.data.size()));
      EXPECT_GT(n, 0u);
      sum = ChecksumUpdate(sum, b, n);
      chunk.insert(chunk.end(), b, b + n);
    }
    for (int i = 0; i < 4; ++i) chunk.push_back(uint8_t(sum >> (8 * i)));
    UlogPutListHeader(chunk.data(), 12, UlogIdEntries, uint32_t(chunk.size() - 8),
                      uint32_t(entries.size()));
    front.insert(front.end(), chunk.begin(), chunk.end());
  }
  std::vector<uint8_t> Whole() const {
    std::vector<uint8_t> all = front;
    all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
  }
};

// Writes the uninstaller as the setup program leaves it: the program, 8 spare bytes,
// and the log over those 8 bytes.
std::string WriteUninstaller(const std::string& folder, const Log& log,
                             const std::string& name = "uninst.exe") {
  std::string exe;
  EXPECT_TRUE(w32test::ReadFileBytes(BuildDir() + "uninstall.exe", &exe));
  exe.append(8, '\0');
  exe.resize(exe.size() - 8);
  std::vector<uint8_t> bytes = log.Whole();
  exe.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string path = folder + name;
  EXPECT_TRUE(w32test::WriteFileBytes(path, exe.data(), exe.size()));
  return path;
}

DWORD RunQuiet(const std::string& exe, const char* option = "/X") {
  PROCESS_INFORMATION pi;
  EXPECT_TRUE(robot::Start("\"" + exe + "\" " + option, &pi));
  DWORD code = 999;
  EXPECT_TRUE(robot::WaitExit(pi.hProcess, &code, 30000)) << robot::LastError();
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code;
}

// Starts the uninstaller as a user would, answers each box in turn (part of its text,
// answer), and gives the exit code.
DWORD RunAnswering(const std::string& exe,
                   const std::vector<std::pair<std::string, std::string>>& boxes) {
  PROCESS_INFORMATION pi;
  EXPECT_TRUE(robot::Start("\"" + exe + "\"", &pi));
  for (const auto& [part, answer] : boxes)
    EXPECT_TRUE(robot::AnswerMessageBox(pi.dwProcessId, part, answer))
        << part << ": " << robot::LastError();
  DWORD code = 999;
  EXPECT_TRUE(robot::WaitExit(pi.hProcess, &code, 30000)) << robot::LastError();
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code;
}

// An installation as the setup program would leave it, in folder f: files in the
// install folder and a sub-folder, a folder entry, a desktop shortcut, a Start-menu
// group, two shared files outside the install folder, a registration.
struct Installation {
  std::string f, name, exe, group, link, desktopLink, system, sharedKept, sharedLast, keep;
  Log log;
  Installation(const std::string& tag)
      : f(w32test::ScratchFolder(tag)), name("SwTest " + tag), log(f) {
    MakeDir(f + "bin");
    MakeDir(f + "data");
    MakeDir(f + "data\\img");
    MakeDir(f + "logs");  // made by a folder entry "logs\day", which names no folder of its own
    Touch(f + "app.exe");
    Touch(f + "bin\\tool.dll");
    Touch(f + "data\\img\\a.bmp");
    group = SpecialFolder(CSIDL_PROGRAMS) + "\\SwTest " + tag;
    MakeDir(group);
    link = group + "\\Tool.lnk";
    Touch(link);
    desktopLink = SpecialFolder(CSIDL_DESKTOPDIRECTORY) + "\\SwTest " + tag + ".lnk";
    Touch(desktopLink);
    system = SpecialFolder(CSIDL_SYSTEM);
    sharedKept = system + "\\swk_" + tag + ".dll";
    sharedLast = system + "\\swl_" + tag + ".dll";
    Touch(sharedKept);
    Touch(sharedLast);
    SetCount(sharedKept, 2);
    SetCount(sharedLast, 1);
    log.Item(f + "data\\");  // a folder entry, logged first as the setup does
    log.Item(f + "logs\\day");
    log.Item(f + "app.exe");
    log.Item(desktopLink);
    log.Item(f + "bin\\tool.dll");
    log.Item(f + "data\\img\\a.bmp");
    log.Item(sharedKept, LogShared);
    log.Item(sharedLast, LogShared);
    log.EndItems();
    log.Shortcuts({link});
    log.Key(name);
    log.End();
    exe = WriteUninstaller(f, log);
    SetString(HKEY_LOCAL_MACHINE, UninstallRoot + name, "DisplayName", name);
    SetString(HKEY_LOCAL_MACHINE, UninstallRoot + name, "UninstallString", exe);
    keep = f + "notes.txt";  // the user's own file: not in the log
    Touch(keep);
  }
  std::vector<std::string> Recorded() const {
    return {f + "app.exe",
            f + "bin\\tool.dll",
            f + "bin",
            f + "data\\img\\a.bmp",
            f + "data\\img",
            f + "data",
            f + "logs",
            desktopLink,
            link,
            group,
            sharedLast};
  }
  void ExpectAllGone() const {
    for (const std::string& p : Recorded()) EXPECT_FALSE(Exists(p)) << p;
    EXPECT_FALSE(KeyExists(UninstallRoot + name));
    EXPECT_TRUE(Exists(sharedKept));  // still used by another program
    EXPECT_EQ(GetCount(sharedKept), 1);
    EXPECT_EQ(GetCount(sharedLast), -1);
    EXPECT_TRUE(Exists(keep));
    EXPECT_TRUE(Exists(SpecialFolder(CSIDL_PROGRAMS)));
    EXPECT_TRUE(Exists(SpecialFolder(CSIDL_DESKTOPDIRECTORY)));
  }
  void ExpectUntouched() const {
    for (const std::string& p : Recorded()) EXPECT_TRUE(Exists(p)) << p;
    EXPECT_TRUE(KeyExists(UninstallRoot + name));
    EXPECT_EQ(GetCount(sharedKept), 2);
    EXPECT_EQ(GetCount(sharedLast), 1);
  }
};

}  // namespace

TEST(Uninstall, SwitchXRemovesWhatTheLogListsWithoutAWord) {
  Installation in("quiet");
  EXPECT_EQ(RunQuiet(in.exe), 0u);
  in.ExpectAllGone();
  // The setup that started it deletes the program file once it has ended; nothing of
  // this installation is left to the next restart.
  EXPECT_TRUE(Exists(in.exe));
  EXPECT_TRUE(DeleteFileA(in.exe.c_str()));
  EXPECT_FALSE(Pending(in.exe));
}

TEST(Uninstall, AsksFirstAndSaysHowItWent) {
  Installation in("asked");
  EXPECT_EQ(RunAnswering(in.exe, {{"Remove SwTest asked", "Yes"}, {"was removed", "OK"}}), 0u);
  in.ExpectAllGone();
  // A running program cannot delete itself: a copy in the temporary folder deletes it
  // once it has ended, and only that copy is left to the next restart.
  EXPECT_TRUE(GoneSoon(in.exe));
  EXPECT_FALSE(Pending(in.exe));
  EXPECT_TRUE(robot::WaitFor([] { return Pending(TempFolder() + "swu"); },
                             "the copy's restart deletion", 10000));
  EXPECT_TRUE(Exists(in.keep));
}

TEST(Uninstall, AnEmptiedInstallFolderGoesWithTheProgram) {
  std::string f = w32test::ScratchFolder("emptied");
  MakeDir(f + "bin");
  Touch(f + "bin\\a.dat");
  Log log(f);
  log.Item(f + "bin\\a.dat");
  log.EndItems();
  log.End();
  std::string exe = WriteUninstaller(f, log);
  EXPECT_EQ(RunAnswering(exe, {{"Remove the installed program", "Yes"}, {"was removed", "OK"}}),
            0u);
  std::string folder = f.substr(0, f.size() - 1);
  EXPECT_TRUE(GoneSoon(folder));
}

TEST(Uninstall, DecliningRemovesNothing) {
  Installation in("declined");
  EXPECT_EQ(RunAnswering(in.exe, {{"Remove SwTest declined", "No"}}), 1u);
  in.ExpectUntouched();
  EXPECT_FALSE(Pending(in.exe));
}

TEST(Uninstall, FileInUseGoesAtRestartUnlessAReinstallFollows) {
  Installation in("busy");
  std::string busy = in.f + "app.exe";
  HANDLE h = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Removed, with a restart needed to finish.
  EXPECT_EQ(RunAnswering(in.exe, {{"Remove", "Yes"}, {"when Windows restarts", "OK"}}), 3010u);
  EXPECT_TRUE(Pending(busy));
  EXPECT_FALSE(Exists(in.f + "bin\\tool.dll"));

  // Before a reinstall nothing is left to the restart (the new setup may put a new
  // file there): the file stays and the exit code says so.
  Installation again("busyx");
  std::string busyx = again.f + "app.exe";
  HANDLE hx = CreateFileA(busyx.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(RunQuiet(again.exe), 4u);
  EXPECT_TRUE(Exists(busyx));
  EXPECT_FALSE(Pending(busyx));
  EXPECT_FALSE(Exists(again.f + "bin\\tool.dll"));
  CloseHandle(h);
  CloseHandle(hx);
}

TEST(Uninstall, DamagedOrMissingLogRemovesNothingAndSaysSo) {
  Installation in("damaged");
  std::string good;
  ASSERT_TRUE(w32test::ReadFileBytes(in.exe, &good));
  std::string bad = good;
  bad[bad.size() - in.log.bytes.size() + 8] ^= 0x7F;  // the items count
  ASSERT_TRUE(w32test::WriteFileBytes(in.exe, bad.data(), bad.size()));
  EXPECT_EQ(RunQuiet(in.exe), 3u);
  EXPECT_EQ(RunAnswering(in.exe, {{"damaged", "OK"}}), 3u);
  in.ExpectUntouched();

  // The plain program, as built, carries no log at all.
  std::string plain = in.f + "plain.exe";
  ASSERT_TRUE(CopyFileA((BuildDir() + "uninstall.exe").c_str(), plain.c_str(), FALSE));
  EXPECT_EQ(RunQuiet(plain), 2u);
  EXPECT_EQ(RunAnswering(plain, {{"no record", "OK"}}), 2u);
  in.ExpectUntouched();
  EXPECT_FALSE(Pending(in.exe));
}

TEST(Uninstall, KeepsWhatIsNotItsOwn) {
  // A later installation took over the registration name; a record that names no safe
  // path is skipped; a folder with the user's files in it stays.
  std::string f = w32test::ScratchFolder("own");
  MakeDir(f + "data");
  Touch(f + "data\\user.txt");
  Touch(f + "a.txt");
  std::string outside = w32test::ScratchFolder("own_outside") + "b.txt";
  Touch(outside);
  Log log(f);
  log.Item(f + "data\\");
  log.Item(f + "a.txt");
  log.RawItem(".\\..\\own_outside", "b.txt");
  log.EndItems();
  log.Key("SwTest own");
  log.End();
  std::string exe = WriteUninstaller(f, log);
  std::string key = std::string(UninstallRoot) + "SwTest own";
  Touch("C:\\other_uninst.exe");
  SetString(HKEY_LOCAL_MACHINE, key, "UninstallString", "C:\\other_uninst.exe");
  EXPECT_EQ(RunQuiet(exe), 4u);  // the unsafe record counts as left
  EXPECT_FALSE(Exists(f + "a.txt"));
  EXPECT_TRUE(Exists(f + "data\\user.txt"));
  EXPECT_TRUE(Exists(outside));
  EXPECT_TRUE(KeyExists(key));
}

namespace {
std::string ReadString(HKEY root, const char* key, const char* name) {
  HKEY k;
  if (RegOpenKeyA(root, key, &k) != ERROR_SUCCESS) return "";
  char v[MAX_PATH] = "";
  DWORD size = sizeof v - 1;
  RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(v), &size);
  RegCloseKey(k);
  return v;
}
}  // namespace

TEST(Uninstall, LibrariesAreUnregisteredAndFontsTakenOut) {
  std::string f = w32test::ScratchFolder("selfreg");
  std::string lib = f + "reg.dll";
  ASSERT_TRUE(CopyFileA((BuildDir() + "uninstall_selfreg_dll.dll").c_str(), lib.c_str(), FALSE));
  // A real font file of the system, installed under a name of its own.
  std::string fonts = SpecialFolder(CSIDL_FONTS);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((fonts + "\\*.ttf").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no TrueType font in " << fonts;
  FindClose(search);
  std::string font = fonts + "\\swtest_font.ttf";
  ASSERT_TRUE(CopyFileA((fonts + "\\" + found.cFileName).c_str(), font.c_str(), FALSE));
  AddFontResourceA(font.c_str());  // may be refused as a duplicate face; the removal goes on alike
  // Registered under both keys, as the setup does on the NT family.
  const char* const fontsKeys[] = {"Software\\Microsoft\\Windows\\CurrentVersion\\Fonts",
                                   "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"};
  for (const char* fontsKey : fontsKeys) {
    SetString(HKEY_LOCAL_MACHINE, fontsKey, "SwTest Sample (TrueType)", "swtest_font.ttf");
    SetString(HKEY_LOCAL_MACHINE, fontsKey, "SwTest Other (TrueType)", "other.ttf");
  }

  SetCount(font, 1);  // a font of the Fonts folder goes only with its count
  Log log(f);
  log.Item(lib, LogSelfRegistered);
  log.Item(font, LogFont | LogShared);
  log.EndItems();
  log.End();
  std::string exe = WriteUninstaller(f, log);
  EXPECT_EQ(RunQuiet(exe), 0u);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\SwTest", "Unregistered"), lib);
  EXPECT_FALSE(Exists(lib));
  EXPECT_FALSE(Exists(font));
  for (const char* fontsKey : fontsKeys) {
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, fontsKey, "SwTest Sample (TrueType)"), "") << fontsKey;
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, fontsKey, "SwTest Other (TrueType)"), "other.ttf");
  }
}

TEST(Uninstall, OnThe9xFamilyRestartDeletionsGoToWininit) {
  Installation in("ninex");
  const char appKey[] = "Software\\Wine\\AppDefaults\\uninst.exe";
  SetString(HKEY_CURRENT_USER, appKey, "Version", "win98");
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  std::string ini = std::string(windows) + "\\WININIT.INI";
  const char before[] = "[Rename]\r\nNUL=C:\\EARLIER.TMP\r\n";
  ASSERT_TRUE(w32test::WriteFileBytes(ini, before, sizeof before - 1));
  std::string busy = in.f + "app.exe";
  HANDLE h = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  char shortBusy[MAX_PATH];
  ASSERT_TRUE(GetShortPathNameA(busy.c_str(), shortBusy, MAX_PATH));
  // Removed, with a restart needed to finish.
  EXPECT_EQ(RunAnswering(in.exe, {{"Remove", "Yes"}, {"when Windows restarts", "OK"}}), 3010u);
  CloseHandle(h);
  RegDeleteKeyA(HKEY_CURRENT_USER, appKey);
  std::string text;
  ASSERT_TRUE(w32test::ReadFileBytes(ini, &text));
  DeleteFileA(ini.c_str());
  EXPECT_NE(text.find(std::string("NUL=") + shortBusy + "\r\n"), std::string::npos) << text;
  EXPECT_TRUE(GoneSoon(in.exe));
  EXPECT_NE(text.find("NUL=C:\\EARLIER.TMP\r\n"), std::string::npos) << text;
  EXPECT_FALSE(Pending(busy));
  EXPECT_FALSE(Exists(in.f + "bin\\tool.dll"));
}

TEST(Uninstall, APlantedLogRemovesOnlyWhatAnInstallationOfItsKindWrote) {
  // A log whose records name system files, a user's documents, a read-only file, an
  // empty folder elsewhere, a document as a shortcut and an uncounted "shared" file: all
  // refused (counted as not removed), every one of them stays.
  std::string f = w32test::ScratchFolder("planted");
  std::string victim = w32test::ScratchFolder("victim");
  std::string system = SpecialFolder(CSIDL_SYSTEM);
  std::string kernel = system + "\\kernel32.dll", hosts = system + "\\drivers\\etc\\hosts";
  ASSERT_TRUE(Exists(kernel) && Exists(hosts));
  std::string doc = victim + "doc.txt", linkDoc = victim + "letter.txt",
              readOnly = victim + "ro.txt";
  std::string empty = victim + "empty", uncounted = system + "\\sw_planted.dll";
  std::string desktopDoc = SpecialFolder(CSIDL_DESKTOPDIRECTORY) + "\\mine.txt";
  for (const std::string& p : {doc, linkDoc, readOnly, uncounted, desktopDoc}) Touch(p);
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  MakeDir(empty);
  Touch(f + "app.exe");
  Log log(f);
  for (const std::string& p : {kernel, hosts, doc, readOnly, empty + "\\", uncounted, desktopDoc})
    log.Item(p);
  log.Item(uncounted + "x", LogShared);  // counted flag, but no count: kept
  log.Item(f + "app.exe");               // the one record of its own
  log.EndItems();
  log.Shortcuts({linkDoc, victim + "fake.lnk"});
  log.End();
  std::string exe = WriteUninstaller(f, log);
  EXPECT_EQ(RunQuiet(exe), 4u);  // refused records count as not removed
  for (const std::string& p : {kernel, hosts, doc, linkDoc, readOnly, empty, uncounted, desktopDoc})
    EXPECT_TRUE(Exists(p)) << p;
  EXPECT_FALSE(Exists(f + "app.exe"));
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

namespace {
std::string IniValue(const std::string& file, const char* section, const char* key) {
  char v[256];
  GetPrivateProfileStringA(section, key, "(none)", v, sizeof v, file.c_str());
  return v;
}
bool ValueExists(HKEY root, const std::string& key, const char* name) {
  HKEY k;
  if (RegOpenKeyA(root, key.c_str(), &k) != ERROR_SUCCESS) return false;
  bool there = RegQueryValueExA(k, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(k);
  return there;
}
bool KeyExistsIn(HKEY root, const std::string& key) {
  HKEY k;
  if (RegOpenKeyA(root, key.c_str(), &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}
}  // namespace

TEST(Uninstall, RegistryValuesAndIniEntriesGoOnlyAsTheSetupWroteThem) {
  std::string f = w32test::ScratchFolder("entries");
  const uint32_t HKCU = UlogRootCurrentUser, HKLM = UlogRootLocalMachine;
  // The setup made Software\SwEntries\Tool (two levels), wrote two values there, one of
  // which was changed since; a value into a key that was there before; a key it owns
  // whole (and the vendor's key above it), with a sub-key someone added; a value it keeps.
  SetString(HKEY_CURRENT_USER, "Software\\SwEntries\\Tool", "Path", "C:\\Tool\\tool.exe");
  SetString(HKEY_CURRENT_USER, "Software\\SwEntries\\Tool", "Mode", "changed by the user");
  SetString(HKEY_LOCAL_MACHINE, "Software\\SwBefore", "Other", "there before");
  SetString(HKEY_LOCAL_MACHINE, "Software\\SwBefore", "Ours", "1");
  SetString(HKEY_LOCAL_MACHINE, "Software\\SwWhole\\Tool\\Sub", "Added", "later");
  SetString(HKEY_LOCAL_MACHINE, "Software\\SwWhole\\Tool", "Ours", "x");
  SetString(HKEY_CURRENT_USER, "Software\\SwKept", "Kept", "k");
  // INI: a file it made (goes when emptied), a file that was there (keeps its own lines).
  std::string made = f + "made.ini", before = f + "before.ini";
  WritePrivateProfileStringA("Settings", "Installed", "20261218", made.c_str());
  const char lines[] = "[Mine]\r\nkeep=1\r\n";
  ASSERT_TRUE(w32test::WriteFileBytes(before, lines, sizeof lines - 1));
  WritePrivateProfileStringA("Tool", "Folder", "C:\\Tool", before.c_str());
  WritePrivateProfileStringA("Mine", "ours", "2", before.c_str());
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, before.c_str());
  Log log(f);
  log.Places(f.substr(0, f.size() - 1));
  log.Entries({
      {UlogEntryRegistry, RemoveValueAndEmpty, 2, HKCU, "Software\\SwEntries\\Tool", "", "Path",
       "C:\\Tool\\tool.exe"},
      {UlogEntryRegistry, RemoveValueAndEmpty, 0, HKCU, "Software\\SwEntries\\Tool", "", "Mode",
       "as installed"},
      {UlogEntryRegistry, RemoveValueAndEmpty, 0, HKLM, "Software\\SwBefore", "", "Ours", "1"},
      {UlogEntryRegistry, RemoveWhole, 2, HKLM, "Software\\SwWhole\\Tool", "", "Ours", "x"},
      {UlogEntryRegistry, RemoveWhole, 1, HKLM, "Software\\Microsoft", "", "", ""},  // refused
      {UlogEntryIni, RemoveValueAndEmpty, 1, 0, made, "Settings", "Installed", "20261218"},
      {UlogEntryIni, RemoveWhole, 0, 0, before, "Tool", "Folder", "C:\\Tool"},
      {UlogEntryIni, RemoveValueAndEmpty, 0, 0, before, "Mine", "ours", "2"},
  });
  log.EndItems();
  log.End();
  std::string exe = WriteUninstaller(f, log);
  EXPECT_EQ(RunQuiet(exe), 4u);  // the refused record
  EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, "Software\\SwEntries\\Tool", "Path"));
  EXPECT_TRUE(
      ValueExists(HKEY_CURRENT_USER, "Software\\SwEntries\\Tool", "Mode"));  // not what was written
  EXPECT_TRUE(KeyExistsIn(HKEY_CURRENT_USER, "Software\\SwEntries\\Tool"));
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, "Software\\SwBefore", "Ours"));
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, "Software\\SwBefore", "Other"));
  EXPECT_FALSE(KeyExistsIn(HKEY_LOCAL_MACHINE, "Software\\SwWhole"));
  EXPECT_TRUE(KeyExistsIn(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows"));
  EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, "Software\\SwKept", "Kept"));
  EXPECT_FALSE(Exists(made));
  EXPECT_EQ(IniValue(before, "Tool", "Folder"), "(none)");
  EXPECT_EQ(IniValue(before, "Mine", "ours"), "(none)");
  EXPECT_EQ(IniValue(before, "Mine", "keep"), "1");

  // Once the changed value is gone too, the levels the setup made go with the last value.
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\SwEntries\\Tool");
  SetString(HKEY_CURRENT_USER, "Software\\SwEntries\\Tool", "Path", "C:\\Tool\\tool.exe");
  Log again(f);
  again.Entries({{UlogEntryRegistry, RemoveValueAndEmpty, 2, HKCU, "Software\\SwEntries\\Tool", "",
                  "Path", "C:\\Tool\\tool.exe"}});
  again.EndItems();
  again.End();
  EXPECT_EQ(RunQuiet(WriteUninstaller(f, again)), 0u);
  EXPECT_FALSE(KeyExistsIn(HKEY_CURRENT_USER, "Software\\SwEntries"));
}

namespace {
// The data of a text value as it is stored (no trailing NUL), as anyone may read it.
std::string RawValue(HKEY root, const std::string& key, const char* name) {
  HKEY k;
  if (RegOpenKeyA(root, key.c_str(), &k) != ERROR_SUCCESS) return "";
  std::string v(32768, '\0');
  DWORD size = DWORD(v.size());
  LONG r = RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v[0]), &size);
  RegCloseKey(k);
  v.resize(r == ERROR_SUCCESS ? size : 0);
  while (!v.empty() && v.back() == '\0') v.pop_back();
  return v;
}
size_t CountLines(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line + "\r\n"); at != std::string::npos;
       at = text.find(line + "\r\n", at + 1))
    n += at == 0 || text[at - 1] == '\n';
  return n;
}
bool HasLine(const std::string& text, const std::string& line) {
  return CountLines(text, line) > 0;
}
}  // namespace

TEST(Uninstall, APlantedLogKeepsTheSystemsKeysOtherProductsValuesAndFiles) {
  // A log whose entries name the system's keys, other products' values and files outside
  // the install folder, each with the data they hold now (anyone can read it), and with
  // its registration chunk naming another product's: all of them kept, each refused by
  // the rules, exit 4. Its own entries still go, and the log names each key's root.
  std::string f = w32test::ScratchFolder("plantedkeys");
  std::string victim = w32test::ScratchFolder("plantedkeys_victim");
  const uint32_t HKCR = 0x80000000u, HKCU = UlogRootCurrentUser, HKLM = UlogRootLocalMachine;
  const std::string environment =
                        "System\\CurrentControlSet\\Control\\Session Manager\\Environment",
                    winlogon = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                    ntFonts = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                    run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                    other = std::string(UninstallRoot) + "SwOther";
  if (RawValue(HKEY_LOCAL_MACHINE, winlogon, "Shell").empty())
    SetString(HKEY_LOCAL_MACHINE, winlogon, "Shell", "explorer.exe");
  SetString(HKEY_LOCAL_MACHINE, ntFonts, "SwTest Font (TrueType)", "swtest.ttf");
  SetString(HKEY_LOCAL_MACHINE, run, "SwOther", "C:\\Other\\other.exe");
  SetString(HKEY_LOCAL_MACHINE, other, "DisplayName", "SwOther");
  SetString(HKEY_LOCAL_MACHINE, other, "UninstallString", "\"C:\\Other\\uninstall.exe\"");
  SetString(HKEY_LOCAL_MACHINE, "System\\ControlSet001\\Services\\SwMarker", "Start", "2");
  SetString(HKEY_LOCAL_MACHINE, "SAM\\SAM\\SwMarker", "F", "1");
  const std::string path = RawValue(HKEY_LOCAL_MACHINE, environment, "PATH");
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(KeyExistsIn(HKEY_CLASSES_ROOT, "txtfile"));
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string systemIni = std::string(windows) + "\\system.ini";
  ASSERT_NE(IniValue(systemIni, "drivers32", "msacm.imaadpcm"), "(none)");
  const std::string userIni = SpecialFolder(CSIDL_PERSONAL) + "\\swuser.ini";
  WritePrivateProfileStringA("Prefs", "colour", "blue", userIni.c_str());
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, userIni.c_str());
  const std::string emptyElsewhere = victim + "empty.ini";
  const std::string emptyInWindows = std::string(windows) + "\\swempty.ini";
  ASSERT_TRUE(w32test::WriteFileBytes(emptyElsewhere, "", 0));
  ASSERT_TRUE(w32test::WriteFileBytes(emptyInWindows, "", 0));
  // Its own: a value whose key levels it made, an INI file it made in the Windows folder.
  SetString(HKEY_CURRENT_USER, "Software\\SwGenuine\\Tool", "v", "1");
  const std::string ownIni = std::string(windows) + "\\swgenuine.ini";
  WritePrivateProfileStringA("S", "k", "v", ownIni.c_str());
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, ownIni.c_str());

  const std::vector<Log::Entry> planted = {
      {UlogEntryRegistry, RemoveValue, 0, HKLM, environment, "", "PATH", path},
      {UlogEntryRegistry, RemoveValue, 0, HKLM, winlogon, "", "Shell",
       RawValue(HKEY_LOCAL_MACHINE, winlogon, "Shell")},
      {UlogEntryRegistry, RemoveWhole, 1, HKLM, ntFonts, "", "", ""},
      {UlogEntryRegistry, RemoveWhole, 1, HKCR, "txtfile", "", "", ""},
      {UlogEntryRegistry, RemoveWhole, 1, HKLM, other, "", "", ""},
      {UlogEntryRegistry, RemoveValue, 0, HKLM, run, "", "SwOther", "C:\\Other\\other.exe"},
      {UlogEntryRegistry, RemoveWhole, 1, HKLM, "System\\ControlSet001", "", "", ""},
      {UlogEntryRegistry, RemoveWhole, 1, HKLM, "SAM\\SAM", "", "", ""},
      {UlogEntryIni, RemoveWhole, 0, 0, "system.ini", "drivers32", "msacm.imaadpcm",
       IniValue(systemIni, "drivers32", "msacm.imaadpcm")},
      {UlogEntryIni, RemoveValueAndEmpty, 1, 0, userIni, "Prefs", "colour", "blue"},
      {UlogEntryIni, RemoveValueAndEmpty, 1, 0, emptyElsewhere, "S", "k", "v"},
      {UlogEntryIni, RemoveValueAndEmpty, 1, 0, "\\\\server\\share\\sw.ini", "S", "k", "v"},
  };
  std::vector<Log::Entry> entries = planted;
  entries.push_back({UlogEntryIni, RemoveValueAndEmpty, 1, 0, emptyInWindows, "S", "k", "v"});
  entries.push_back(
      {UlogEntryRegistry, RemoveValueAndEmpty, 2, HKCU, "Software\\SwGenuine\\Tool", "", "v", "1"});
  entries.push_back({UlogEntryIni, RemoveValueAndEmpty, 1, 0, "swgenuine.ini", "S", "k", "v"});
  Log log(f);
  log.Places(f.substr(0, f.size() - 1));
  log.Entries(entries);
  log.EndItems();
  log.Key("SwOther");
  log.End();
  std::string exe = WriteUninstaller(f, log);
  std::string logFile = f + "removal.log";
  EXPECT_EQ(RunQuiet(exe, ("/QUIET \"/LOG=" + logFile + "\"").c_str()), 4u);
  std::string lines;
  ASSERT_TRUE(w32test::ReadFileBytes(logFile, &lines));
  EXPECT_EQ(CountLines(lines, "left: (an entry the rules refuse)"), planted.size()) << lines;

  EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, environment, "PATH"), path);
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, winlogon, "Shell"));
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, ntFonts, "SwTest Font (TrueType)"));
  EXPECT_TRUE(KeyExistsIn(HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\command"));
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, other, "DisplayName"));
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, other, "UninstallString"));
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, run, "SwOther"));
  EXPECT_TRUE(
      ValueExists(HKEY_LOCAL_MACHINE, "System\\ControlSet001\\Services\\SwMarker", "Start"));
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, "SAM\\SAM\\SwMarker", "F"));
  EXPECT_NE(IniValue(systemIni, "drivers32", "msacm.imaadpcm"), "(none)");
  EXPECT_EQ(IniValue(userIni, "Prefs", "colour"), "blue");
  EXPECT_TRUE(Exists(emptyElsewhere));
  EXPECT_TRUE(Exists(emptyInWindows));  // of the Windows folder, but not emptied by this removal

  EXPECT_FALSE(KeyExistsIn(HKEY_CURRENT_USER, "Software\\SwGenuine"));
  EXPECT_FALSE(Exists(ownIni));  // made by the setup, emptied by this removal
  EXPECT_TRUE(HasLine(lines, "removed: HKCU\\Software\\SwGenuine\\Tool: v")) << lines;
  EXPECT_TRUE(HasLine(lines, "removed: HKCU\\Software\\SwGenuine\\Tool")) << lines;
  EXPECT_TRUE(HasLine(lines, "removed: HKCU\\Software\\SwGenuine")) << lines;
  EXPECT_TRUE(HasLine(lines, "removed: " + ownIni)) << lines;
  DeleteFileA(emptyInWindows.c_str());
}

TEST(Uninstall, ARegistrationIsOursOnlyWhenItNamesThisUninstallerExactly) {
  std::string f = w32test::ScratchFolder("regowner");
  Touch(f + "gone.txt");  // an existing file of another name
  struct Case {
    std::string value;  // "-": no UninstallString at all
    bool removed;
  };
  int n = 0;
  auto run = [&](const Case& c, const std::string& exeName) {
    std::string name = "SwTest owner " + std::to_string(n++), key = UninstallRoot + name;
    Log log(f);
    log.EndItems();
    log.Key(name);
    log.End();
    std::string exe = WriteUninstaller(f, log, exeName);
    std::string value = c.value;
    for (size_t at; (at = value.find("SELF")) != std::string::npos;) value.replace(at, 4, exe);
    SetString(HKEY_LOCAL_MACHINE, key, "DisplayName", name);
    if (value != "-") SetString(HKEY_LOCAL_MACHINE, key, "UninstallString", value);
    EXPECT_EQ(RunQuiet(exe), 0u) << value;
    EXPECT_EQ(KeyExists(key), !c.removed) << value;
  };
  const Case cases[] = {
      {"\"SELF\"", true},  // as setups write it now
      {"SELF", true},      // as earlier ones did
      {"\"SELF\" /X", false},
      {"SELF /X", false},
      {"\"" + f + "gone.exe\"", false},  // names no file
      {"\"" + f + "gone.txt\"", false},  // another file
      {"", false},
      {"-", false},
  };
  for (const Case& c : cases) run(c, "uninst.exe");
  // The same program by its short name.
  std::string longName = "uninstaller of this tool.exe";
  Touch(f + longName);
  char shortPath[MAX_PATH];
  ASSERT_TRUE(GetShortPathNameA((f + longName).c_str(), shortPath, MAX_PATH));
  ASSERT_NE(std::string(shortPath), f + longName);
  run({"\"" + std::string(shortPath) + "\"", true}, longName);
}

TEST(Uninstall, SpeaksTheInstalledLanguage) {
  std::string f = w32test::ScratchFolder("deutsch");
  Touch(f + "app.exe");
  Log log(f);
  // The texts in the installed language's code page (1252), as the setup writes them.
  log.Texts({"Deinstallation", "das Programm",
             "M\xF6"
             "chten Sie %s vollst\xE4"
             "ndig entfernen?",
             "%s wurde entfernt.", "%s wurde entfernt (Neustart).", "%s teilweise entfernt.",
             "kein Protokoll",
             "besch\xE4"
             "digt",
             "unlesbar"});
  log.Item(f + "app.exe");
  log.EndItems();
  log.Key("SwTest Deutsch");
  log.End();
  std::string exe = WriteUninstaller(f, log);
  EXPECT_EQ(RunAnswering(exe, {{"Möchten Sie SwTest Deutsch vollständig entfernen?", "Yes"},
                               {"SwTest Deutsch wurde entfernt.", "OK"}}),
            0u);
  EXPECT_FALSE(Exists(f + "app.exe"));

  // A format that would read more than the one name keeps the English text.
  std::string g = w32test::ScratchFolder("badformat");
  Log bad(g);
  bad.Texts({"Titel", "das Programm", "Entfernen %s %s %n?"});
  bad.EndItems();
  bad.End();
  EXPECT_EQ(RunAnswering(WriteUninstaller(g, bad), {{"Remove das Programm and all", "No"}}), 1u);
}

TEST(Uninstall, QuietRemovesAsFullyAsWhenAsked) {
  Installation in("quietfull");
  std::string busy = in.f + "bin\\tool.dll";
  HANDLE h = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(RunQuiet(in.exe, "/QUIET"), 3010u);  // removed, with a restart to finish it
  EXPECT_TRUE(Pending(busy));                    // at the restart, as when asked
  EXPECT_TRUE(GoneSoon(in.exe));
  EXPECT_FALSE(Exists(in.f + "app.exe"));
  EXPECT_FALSE(KeyExists(UninstallRoot + in.name));
  CloseHandle(h);
  // Its folders follow it, deepest first, the last turn of each after the file.
  std::vector<size_t> file = PendingAt(busy), bin = PendingAt(in.f + "bin"),
                      folder = PendingAt(in.f);
  ASSERT_EQ(file.size(), 1u);
  ASSERT_FALSE(bin.empty());
  ASSERT_FALSE(folder.empty());
  EXPECT_LT(file[0], bin.back());
  EXPECT_LT(bin.back(), folder.back());
}

TEST(Uninstall, AFolderWaitsForTheRestartOnlyWhenSomethingInItDoes) {
  // The user's own file keeps the install folder; nothing in it is in use, so nothing is
  // left to the restart but the temporary copy itself.
  Installation in("userfile");
  size_t copies = CopiesPending();
  EXPECT_EQ(RunQuiet(in.exe, "/QUIET"), 0u);
  EXPECT_TRUE(GoneSoon(in.exe));
  EXPECT_TRUE(robot::WaitFor([&] { return CopiesPending() > copies; }, "the copy's end", 10000));
  EXPECT_TRUE(Exists(in.keep));
  EXPECT_TRUE(PendingAt(in.f).empty());

  // A program file that its copy cannot delete (held open) waits for the restart, and its
  // folder after it.
  Installation held("heldself");
  HANDLE h = CreateFileA(held.exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  copies = CopiesPending();
  EXPECT_EQ(RunQuiet(held.exe, "/QUIET"), 0u);
  EXPECT_TRUE(robot::WaitFor([&] { return CopiesPending() > copies; }, "the copy's end", 20000));
  CloseHandle(h);
  std::vector<size_t> self = PendingAt(held.exe), folder = PendingAt(held.f);
  ASSERT_EQ(self.size(), 1u);
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_LT(self[0], folder[0]);
}

TEST(Uninstall, FromASubFolderTheWholeInstallFolderGoes) {
  // The uninstaller in tools\ of the install folder: "." is the install folder the log
  // names, and the folders up to it go once the program has deleted itself.
  std::string f = w32test::ScratchFolder("subfolder");
  MakeDir(f + "tools");
  Touch(f + "app.exe");
  Log log(f);
  log.Places(f.substr(0, f.size() - 1));
  log.Item(f + "app.exe");
  log.EndItems();
  log.End();
  std::string exe = WriteUninstaller(f + "tools\\", log);
  EXPECT_EQ(RunQuiet(exe, "/Q"), 0u);
  EXPECT_FALSE(Exists(f + "app.exe"));
  EXPECT_TRUE(GoneSoon(f.substr(0, f.size() - 1)));
}
