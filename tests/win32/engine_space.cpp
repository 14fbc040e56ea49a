// rig-options: --small-drive 1m
// Free space and folders under Wine: folder creation on nested, root and file paths; the
// drive queries and the space test on a real 1 MiB drive (D:, a tmpfs whose geometry is
// known: 8 sectors of 512 bytes per cluster, 256 clusters); the access test on real
// read-only files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "archive/language.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "engine_fixture.h"
#include "install/install_folder.h"
#include "install/space.h"
#include "w32test.h"

namespace {

bool SmallDrive() { return getenv("SW_SMALL_DRIVE") != nullptr; }
#define NEED_SMALL_DRIVE() \
  if (!SmallDrive())       \
  GTEST_SKIP() << "no small drive D: (the rig mounts one only when started as root)"

std::string Current() {
  char c[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, c);
  return c;
}

bool IsFolder(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(CreateFolderPath, NestedRootAndFilePaths) {
  std::string base = w32test::ScratchFolder("folders");
  EXPECT_EQ(CreateFolderPath((base + "A\\B\\file.txt").c_str()), 0);
  EXPECT_TRUE(IsFolder(base + "A\\B"));
  EXPECT_FALSE(w32test::FileExists(base + "A\\B\\file.txt"));
  EXPECT_EQ(Current(), base + "A\\B");  // the deepest folder becomes current
  // Without a final backslash the last element is taken for a file name.
  EXPECT_EQ(CreateFolderPath((base + "C\\D").c_str()), 0);
  EXPECT_TRUE(IsFolder(base + "C"));
  EXPECT_FALSE(w32test::FileExists(base + "C\\D"));
  EXPECT_EQ(CreateFolderPath((base + "E\\").c_str()), 0);
  EXPECT_TRUE(IsFolder(base + "E"));
  // Existing folders are entered again without harm.
  EXPECT_EQ(CreateFolderPath((base + "A\\B\\").c_str()), 0);
  // A drive root is entered, nothing is created.
  EXPECT_EQ(CreateFolderPath("C:\\"), 0);
  EXPECT_EQ(Current(), "C:\\");
  // A file where a folder should be: the walk stops there.
  ASSERT_TRUE(w32test::WriteFileBytes(base + "plain", "x", 1));
  EXPECT_EQ(CreateFolderPath((base + "plain\\sub\\x").c_str()), 1);
  EXPECT_FALSE(IsFolder(base + "plain\\sub"));
  // A single name is made in the current folder.
  SetCurrentDirectoryA(base.c_str());
  EXPECT_EQ(CreateFolderPath("single"), 0);
  EXPECT_TRUE(IsFolder(base + "single"));
  // A drive that does not exist.
  EXPECT_EQ(CreateFolderPath("Q:\\x\\y\\"), 1);
}

// The levels of the install folder's path the run created: those missing before and
// there after; kept when the page takes the same folder again, none for one that was there.
TEST(InstallFolder, TheLevelsTheRunCreated) {
  ASSERT_TRUE(AllocateRunBuffers());
  std::string base = w32test::ScratchFolder("levels");
  auto choose = [](const std::string& folder) { lstrcpyA(Wide.installFolder, folder.c_str()); };
  choose(base + "Pub\\Tool");
  EXPECT_FALSE(EnterInstallFolder());
  ASSERT_TRUE(CreateInstallFolder());
  EXPECT_EQ(Wide.createdLevels, 2);
  choose(base + "Pub\\Tool\\");  // Back, then Next again
  EXPECT_TRUE(EnterInstallFolder());
  EXPECT_EQ(Wide.createdLevels, 2);
  choose(base + "Pub");
  EXPECT_TRUE(EnterInstallFolder());
  EXPECT_EQ(Wide.createdLevels, 0);
  choose(base + "Pub\\Other");
  EXPECT_FALSE(EnterInstallFolder());
  ASSERT_TRUE(CreateInstallFolder());
  EXPECT_EQ(Wide.createdLevels, 1);
  // A level that cannot be made is not counted: a file stands where its folder would.
  ASSERT_TRUE(w32test::WriteFileBytes(base + "plain", "x", 1));
  choose(base + "plain\\sub\\deeper");
  EXPECT_FALSE(EnterInstallFolder());
  EXPECT_FALSE(CreateInstallFolder());
  EXPECT_EQ(Wide.createdLevels, 0);
}

TEST(DriveQueries, KnownGeometryOfTheSmallDrive) {
  NEED_SMALL_DRIVE();
  EXPECT_EQ(ClusterKilobytes("D:\\"), 4u);
  EXPECT_EQ(FreeKilobytes("D:\\"), 1024u);
  EXPECT_EQ(FreeKilobytes("D:\\no\\such\\folder\\"), 1024u);  // only the drive counts
  EXPECT_EQ(FreeKilobytes("d:"), 1024u);
  // A file of 5000 bytes takes two clusters.
  ASSERT_TRUE(w32test::WriteFileBytes("D:\\five", std::string(5000, 'x').data(), 5000));
  EXPECT_EQ(FreeKilobytes("D:\\"), 1016u);
  DeleteFileA("D:\\five");
}

TEST(DriveQueries, UnknownDrives) {
  EXPECT_EQ(FreeKilobytes("Q:\\"), 0xFFFFFFFFu);
  EXPECT_EQ(ClusterKilobytes("Q:\\"), 32u);
  EXPECT_EQ(FreeKilobytes("\\\\server\\share\\"), 0xFFFFFFFFu);
  EXPECT_NE(FreeKilobytes("C:\\"), 0xFFFFFFFFu);
}

class Space : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(AllocateRunBuffers()); }
  void Use(std::vector<fixture::Entry> entries) {
    fixture::Archive a;
    list.clear();
    fixture::Put32(list, uint32_t(entries.size()));
    for (fixture::Entry& e : entries) {
      // The space test reads only the sizes: no data is needed.
      std::string r = a.FileEntryRecord(e);
      reinterpret_cast<FileEntry*>(&r[0])->fileSize = sizes.empty() ? 0 : sizes.front();
      if (!sizes.empty()) sizes.erase(sizes.begin());
      list += r;
    }
    CurrentFiles = FileListOf(&list[0]);
  }
  static fixture::Entry File(const std::string& target, uint8_t kind = KindLoggedFile) {
    fixture::Entry e;
    e.target = target;
    e.kind = kind;
    return e;
  }
  FileEntry* At(uint32_t i) { return EntryAt(CurrentFiles, i); }
  std::vector<uint32_t> sizes;
  std::string list;
};

TEST_F(Space, ClusterRoundingAgainstTheFreeSpaceOfD) {
  NEED_SMALL_DRIVE();
  lstrcpyA(Wide.installFolder, "D:\\App\\");
  // 1 byte and 127 clusters less a little: needed 4096 + 520192, largest 520192,
  // total 1020 KB of the 1024 free.
  sizes = {1, 127 * 4096 - 100};
  Use({File("one"), File("big")});
  EXPECT_EQ(CheckSpace(), 0);
  // One byte more is a cluster more, twice (needed and largest): 1028 KB.
  sizes = {1, 127 * 4096 + 1};
  Use({File("one"), File("big")});
  EXPECT_EQ(CheckSpace(), ErrorDiskSpace);
  // Folders and source files count only for the largest file.
  sizes = {1, 127 * 4096 + 1};
  Use({File("one"), File("big", KindSourceFile)});
  EXPECT_EQ(CheckSpace(), 0);
}

TEST_F(Space, ExistingFilesCountOnlyWhatGrows) {
  NEED_SMALL_DRIVE();
  CreateDirectoryA("D:\\App", nullptr);
  ASSERT_TRUE(
      w32test::WriteFileBytes("D:\\App\\big", std::string(200 * 4096, 'x').data(), 200 * 4096));
  lstrcpyA(Wide.installFolder, "D:\\App\\");
  uint32_t freeKb = FreeKilobytes("D:\\");
  ASSERT_EQ(freeKb, 1024u - 800u);
  // Replacing the 200-cluster file by one of the same rounded size adds nothing to what
  // is needed, but room for the largest file (800 KB) is still kept: more than 224 free.
  sizes = {200 * 4096 - 10};
  Use({File("big")});
  EXPECT_EQ(CheckSpace(), ErrorDiskSpace);
  // A shrinking replacement frees nothing in the count; a small largest file fits.
  sizes = {10, 1000};
  Use({File("big"), File("small")});
  EXPECT_EQ(CheckSpace(), 0);  // needed 4096, largest 4096: 8 KB
  DeleteFileA("D:\\App\\big");
}

TEST_F(Space, ReadOnlyFilesAndFonts) {
  std::string base = w32test::ScratchFolder("readonly");
  lstrcpyA(Wide.installFolder, base.c_str());
  ASSERT_TRUE(w32test::WriteFileBytes(base + "locked.txt", "old", 3));
  SetFileAttributesA((base + "locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  fixture::Entry font = File("courier.ttf");
  font.base = BaseFonts;
  fixture::Entry newFont = File("enginetest-none.ttf");
  newFont.base = BaseFonts;
  Use({File("locked.txt"), File("new.txt"), font, newFont});
  ReadOnlyFilesFound = false;
  EXPECT_EQ(CheckSpace(), 0);
  EXPECT_TRUE(ReadOnlyFilesFound);
  EXPECT_TRUE(GetFileAttributesA((base + "locked.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  // A font the system already has stays when the installation is removed.
  EXPECT_EQ(At(2)->entryKind, KindKeptFile);
  EXPECT_EQ(At(3)->entryKind, KindLoggedFile);
  // A counted one as well in a setup of the first format, whose log then leaves it out;
  // in a setup of this format it stays logged, so that its removal lowers the count.
  font.shared = 1;
  static char rules[6];
  for (bool thisFormat : {false, true}) {
    Archive.languages[0].removalRules = ArchiveBlock{thisFormat ? rules : nullptr, 6};
    CurrentLanguage = 0;
    Use({font});
    EXPECT_EQ(CheckSpace(), 0);
    EXPECT_EQ(At(0)->entryKind, thisFormat ? KindLoggedFile : KindKeptFile) << thisFormat;
  }
  Archive.languages[0].removalRules = ArchiveBlock{};
  CurrentLanguage = -1;
  // Without read-only files the flag is cleared again.
  Use({File("new.txt")});
  EXPECT_EQ(CheckSpace(), 0);
  EXPECT_FALSE(ReadOnlyFilesFound);
  SetFileAttributesA((base + "locked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Space, AFileThatStaysReadOnlyStopsTheTest) {
  // A file of the host that the test user may read but neither write nor change: its
  // read-only attribute cannot be cleared.
  std::string folder, name;
  for (const char* path : {"Z:\\etc\\machine-id", "Z:\\usr\\lib\\os-release"}) {
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_READONLY)) continue;
    std::string p = path;
    folder = p.substr(0, p.rfind('\\') + 1), name = p.substr(p.rfind('\\') + 1);
    break;
  }
  if (folder.empty()) GTEST_SKIP() << "no read-only file of another user found on Z:";
  lstrcpyA(Wide.installFolder, folder.c_str());
  Use({File("enginetest-none"), File(name), File("never-reached")});
  Wide.errorSubject[0] = 0;
  EXPECT_EQ(CheckSpace(), ErrorReadOnlyFile);
  EXPECT_EQ(std::string(Wide.errorSubject), folder + name);
  EXPECT_TRUE(ReadOnlyFilesFound);
  EXPECT_TRUE(GetFileAttributesA((folder + name).c_str()) & FILE_ATTRIBUTE_READONLY);
}

}  // namespace
