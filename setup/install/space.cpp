// Drive space, and the space and access test of the folder page.
#include "install/space.h"

#include "archive/language.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "system/destinations.h"
#include "win32/file.h"
#include "win32/memory.h"
#include "win32/native_view.h"

bool ReadOnlyFilesFound;

// GetDiskFreeSpaceA of the path's drive root: "\\..." as it stands, "X:..." as "X:\".
static bool DriveGeometry(const char* path, DWORD* cluster, DWORD* freeClusters) {
  char root[PathSize];
  lstrcpynA(root, path, PathSize);
  if (!(path[0] == '\\' && path[1] == '\\') && root[0] && root[1] == ':')
    root[2] = '\\', root[3] = 0;
  DWORD sectors, bytes, total;
  if (!GetDiskFreeSpaceA(root, &sectors, &bytes, freeClusters, &total)) return false;
  *cluster = sectors * bytes;
  return true;
}

uint32_t FreeKilobytes(const char* path) {
  DWORD cluster, clusters;
  if (!DriveGeometry(path, &cluster, &clusters)) return 0xFFFFFFFFu;
  // Counted in 64 bits: a big drive's free space does not fit 32 bits of bytes.
  uint64_t kilobytes = uint64_t(cluster) * clusters / 1024;
  return kilobytes < 0xFFFFFFFFu ? uint32_t(kilobytes) : 0xFFFFFFFEu;
}

uint32_t ClusterKilobytes(const char* path) {
  DWORD cluster, clusters;
  if (!DriveGeometry(path, &cluster, &clusters)) return 32;
  return (cluster + 1023) / 1024;
}

// A user's setup runs without administrator rights: a folder its user cannot write (a
// machine's program folder) is refused before anything is installed, as a file there that
// cannot be created.
static int CheckWritable() {
  char* probe = Wide.errorSubject;
  JoinPath(probe, Wide.installFolder, "setup", PathSize - 8);
  HANDLE file = CreateFreshFile(probe, ".$$A");
  if (file == INVALID_HANDLE_VALUE) return ErrorCreateFile;
  CloseHandle(file);
  DeleteFileA(probe);
  return 0;
}

int CheckSpace() {
  if (Archive.platform & PlatformUserScope)
    if (int code = CheckWritable()) return code;
  uint32_t freeKb = FreeKilobytes(Wide.installFolder);
  uint32_t clusterKb = ClusterKilobytes(Wide.installFolder);
  if (!clusterKb) clusterKb = 1;
  if (clusterKb > (1u << 20))
    clusterKb = 1u << 20;  // a geometry no drive has: keep the byte count in 32 bits
  // Sizes counted in clusters: file sizes are 32 bits, so one 32-bit division each (the
  // image has no 64-bit division); the sums may pass 32 bits.
  const uint32_t cluster = clusterKb * 1024;
  auto round = [cluster](uint32_t bytes) { return bytes / cluster + (bytes % cluster != 0); };
  uint64_t needed = 0, largest = 0;
  ReadOnlyFilesFound = false;
  char* target = Wide.targetPath;
  FileListView list = CurrentFiles;
  FileEntry* entry = list.first;
  for (uint32_t i = 0; i < list.count; ++i, entry = NextEntry(entry)) {
    int inUse = ResolveDestination(entry, target);
    NativeFiles native(entry->baseFolder == BaseSystem);
    uint64_t size = round(entry->fileSize);
    if (size > largest) largest = size;
    if (entry->entryKind == KindSourceFile || entry->entryKind == KindFolder) continue;
    OwnedFile file(OpenForReading(target));
    if (!file.IsOpen()) {
      needed += size;
      continue;
    }
    uint64_t existing = round(GetFileSize(file.get(), nullptr));
    file.Close();
    if (size > existing) needed += size - existing;
    if (entry->baseFolder == BaseFonts) {
      // A font the system had before is not the installation's to remove. In a setup of
      // this format a counted one keeps the count's word instead: its count starts at 2
      // when it had none, and an earlier installation of this product about to be removed
      // holds one of its own.
      if (entry->entryKind == KindLoggedFile && (entry->sharedFile != 1 || !OfThisFormat()))
        entry->entryKind = KindKeptFile;
      continue;
    }
    if (inUse) continue;
    DWORD attributes = GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      if (!ReadOnlyFilesFound) lstrcpynA(Wide.errorSubject, target, PathSize);
      ReadOnlyFilesFound = true;
      SetFileAttributesA(target, attributes & ~FILE_ATTRIBUTE_READONLY);
      DWORD cleared = GetFileAttributesA(target);
      SetFileAttributesA(target, attributes);
      if (cleared == INVALID_FILE_ATTRIBUTES || (cleared & FILE_ATTRIBUTE_READONLY)) {
        lstrcpynA(Wide.errorSubject, target, PathSize);
        return ErrorReadOnlyFile;
      }
    }
  }
  if (freeKb == 0xFFFFFFFFu) return 0;
  uint64_t total = (largest + needed) * clusterKb;
  return total >= freeKb ? ErrorDiskSpace : 0;
}
