#include "builder/archive_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "builder/patch.h"
#include "core/codec/checksum.h"
#include "core/codec/inflate.h"

namespace sw {
namespace {

// Largest block a damaged size field may make us allocate.
constexpr uint32_t kMaxBlock = 256u << 20;

class MemorySource : public ArchiveSource {
 public:
  explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  std::vector<SetupFile::ChunkInfo>* chunks = nullptr;
  void OnChunk(uint32_t position, const ChunkHeader& header) override {
    if (chunks) chunks->push_back({position, header});
  }
  bool Read(void* dest, uint32_t size) override {
    if (pos_ > bytes_.size() || bytes_.size() - pos_ < size) {
      pos_ = bytes_.size();
      return false;
    }
    std::memcpy(dest, bytes_.data() + pos_, size);
    pos_ += size;
    return true;
  }
  bool Seek(uint32_t position) override {
    pos_ = position;  // like a file, seeking past the end succeeds; reads then fail
    return true;
  }
  uint32_t Position() override { return uint32_t(pos_); }
  bool Size(uint64_t* size) override {
    *size = bytes_.size();
    return true;
  }
  bool Unpack(void* dest, uint32_t size, uint32_t packedLength) override {
    if (pos_ > bytes_.size()) return false;
    size_t avail = bytes_.size() - pos_;
    size_t n = packedLength < avail ? packedLength : avail;
    return UnpackMemory(bytes_.data() + pos_, n, static_cast<uint8_t*>(dest), size);
  }
  void* Alloc(uint32_t size) override { return size > kMaxBlock ? nullptr : std::malloc(size ? size : 1); }
  void Release(void* block) override { std::free(block); }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

bool ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

bool UnpackMemory(const uint8_t* packed, size_t packedSize, uint8_t* out, uint32_t size) {
  return UnpackBuffer(packed, packedSize, out, size, nullptr);
}

int64_t FindStubMarker(const std::vector<uint8_t>& image) {
  static const uint8_t marker[] = {'w', 'w', 'g', 'T', ')', 'H'};
  if (image.size() < sizeof marker + 4) return -1;
  for (size_t i = 0; i + sizeof marker + 4 <= image.size(); ++i)
    if (std::memcmp(image.data() + i, marker, sizeof marker) == 0) return int64_t(i);
  return -1;
}

bool SetupFile::Open(const std::filesystem::path& path, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, &bytes)) {
    *error = path.string() + ": cannot be read";
    return false;
  }
  return OpenBytes(std::move(bytes), path, error);
}

bool SetupFile::OpenBytes(std::vector<uint8_t> bytes, const std::filesystem::path& path,
                          std::string* error) {
  path_ = path;
  bytes_ = std::move(bytes);
  int64_t marker = FindStubMarker(bytes_);
  if (marker < 0) {
    *error = path.string() + ": not a setup program (no stub marker)";
    return false;
  }
  stub_ = ReadU32(bytes_.data() + marker + 6);
  if (!stub_) {
    *error = path.string() + ": the stub size is 0: the program carries no archive";
    return false;
  }
  MemorySource source(bytes_);
  source.chunks = &chunks_;
  status_ = WalkArchive(&source, stub_, &archive_);
  return true;
}

SetupFile::~SetupFile() {
  MemorySource source(bytes_);
  ReleaseArchiveBlocks(&source, &archive_);
}

std::filesystem::path SetupFile::VolumePath(int n) const {
  char ext[16];
  std::snprintf(ext, sizeof ext, ".D%2.2d", n);
  std::filesystem::path p = path_;
  p.replace_extension(ext);
  return p;
}

bool SetupFile::LoadVolume(size_t n, std::string* error) {
  if (volumes_.size() <= n) volumes_.resize(n + 1);
  Volume& v = volumes_[n];
  if (v.loaded && !v.present) *error = v.error;
  if (v.loaded) return v.present;
  v.loaded = true;
  if (n == 0) {
    if (!archive_.hasDataBlock) {
      *error = v.error = "the archive has no data block";
      return false;
    }
    v.present = true;
    v.length = archive_.dataLength;
    uint64_t from = uint64_t(archive_.dataStart) + 4;
    uint64_t to = from + archive_.dataLength;
    if (to > bytes_.size()) to = bytes_.size();
    if (from < to) v.bytes.assign(bytes_.begin() + from, bytes_.begin() + to);
    return true;
  }
  std::vector<uint8_t> bytes;
  std::filesystem::path p = VolumePath(int(n));
  if (!ReadWhole(p, &bytes) || bytes.size() < 4) {
    *error = v.error = "data volume " + p.string() + " is missing or has no length field";
    return false;
  }
  v.present = true;
  v.length = ReadU32(bytes.data());
  size_t end = 4 + size_t(v.length) < bytes.size() ? 4 + size_t(v.length) : bytes.size();
  v.bytes.assign(bytes.begin() + 4, bytes.begin() + end);
  return true;
}

bool SetupFile::ReadData(uint64_t offset, uint32_t count, std::vector<uint8_t>* out,
                         std::string* error) {
  out->clear();
  out->reserve(std::min<uint32_t>(count, 1u << 20));  // the count may be damaged
  uint64_t base = 0;
  for (size_t n = 0; out->size() < count; ++n) {
    if (n > 999) {
      *error = "the data offset lies beyond the last data volume";
      return false;
    }
    if (!LoadVolume(n, error)) return false;
    const Volume& v = volumes_[n];
    uint64_t at = offset + out->size();
    if (at < base + v.length) {
      uint64_t in = at - base;
      uint64_t want = count - out->size();
      uint64_t take = std::min<uint64_t>(want, v.length - in);
      if (in + take > v.bytes.size()) {
        *error = n == 0 ? "the program file is cut short inside its data"
                        : "data volume " + VolumePath(int(n)).string() + " is cut short";
        return false;
      }
      out->insert(out->end(), v.bytes.begin() + in, v.bytes.begin() + in + take);
    }
    base += v.length;
  }
  return true;
}

bool SetupFile::EntryContents(const FileEntry* entry, std::vector<uint8_t>* out,
                              std::string* error) {
  out->clear();
  if (entry->entryKind == KindFolder || entry->entryKind == KindSourceFile) {
    *error = "the entry carries no data";
    return false;
  }
  auto unpack = [&](const FileEntry* e, std::vector<uint8_t>* into) {
    if (e->fileSize > kMaxBlock || e->packedSize > kMaxBlock) {
      *error = "its sizes are beyond what is read";
      return false;
    }
    std::vector<uint8_t> packed;
    if (!ReadData(e->dataOffset, e->packedSize, &packed, error)) return false;
    // The uninstaller's size as installed includes the image in front of its own data.
    uint32_t size = e->fileSize;
    if ((e->entryFlags & IsUninstaller) && size >= archive_.uninstallerImage.size)
      size -= archive_.uninstallerImage.size;
    into->assign(size, 0);
    if (!UnpackMemory(packed.data(), packed.size(), into->data(), size)) {
      *error = "its packed stream does not decode";
      return false;
    }
    return true;
  };
  if (entry->entryFlags & IsPatch) {
    // The base entry's contents, checked as the setup checks them, then the patch.
    const FileEntry* base = PatchBaseEntry(&archive_, entry);
    if (!base || (base->entryFlags & IsPatch) || base->entryKind == KindFolder ||
        base->entryKind == KindSourceFile) {
      *error = "its base entry is missing, carries no data or is itself a patch";
      return false;
    }
    std::vector<uint8_t> contents;
    if (!unpack(base, &contents)) {
      *error = "its base entry: " + *error;
      return false;
    }
    if (ChecksumUpdate(0, contents.data(), contents.size()) != base->checksum) {
      *error = "its base entry's contents differ from their checksum";
      return false;
    }
    PatchStreams streams;
    auto read = [this](uint64_t at, uint32_t n, Bytes* bytes, std::string* e) { return ReadData(at, n, bytes, e); };
    if (!ReadPatchStreams(read, entry->dataOffset, &streams, error) ||
        !RebuildFromPatch(contents, streams.instructions, streams.literals,
                          entry->fileSize < kMaxBlock ? entry->fileSize : kMaxBlock, out, error))
      return false;
  } else if (!unpack(entry, out)) {
    return false;
  }
  if (entry->entryFlags & IsUninstaller) {
    const ArchiveBlock& image = archive_.uninstallerImage;
    const uint8_t* p = static_cast<const uint8_t*>(image.data);
    out->insert(out->begin(), p, p + (p ? image.size : 0));
    return true;  // the uninstaller's contents carry no checksum
  }
  uint32_t sum = ChecksumUpdate(0, out->data(), out->size());
  if (sum != entry->checksum) {
    char text[96];
    std::snprintf(text, sizeof text, "checksum %08X differs from the stored %08X", sum,
                  entry->checksum);
    *error = text;
    return false;
  }
  return true;
}

}  // namespace sw
