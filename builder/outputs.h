#pragma once
// The files a build writes: the data while it is packed, the outputs beside their final
// names, and the step that puts them in place all together or not at all.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "builder/project.h"

namespace sw {

// The data block's payload while it is made: a file without a name in the output's
// folder (the outputs will need the room there anyway), gone with the process. Its
// errors name `at`, where the project names the output.
class DataSpool {
 public:
  DataSpool(const fs::path& folder, const SourceLoc& at);
  ~DataSpool();
  DataSpool(const DataSpool&) = delete;
  DataSpool& operator=(const DataSpool&) = delete;

  void Append(std::span<const uint8_t> bytes);
  uint64_t Size() const { return size_; }
  // Writes out what is buffered; the spool is then ready to be copied and read from.
  void Flush();
  // Hands `take` the `length` bytes from `offset`, a piece at a time.
  void Read(uint64_t offset, uint64_t length,
            const std::function<void(std::span<const uint8_t>)>& take) const;
  int Descriptor() const { return fd_; }

 private:
  [[noreturn]] void Fail(const std::string& what, int error) const;
  SourceLoc at_;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::vector<uint8_t> buffer_;
};

// Files that a build reads, known by their identity (device and inode), so that no
// output, under whatever name or link, is ever one of them.
class InputFiles {
 public:
  // `what` names the input in an error: "the project file", "the source at file:line:col".
  void Add(const fs::path& path, const std::string& what);
  // The description of the input that `path` is (following links), or "" when it is
  // none or does not exist.
  std::string Find(const fs::path& path) const;

 private:
  struct Identity {
    dev_t device;
    ino_t inode;
    std::string what;
  };
  std::vector<Identity> files_;
};

// What stands at `path` when it is something an output may not replace, said as "a
// folder", "a pipe (FIFO)", "a device" or "a socket"; "" when nothing is there, or a
// regular file or a symbolic link (which an output replaces, never writes through).
std::string NoFileAt(const fs::path& path);

// Outputs written beside their final names and put in place by Commit: all of them, or
// on any failure none, the files that stood there before left as they were, and the
// folders made for them removed. Errors name `at`, where the project names the output.
class OutputFiles {
 public:
  explicit OutputFiles(const SourceLoc& at) : at_(at) {}
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Makes the folder `dir` and those above it that do not exist yet.
  void MakeFolder(const fs::path& dir);
  // Starts the file that will become `final`, under a new name beside it: created, never
  // opened if it exists, so a file or link planted there is not written through.
  // Returns its index for Write and CopyFrom.
  size_t Create(const fs::path& final);
  void Write(size_t file, std::span<const uint8_t> bytes);
  // Appends `length` bytes of `spool` from `offset`.
  void CopyFrom(size_t file, const DataSpool& spool, uint64_t offset, uint64_t length);
  // The name it is written under until Commit (for a step that works on the whole file).
  const fs::path& Temporary(size_t file) const { return files_[file].temporary; }
  // Puts every file in place, in the order created: the last one is the one that makes
  // the rest count (the setup program, behind its volumes). On a failure the files that
  // were already renamed are taken back and the earlier ones restored, then it throws.
  void Commit();

 private:
  struct File {
    fs::path final, temporary;
    int fd = -1;
  };
  [[noreturn]] void Fail(const File& f, const std::string& what, int error) const;
  SourceLoc at_;
  std::vector<File> files_;
  std::vector<fs::path> made_;  // folders made, the outermost first
  bool committed_ = false;
};

}  // namespace sw
