#include "archive/loader.h"

#include "archive/language.h"
#include "archive/stub.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "unpack/unpack.h"
#include "win32/file.h"
#include "win32/memory.h"

namespace {

// The program file through kernel32.
class FileSource : public ArchiveSource {
 public:
  HANDLE file;
  bool Read(void* dest, uint32_t size) override {
    DWORD got = 0;
    // ReadFile also succeeds at the end of the file with fewer bytes, so a short count is a
    // failure here.
    return ReadFile(file, dest, size, &got, nullptr) && got == size;
  }
  bool Seek(uint32_t position) override { return SeekFileTo(file, position); }
  uint32_t Position() override { return uint32_t(FilePosition(file)); }
  bool Size(uint64_t* size) override {
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    // 0xFFFFFFFF is also a valid low half, as in a file of 0x1FFFFFFFF bytes, so the last error
    // decides.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    *size = uint64_t(high) << 32 | low;
    return true;
  }
  // Chunks are decoded straight from the file (no budget); the walk moves on by the
  // chunk's length whatever the stream consumed.
  bool Unpack(void* dest, uint32_t size, uint32_t) override {
    return UnpackToMemory(dest, size, file, 0).decoded;
  }
  void* Alloc(uint32_t size) override { return AllocBlock(size, false); }
  void Release(void* block) override { FreeBlock(block); }
};

}  // namespace

// Out of line: inlined into its caller it makes the setup program's image larger.
__attribute__((noinline)) bool ArchiveLoader() {
  CurrentLanguage = -1;
  uint32_t start = StubSize();
  if (!start) return false;
  lstrcpynA(Wide.dataFilePath, Wide.programPath, PathSize);
  FileSource source;
  source.file = OpenForReading(Wide.dataFilePath);
  if (source.file == INVALID_HANDLE_VALUE) return false;
  int status = WalkArchive(&source, start, &Archive);
  CloseHandle(source.file);
  if (status) return false;
  for (int i = 0; i < Archive.languageCount; ++i) {
    ArchiveLanguage& l = Archive.languages[i];
    l.folder = static_cast<char*>(AllocBlock(PathSize, true));
    if (!l.folder) return false;
    if (l.record.defaultFolder) lstrcpynA(l.folder, l.record.defaultFolder, PathSize);
    // On the NT family a language's texts are shown from its own code page.
    if (Wide.ntFamily && l.codePage) Wide.unicodeWindows = true;
  }
  SelectLanguage(Archive.defaultLanguage);
  if (Archive.complete) return true;
  const char* text = GetText(TextIncompleteNotice);
  if (*text) ShowMessage(text, MB_OK | MB_ICONINFORMATION);
  return false;
}

// Out of line: inlined into its callers it makes the setup program's image larger.
__attribute__((noinline)) void ReleaseArchive() {
  FileSource source;
  source.file = nullptr;
  ReleaseArchiveBlocks(&source, &Archive);
  for (ArchiveLanguage& l : Archive.languages) FreeBlock(l.folder), FreeBlock(l.positions);
  Archive = LoadedArchive{};
  CurrentLanguage = -1;
  CurrentBlock = nullptr;
  CurrentFiles = FileListView{0, nullptr};
}
