#pragma once
// A setup program read natively in bounded memory: its chunks walked straight from the
// file with the same walk as the setup program's loader, and the data read where it
// lies, across the program file and its data volumes (.D01, .D02, ...), as it is decoded.
// Memory holds the loaded chunks (at most ArchiveLoadLimit), a patch's two streams and a
// few buffers, whatever the size of the setup.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "builder/patch.h"
#include "core/archive/archive.h"

namespace sw {

// Offset of the stub marker "wwgT)H" in an image, or -1.
int64_t FindStubMarker(const std::vector<uint8_t>& image);

// A file read at any offset, kept open; or bytes in memory read the same way.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();
  // False with `error` saying why: it does not exist, is no regular file, cannot be read.
  bool Open(const std::filesystem::path& path, std::string* error);
  void Hold(std::vector<uint8_t> bytes);
  uint64_t size() const { return size_; }
  // The last Open failed because there is no such file.
  bool missing() const { return missing_; }
  // Reads `count` bytes at `offset`: true when they all came.
  bool ReadAt(uint64_t offset, void* into, size_t count) const;

 private:
  int fd_ = -1;
  std::vector<uint8_t> bytes_;
  uint64_t size_ = 0;
  bool missing_ = false;
};

class SetupFile {
 public:
  SetupFile();
  // Opens the file and walks its archive. False only when the file cannot be read or
  // carries no marker / a stub size of 0 (then `error` says which); a damaged archive
  // loads as far as it goes and reports it through status().
  bool Open(const std::filesystem::path& path, std::string* error);
  // Same over bytes in memory (`path` names the volumes' stem).
  bool OpenBytes(std::vector<uint8_t> bytes, const std::filesystem::path& path, std::string* error);
  ~SetupFile();

  const LoadedArchive& archive() const { return archive_; }
  LoadedArchive& archive() { return archive_; }
  int status() const { return status_; }
  uint32_t stubSize() const { return stub_; }
  const std::filesystem::path& path() const { return path_; }

  struct ChunkInfo {
    uint32_t position;  // of the header
    ChunkHeader header;
    // For a packed chunk the walk decoded: the packed bytes its stream took (a sound
    // chunk's stream ends exactly at the chunk's end). -1: not decoded.
    int64_t packedUsed = -1;
  };
  // Every chunk header the walk read, in file order.
  const std::vector<ChunkInfo>& chunks() const { return chunks_; }
  // The code page language `language`'s texts are written in, as its LanguageCodePage
  // chunk records it; 0 when it records none (setups made before the chunk was).
  uint32_t CodePage(int language) const;
  // Reads `count` bytes of the program file at `offset`: true when they all came.
  bool ReadProgram(uint64_t offset, void* into, uint32_t count) const;

  // The path of data volume n (n >= 1): beside the program file, links followed.
  std::filesystem::path VolumePath(int n) const;
  // The data volumes there are: volume 1, 2, ... up to the first that is missing (at most
  // 999), element i the path of volume i + 1.
  std::vector<std::filesystem::path> Volumes() const;
  // Reads `count` bytes of the logical data at `offset`, across volumes; false (with
  // `error` naming the missing volume or the short data) when they are not all there.
  bool ReadData(uint64_t offset, uint32_t count, std::vector<uint8_t>* out, std::string* error);
  bool ReadData(uint64_t offset, uint8_t* into, uint32_t count, std::string* error);

  // The installed contents of an entry: decoded (or rebuilt from its base entry, for a
  // patch) and checked against its size, its checksum and, where the program file
  // records one, its SHA-256 digest, handed to `write` (may be empty)
  // piece by piece as they come. False with `error` saying what failed; the pieces
  // already written are then not the file.
  bool ReadEntry(const FileEntry* entry, const ContentWrite& write, std::string* error);
  // The same, collected in memory (tests and fuzzing).
  bool EntryContents(const FileEntry* entry, std::vector<uint8_t>* out, std::string* error);
  // Entry `index` of language `language`'s file list, or null: constant time.
  const FileEntry* Entry(int language, uint32_t index);
  // Entries with data in a data volume (beyond the program file's data) in languages
  // that record no digests: a signature of the program file does not cover them.
  uint32_t FilesOutsideSignature() const;
  // The SHA-256 digest the program file records for an entry of its lists, or null
  // when its language records none.
  const uint8_t* Digest(const FileEntry* entry);
  // Where a patch's base is unpacked to on its way (default: the system's temporary
  // folder); extract puts it on the output's file system.
  void SetScratchFolder(const std::filesystem::path& folder) { scratch_ = folder; }

 private:
  struct Volume {
    bool probed = false;
    bool present = false;
    ReadOnlyFile file;    // volumes 1 and up
    uint64_t start = 0;   // file offset of its first data byte
    uint32_t length = 0;  // its length field
    uint64_t held = 0;    // data bytes the file really holds, at most `length`
    std::string error;    // why it is not present
  };
  bool Walk(std::string* error);
  bool ProbeVolume(size_t n, std::string* error);
  bool DecodeStream(const FileEntry* entry, uint64_t size, const ContentWrite& write,
                    std::string* error);
  bool DecodeLzma(const FileEntry* entry, uint64_t size, const ContentWrite& write,
                  std::string* error);
  void IndexEntries();
  bool PatchBase(const FileEntry* entry, std::FILE** base, uint64_t* size, std::string* error);

  std::filesystem::path path_;
  ReadOnlyFile file_;
  LoadedArchive archive_{};
  int status_ = ArchiveReadFailed;
  uint32_t stub_ = 0;
  std::vector<std::unique_ptr<Volume>> volumes_;
  std::vector<ChunkInfo> chunks_;
  std::vector<std::vector<const FileEntry*>> entries_;  // per language, made on first use
  // LZMA: where each entry's contents begin in its stream, and whether it is the last of
  // its stream in its list (the stream must end behind it).
  struct StreamPlace {
    uint32_t at = 0;
    bool last = true;
  };
  std::unordered_map<const FileEntry*, StreamPlace> places_;
  // LZMA: the stream being read, which the next entry of a solid block goes on from.
  struct LzmaReading;
  std::unique_ptr<LzmaReading> lzma_;
  std::filesystem::path scratch_;
  // The last patch base unpacked: patches of one base share it.
  const FileEntry* baseEntry_ = nullptr;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> baseFile_{nullptr, std::fclose};
  uint64_t baseSize_ = 0;
};

}  // namespace sw
