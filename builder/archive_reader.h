#pragma once
// A setup program read natively: the whole file in memory, walked with the same chunk
// walk as the setup program's loader, plus the data across the program file and its
// data volumes (.D01, .D02, ...).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/archive/archive.h"

namespace sw {

// Offset of the stub marker "wwgT)H" in an image, or -1.
int64_t FindStubMarker(const std::vector<uint8_t>& image);

class SetupFile {
 public:
  // Reads the file and walks its archive. False only when the file cannot be read or
  // carries no marker / a stub size of 0 (then `error` says which); a damaged archive
  // loads as far as it goes and reports it through status().
  bool Open(const std::filesystem::path& path, std::string* error);
  // Same over bytes already in memory (`path` names the volumes' stem).
  bool OpenBytes(std::vector<uint8_t> bytes, const std::filesystem::path& path,
                 std::string* error);
  ~SetupFile();

  const LoadedArchive& archive() const { return archive_; }
  LoadedArchive& archive() { return archive_; }
  int status() const { return status_; }
  uint32_t stubSize() const { return stub_; }
  const std::filesystem::path& path() const { return path_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  struct ChunkInfo {
    uint32_t position;  // of the header
    ChunkHeader header;
  };
  // Every chunk header the walk read, in file order.
  const std::vector<ChunkInfo>& chunks() const { return chunks_; }

  // The path of data volume n (n >= 1) beside the program file.
  std::filesystem::path VolumePath(int n) const;
  // Reads `count` bytes of the logical data at `offset`, across volumes; false (with
  // `error` naming the missing volume or the short data) when they are not all there.
  bool ReadData(uint64_t offset, uint32_t count, std::vector<uint8_t>* out, std::string* error);
  // The installed contents of an entry: unpacked (or rebuilt from its base entry, for a
  // patch) and compared with its checksum. False with `error` saying what failed.
  bool EntryContents(const FileEntry* entry, std::vector<uint8_t>* out, std::string* error);

 private:
  struct Volume {
    bool loaded = false;
    bool present = false;
    std::vector<uint8_t> bytes;  // the whole volume file
    uint32_t length = 0;          // its length field
    std::string error;            // why it is not present
  };
  bool LoadVolume(size_t n, std::string* error);
  std::filesystem::path path_;
  std::vector<uint8_t> bytes_;
  LoadedArchive archive_{};
  int status_ = ArchiveReadFailed;
  uint32_t stub_ = 0;
  std::vector<Volume> volumes_;
  std::vector<ChunkInfo> chunks_;
};

// Decodes a packed stream held in memory into exactly `size` bytes.
bool UnpackMemory(const uint8_t* packed, size_t packedSize, uint8_t* out, uint32_t size);

}  // namespace sw
