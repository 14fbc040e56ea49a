/*
 * Finds the stub marker in a setup program, walks the archive, and hands out its entries'
 * contents, decoded and checked. Opening must come first: it fills the loaded archive and the
 * status that entry lookups test. Reading an entry then pulls packed bytes from the program file
 * and its volumes into a decoder, whose output passes through a size-limited sink into the checks
 * and on to the caller's writer. The entry index, the probed volumes, the LZMA2 decoder and the
 * last patch base are kept between calls, so one read can decide where the next one starts.
 */
#include "builder/archive_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "builder/packed_input.h"
#include "core/codec/content_check.h"
#include "core/codec/inflate.h"
#include "core/codec/lzma.h"

namespace sw {
namespace fs = std::filesystem;
namespace {

// The setup program's checks of an entry's contents as they arrive, with what differs.
class ContentVerdict {
 public:
  explicit ContentVerdict(const uint8_t* digest) { ContentCheckStart(&check_, digest); }
  void Add(const uint8_t* p, size_t n) { ContentCheckAdd(&check_, p, n); }
  // "" when the contents are the entry's; else what differs.
  std::string Verdict(const FileEntry* entry, const char* whose) {
    uint32_t sum = ContentChecksum(&check_);
    // The checksum is compared first, so contents that differ in both checksum and digest are
    // reported with the two checksum values.
    if (sum != entry->checksum) {
      char text[128];
      std::snprintf(text, sizeof text, "%schecksum %08X differs from the stored %08X", whose, sum,
                    entry->checksum);
      return text;
    }
    if (!ContentDigestMatches(&check_))
      return std::string(whose) +
             "contents differ from the SHA-256 digest the program file records";
    return "";
  }

 private:
  ContentCheck check_;
};

// The walk's view of the program file.
class FileSource : public ArchiveSource {
 public:
  FileSource(const ReadOnlyFile& file, std::vector<SetupFile::ChunkInfo>* chunks)
      : file_(file), chunks_(chunks) {}
  void OnChunk(uint32_t position, const ChunkHeader& header) override {
    if (chunks_) chunks_->push_back({position, header});
  }
  bool Read(void* dest, uint32_t size) override {
    if (!file_.ReadAt(pos_, dest, size)) {
      // A failed read leaves the position at the end of the file, so further reads of one byte or
      // more fail too until the walk seeks elsewhere.
      pos_ = file_.size();
      return false;
    }
    pos_ += size;
    return true;
  }
  bool Seek(uint32_t position) override {
    pos_ = position;  // like a file, seeking past the end succeeds; reads then fail
    return true;
  }
  uint32_t Position() override { return uint32_t(pos_); }
  bool Size(uint64_t* size) override {
    *size = file_.size();
    return true;
  }
  bool Unpack(void* dest, uint32_t size, uint32_t packedLength) override;
  // malloc(0) may return null, which would look like a lack of memory, so a size of 0 still asks
  // for one byte.
  void* Alloc(uint32_t size) override { return std::malloc(size ? size : 1); }
  void Release(void* block) override { std::free(block); }

 private:
  const ReadOnlyFile& file_;
  std::vector<SetupFile::ChunkInfo>* chunks_;
  uint64_t pos_ = 0;
};

// Decoded bytes handed on as they come, at most `size` of them.
class ForwardingSink : public OutputSink {
 public:
  ForwardingSink(uint64_t size, const ContentWrite& write, std::string* error)
      : left_(size), write_(write), error_(error) {}
  bool IsReady() override { return true; }
  bool Write(const uint8_t* data, uint32_t length) override {
    // The piece is weighed before any of it is handed on: with 10 bytes left, a piece of 16 is
    // refused whole and the writer sees none of it. The flag lets DecodeStream tell this case from
    // a stream that does not decode.
    if (length > left_) {
      overran_ = true;
      return false;
    }
    left_ -= length;
    // An empty writer accepts everything, so the sink then only counts. Pieces of length 0 are not
    // passed on.
    if (write_ && length && !write_(data, length, error_)) {
      refused_ = true;
      return false;
    }
    return true;
  }
  uint64_t left() const { return left_; }
  bool overran() const { return overran_; }
  bool refused() const { return refused_; }

 private:
  uint64_t left_;
  // Held by reference, so the writer must outlive the sink. The sinks in DecodeStream and
  // DecodeLzma are locals and end before the `write` parameter they were given.
  const ContentWrite& write_;
  std::string* error_;
  bool overran_ = false, refused_ = false;
};

// Decodes from the current position but leaves pos_ where it was, so the walk has to seek past the
// packed bytes itself. The result is true only when the stream decodes and fills `dest` to its
// last byte.
bool FileSource::Unpack(void* dest, uint32_t size, uint32_t packedLength) {
  // The stream ends where the file does, if not before its chunk's end.
  uint64_t avail = pos_ < file_.size() ? file_.size() - pos_ : 0;
  const ReadOnlyFile& file = file_;
  PackedInput input(
      [&file](uint64_t at, uint8_t* into, uint32_t n) { return file.ReadAt(at, into, n); }, pos_,
      uint32_t(std::min<uint64_t>(packedLength, avail)));
  MemorySink sink(static_cast<uint8_t*>(dest), size);
  bool ok = DecodePacked(&input, &sink) == InflateOk && sink.Left() == 0;
  // The count goes to the chunk OnChunk recorded last, and is stored even when decoding failed.
  // The destructor's FileSource passes no chunk list, hence the null test.
  if (chunks_ && !chunks_->empty()) chunks_->back().packedUsed = input.used();
  return ok;
}

// Reads `count` bytes at `offset` of an open file: all of them, or false.
bool ReadFully(int fd, uint64_t offset, void* into, size_t count) {
  auto* p = static_cast<uint8_t*>(into);
  while (count) {
    // pread takes its own offset and leaves the descriptor's position alone, and it may return
    // fewer bytes than asked for, so the loop goes on from where it stopped.
    ssize_t n = pread(fd, p, count, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    // 0 means the end of the file came before `count` bytes did, which counts as a failure just
    // like a read error.
    if (n <= 0) return false;
    p += n;
    offset += uint64_t(n);
    count -= size_t(n);
  }
  return true;
}

// A file of its own in `folder` that nobody else can open, gone when closed.
std::FILE* ScratchFile(const fs::path& folder, std::string* error) {
  std::string name = (folder / ".setwright-XXXXXX").string();
  // mkstemp replaces the X's in place, so it needs the string's own writable buffer; the unlink
  // below then uses the name it chose.
  int fd = mkstemp(name.data());
  if (fd < 0) {
    *error = "no scratch file can be made in " + folder.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // With its name removed, the file lives on only through the open descriptor, and the system
  // frees its space once that is closed, even if the program ends early.
  unlink(name.c_str());
  std::FILE* f = fdopen(fd, "w+b");
  if (!f) close(fd);
  return f;
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) close(fd_);
}

bool ReadOnlyFile::Open(const fs::path& path, std::string* error) {
  // Not blocking: a pipe in a file's place must not hang the open.
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) {
    missing_ = errno == ENOENT;
    *error = path.string() + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  // From here on the descriptor is open even when false is returned; the destructor closes it.
  if (!S_ISREG(st.st_mode)) {
    *error = path.string() +
             (S_ISDIR(st.st_mode) ? ": is a folder, not a file" : ": is not a regular file");
    return false;
  }
  // The size is taken once, at opening. If the file shrinks afterwards, ReadAt's range test still
  // passes, but ReadFully meets the end of the file and returns false.
  size_ = uint64_t(st.st_size);
  return true;
}

void ReadOnlyFile::Hold(std::vector<uint8_t> bytes) {
  // fd_ stays at -1 here, and that is what makes ReadAt copy from bytes_ instead of reading a
  // file.
  bytes_ = std::move(bytes);
  size_ = bytes_.size();
}

bool ReadOnlyFile::ReadAt(uint64_t offset, void* into, size_t count) const {
  // Written as a subtraction so that a huge offset or count cannot wrap around. With a size of 10,
  // offset 8 and count 4 fail because 2 < 4, while offset 10 with count 0 succeeds.
  if (offset > size_ || size_ - offset < count) return false;
  if (fd_ < 0) {
    if (count) std::memcpy(into, bytes_.data() + offset, count);
    return true;
  }
  return ReadFully(fd_, offset, into, count);
}

int64_t FindStubMarker(const std::vector<uint8_t>& image) {
  static const uint8_t marker[] = {'w', 'w', 'g', 'T', ')', 'H'};
  // A marker counts only when the 4 bytes of the stub size follow it within the image, so anything
  // under 10 bytes cannot hold one. Where there are several, the first wins.
  if (image.size() < sizeof marker + 4) return -1;
  for (size_t i = 0; i + sizeof marker + 4 <= image.size(); ++i)
    if (std::memcmp(image.data() + i, marker, sizeof marker) == 0) return int64_t(i);
  return -1;
}

bool SetupFile::Open(const fs::path& path, std::string* error) {
  path_ = path;
  return file_.Open(path, error) && Walk(error);
}

bool SetupFile::OpenBytes(std::vector<uint8_t> bytes, const fs::path& path, std::string* error) {
  path_ = path;
  file_.Hold(std::move(bytes));
  return Walk(error);
}

bool SetupFile::Walk(std::string* error) {
  // The marker lies in the program image: the file is searched in pieces from its start.
  std::vector<uint8_t> piece;
  int64_t marker = -1;
  const size_t kPiece = 1 << 20, kOverlap = 10;
  // Consecutive pieces share 10 bytes, the marker's 6 and the size field's 4, so a marker cut by a
  // piece's end is whole in the next. One at 1048570 does not fit in the first piece, which ends
  // at 1048576; the second starts at 1048566 and finds it at index 4.
  for (uint64_t at = 0; marker < 0 && at < file_.size(); at += kPiece - kOverlap) {
    piece.resize(size_t(std::min<uint64_t>(kPiece, file_.size() - at)));
    if (!file_.ReadAt(at, piece.data(), piece.size())) break;
    int64_t found = FindStubMarker(piece);
    if (found >= 0) marker = int64_t(at) + found;
    // Only the piece that reaches the end of the file is shorter than kPiece, so nothing is left
    // to search.
    if (piece.size() < kPiece) break;
  }
  uint8_t size[4];
  if (marker < 0 || !file_.ReadAt(uint64_t(marker) + 6, size, 4)) {
    *error = path_.string() + ": not a setup program (no stub marker)";
    return false;
  }
  stub_ = ReadU32(size);
  if (!stub_) {
    *error = path_.string() + ": the stub size is 0: the program carries no archive";
    return false;
  }
  // The source lives only for the walk, but the chunk list it fills belongs to this object and
  // remains for chunks().
  FileSource source(file_, &chunks_);
  status_ = WalkArchive(&source, stub_, &archive_);
  return true;
}

uint32_t SetupFile::CodePage(int language) const {
  return language >= 0 && language < archive_.languageCount ? archive_.languages[language].codePage
                                                            : 0;
}

struct SetupFile::LzmaReading {
  Lzma2Decoder decoder;
  std::vector<uint8_t> dictionary;
  std::unique_ptr<PackedInput> input;
  uint32_t dataOffset = 0, packedSize = 0;
  bool active = false;  // the decoder stands inside the stream, sound so far
};

// The constructor and destructor are defined here, after LzmaReading, because the unique_ptr to it
// can only be destroyed where that type is complete.
SetupFile::SetupFile() = default;

SetupFile::~SetupFile() {
  // The walk's blocks came from FileSource::Alloc, so a FileSource is made again to give them back
  // through the matching Release. No chunk list is needed for that.
  FileSource source(file_, nullptr);
  ReleaseArchiveBlocks(&source, &archive_);
}

bool SetupFile::ReadProgram(uint64_t offset, void* into, uint32_t count) const {
  return file_.ReadAt(offset, into, count);
}

fs::path SetupFile::VolumePath(int n) const {
  char ext[16];
  // At least two digits: 1 gives ".D01", 12 gives ".D12" and 100 gives ".D100". The extension
  // replaces the program file's own, so setup.exe leads to setup.D01.
  std::snprintf(ext, sizeof ext, ".D%2.2d", n);
  // A link to the program file stands for the file itself: its volumes lie beside it.
  std::error_code ec;
  fs::path p = fs::is_symlink(path_, ec) ? fs::weakly_canonical(path_, ec) : path_;
  if (ec) p = path_;
  p.replace_extension(ext);
  return p;
}

std::vector<fs::path> SetupFile::Volumes() const {
  std::vector<fs::path> volumes;
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    fs::path v = VolumePath(n);
    // A gap ends the list: with volumes 1, 2 and 4 on disk, only 1 and 2 are returned.
    if (!fs::exists(v, ec)) break;
    volumes.push_back(v);
  }
  return volumes;
}

bool SetupFile::ProbeVolume(size_t n, std::string* error) {
  while (volumes_.size() <= n) volumes_.push_back(std::make_unique<Volume>());
  // Volumes are held by pointer because a ReadOnlyFile can be neither copied nor moved, which a
  // growing vector would require.
  Volume& v = *volumes_[n];
  // Each volume is examined once and the outcome kept, failure included. A volume that was missing
  // at the first probe stays missing for this object, with the same error text.
  if (v.probed) {
    if (!v.present) *error = v.error;
    return v.present;
  }
  v.probed = true;
  // Number 0 stands for the data block inside the program file. It is read through file_, so its
  // own `file` member stays unopened.
  if (n == 0) {
    if (!archive_.hasDataBlock) {
      *error = v.error = "the archive has no data block";
      return false;
    }
    v.present = true;
    v.length = archive_.dataLength;
    // The data begins behind the block's 4-byte length field, just as it begins at offset 4 in a
    // volume file.
    v.start = uint64_t(archive_.dataStart) + 4;
    // A cut file holds less than the length field claims: with length 1000, start 500 and a file
    // of 1200 bytes, 700 are held. The comparison keeps the subtraction from wrapping when the
    // file ends before the data starts.
    v.held = std::min<uint64_t>(v.length, file_.size() > v.start ? file_.size() - v.start : 0);
    return true;
  }
  fs::path p = VolumePath(int(n));
  std::string why;
  uint8_t field[4];
  bool opened = v.file.Open(p, &why);
  if (!opened && !v.file.missing()) {
    *error = v.error = "data volume " + why;
    return false;
  }
  if (!opened || !v.file.ReadAt(0, field, 4)) {
    *error = v.error = "data volume " + p.string() + " is missing or has no length field";
    return false;
  }
  v.present = true;
  v.length = ReadU32(field);
  v.start = 4;
  // The subtraction cannot wrap, since the 4-byte field was just read from this file.
  v.held = std::min<uint64_t>(v.length, v.file.size() - 4);
  return true;
}

// Walks the volumes in order, as a volume's logical start is the sum of the lengths before it; the
// earlier volumes must therefore be present even when no byte is taken from them. A count of 0
// succeeds without probing anything.
bool SetupFile::ReadData(uint64_t offset, uint8_t* into, uint32_t count, std::string* error) {
  uint64_t base = 0;
  uint32_t done = 0;
  for (size_t n = 0; done < count; ++n) {
    if (n > 999) {
      *error = "the data offset lies beyond the last data volume";
      return false;
    }
    if (!ProbeVolume(n, error)) return false;
    const Volume& v = *volumes_[n];
    uint64_t at = offset + done;
    if (at < base + v.length) {
      // For lengths of 1000 and 500, reading 200 bytes at offset 900 takes 100 from position 900
      // of volume 0. Then `base` becomes 1000 and the other 100 come from position 0 of volume 1.
      uint64_t in = at - base;
      uint32_t take = uint32_t(std::min<uint64_t>(count - done, v.length - in));
      const ReadOnlyFile& f = n ? v.file : file_;
      if (in + take > v.held || !f.ReadAt(v.start + in, into + done, take)) {
        *error = n == 0 ? "the program file is cut short inside its data"
                        : "data volume " + VolumePath(int(n)).string() + " is cut short";
        return false;
      }
      done += take;
    }
    // Uses the length field, not the bytes held, so a cut volume does not shift the offsets of
    // those after it.
    base += v.length;
  }
  return true;
}

bool SetupFile::ReadData(uint64_t offset, uint32_t count, std::vector<uint8_t>* out,
                         std::string* error) {
  // In pieces, so that a damaged count asks for no more memory than the data holds.
  out->clear();
  const uint32_t kPiece = 1 << 20;
  while (out->size() < count) {
    // `out` grows by at most 1 MiB before each read, so a false count fails at the first piece the
    // data cannot fill. After a failure `out` still has that piece's size and its contents are not
    // to be used.
    uint32_t n = std::min<uint32_t>(kPiece, count - uint32_t(out->size()));
    size_t at = out->size();
    out->resize(at + n);
    if (!ReadData(offset + at, out->data() + at, n, error)) return false;
  }
  return true;
}

// Every language's entries by index, and with LZMA where each one's contents lie.
void SetupFile::IndexEntries() {
  // Built once, on first need. The index and places_ keep pointers into the archive's blocks, so
  // they are good only as long as those blocks are.
  if (!entries_.empty() || status_ != ArchiveOk) return;
  entries_.resize(size_t(archive_.languageCount));
  for (int i = 0; i < archive_.languageCount; ++i) {
    FileListView files = LanguageFiles(&archive_, i);
    const FileEntry* e = files.first;
    auto& list = entries_[size_t(i)];
    list.reserve(files.count);
    StreamCursor cursor{};
    const FileEntry* previous = nullptr;  // the last entry that took part
    for (uint32_t n = 0; n < files.count; ++n, e = NextEntry(e)) {
      list.push_back(e);
      // Only LZMA2 entries that share a stream get a place. DecodeLzma treats an entry without one
      // as starting at 0 and being the last of its stream.
      if (archive_.codec.codec != CodecLzma2 || !SharesStream(e)) continue;
      places_[e].at = AdvanceStreamCursor(&cursor, e);
      // The same offset and packed size as the previous entry mean the same stream, so that entry
      // was not its last. For A, B and C in one stream, A and B lose the flag and only C keeps it.
      if (previous && previous->dataOffset == e->dataOffset &&
          previous->packedSize == e->packedSize)
        places_[previous].last = false;
      previous = e;
    }
  }
}

const FileEntry* SetupFile::Entry(int language, uint32_t index) {
  if (language < 0 || language >= archive_.languageCount || status_ != ArchiveOk) return nullptr;
  IndexEntries();
  const auto& list = entries_[size_t(language)];
  return index < list.size() ? list[index] : nullptr;
}

// An entry counts as soon as its end passes the program file's data, even if it starts inside:
// offset 900 with packed size 200 ends at 1100, beyond a data length of 1000. The sum is made in
// 64 bits so that it cannot wrap.
uint32_t SetupFile::FilesOutsideSignature() const {
  if (status_ != ArchiveOk) return 0;
  uint32_t n = 0;
  for (int i = 0; i < archive_.languageCount; ++i) {
    if (archive_.languages[i].digests.data) continue;
    FileListView files = LanguageFiles(&archive_, i);
    const FileEntry* e = files.first;
    for (uint32_t k = 0; k < files.count; ++k, e = NextEntry(e))
      if (e->entryKind != KindFolder && e->entryKind != KindSourceFile &&
          uint64_t(e->dataOffset) + e->packedSize > archive_.dataLength)
        ++n;
  }
  return n;
}

// Finds the language whose file list block contains the pointer, then the entry's index in it,
// which selects the digest. A pointer inside a block that is not the start of an entry gives null.
const uint8_t* SetupFile::Digest(const FileEntry* entry) {
  for (int i = 0; i < archive_.languageCount; ++i) {
    const ArchiveBlock& list = archive_.languages[i].fileList;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(entry);
    const uint8_t* first = static_cast<const uint8_t*>(list.data);
    // The call to Entry also builds the index used below, and it returns null for an empty list or
    // an archive that did not load, so entries_ is not touched then.
    if (!first || at < first || at >= first + list.size || !Entry(i, 0)) continue;
    // The entries lie in the block in the list's order.
    const auto& entries = entries_[size_t(i)];
    // The binary search compares addresses, which rise with the index because the list was filled
    // by stepping through the block.
    auto found = std::lower_bound(entries.begin(), entries.end(), entry);
    if (found == entries.end() || *found != entry) return nullptr;
    return EntryDigest(&archive_, i, uint32_t(found - entries.begin()));
  }
  return nullptr;
}

// An LZMA2 entry: its stream read on from the entry before it when that one lies in the
// same stream before it (a solid block read in order), else from the stream's start, the
// files before it passed over. After the last of a stream's entries its stream must end
// at its packed size.
bool SetupFile::DecodeLzma(const FileEntry* e, uint64_t size, const ContentWrite& write,
                           std::string* error) {
  IndexEntries();
  auto place = places_.find(e);
  const StreamPlace at = place == places_.end() ? StreamPlace{} : place->second;
  if (!lzma_) {
    lzma_ = std::make_unique<LzmaReading>();
    // Sized once and not resized afterwards, as the decoder is given a bare pointer into it.
    lzma_->dictionary.resize(LzmaDictionaryBytes(archive_.codec.dictionary));
  }
  LzmaReading& r = *lzma_;
  const uint32_t offset = e->dataOffset, packed = e->packedSize;  // the entry is packed
  // The decoder only moves forward, so it starts over after an unfinished read, for another
  // stream, or when it is already past the entry. After an entry covering bytes 0 to 100, one at
  // 100 is read straight on, while asking for the first again means a restart.
  if (!r.active || r.dataOffset != offset || r.packedSize != packed ||
      r.decoder.Produced() > at.at) {
    r.input = std::make_unique<PackedInput>(
        [this, error](uint64_t from, uint8_t* into, uint32_t n) {
          return ReadData(from, into, n, error);
        },
        offset, packed);
    r.decoder.Start(r.input.get(), packed, r.dictionary.data(), uint32_t(r.dictionary.size()));
    r.dataOffset = offset;
    r.packedSize = packed;
    r.active = true;
  }
  // If decoding fails or the writer refuses a piece, the decoder stands somewhere inside the
  // entry. Clearing the flag first makes every early return force a fresh start next time.
  r.active = false;  // until this entry came out whole
  int result = InflateOk;
  // The files in between are decoded without a sink, since an LZMA2 stream cannot be entered in
  // the middle. With 100 bytes produced and an entry at 250, 150 are passed over.
  if (r.decoder.Produced() < at.at) {
    result = r.decoder.Read(uint32_t(at.at - r.decoder.Produced()), nullptr);
    if (result == InflateBadData) {
      *error = "its LZMA2 stream fails before its contents begin, " + std::to_string(at.at) +
               " bytes into it";
      return false;
    }
  }
  ForwardingSink sink(size, write, error);
  if (!result) result = r.decoder.Read(uint32_t(size), &sink);
  if (r.input->failed() || sink.refused()) return false;  // `error` says why
  if (result != InflateOk) {
    *error = sink.left() ? "its LZMA2 stream holds " + std::to_string(size - sink.left()) +
                               " of its " + std::to_string(size) + " bytes, then fails or ends"
                         : "its LZMA2 stream does not decode";
    return false;
  }
  // The stream's end is tested only behind its last entry, as further files still follow the
  // others. The reading stays inactive afterwards, so the next entry starts its stream anew.
  if (at.last) {
    result = r.decoder.Finish();
    if (r.input->failed()) return false;
    if (result != InflateOk) {
      *error = "its LZMA2 stream does not end at its packed size of " +
               std::to_string(e->packedSize) + " bytes";
      return false;
    }
    return true;
  }
  r.active = true;
  return true;
}

// Decodes the entry's packed stream, which must yield exactly `size` bytes and take
// exactly its packed size.
bool SetupFile::DecodeStream(const FileEntry* e, uint64_t size, const ContentWrite& write,
                             std::string* error) {
  // A packed size of 0 carries no stream: the setup program reads nothing for it.
  if (!e->packedSize) {
    if (!size) return true;
    *error = "its packed size is 0, but its size is " + std::to_string(size) + " bytes";
    return false;
  }
  if (archive_.codec.codec == CodecLzma2) return DecodeLzma(e, size, write, error);
  PackedInput input([this, error](uint64_t at, uint8_t* into,
                                  uint32_t n) { return ReadData(at, into, n, error); },
                    e->dataOffset, e->packedSize);
  ForwardingSink sink(size, write, error);
  int result = DecodePacked(&input, &sink);
  // A failed read or a refusing writer also stops the decoder, so these are tested before its
  // result; otherwise the real cause would be replaced by a message about the stream.
  if (input.failed() || sink.refused()) return false;  // `error` says why
  if (sink.overran()) {
    *error = "its packed stream holds more than its size of " + std::to_string(size) + " bytes";
    return false;
  }
  if (result != InflateOk) {
    *error = "its packed stream does not decode";
    return false;
  }
  // `left` is what did not come: of 100 bytes with 40 left, the message reports 60.
  if (sink.left()) {
    *error = "its packed stream holds " + std::to_string(size - sink.left()) +
             " bytes, not its size of " + std::to_string(size);
    return false;
  }
  // Yielding the right number of bytes is not enough; a stream that stops short of its packed size
  // is refused as well.
  if (input.used() != e->packedSize) {
    *error = "its packed stream ends after " + std::to_string(input.used()) +
             " bytes, not at its packed size of " + std::to_string(e->packedSize);
    return false;
  }
  return true;
}

// The base entry of a patch, unpacked into a scratch file and checked as the setup checks
// it; the last one is kept for the next patch of the same base.
bool SetupFile::PatchBase(const FileEntry* entry, std::FILE** file, uint64_t* size,
                          std::string* error) {
  const FileEntry* base = Entry(entry->languageIndex, entry->baseEntryIndex);
  // A base that is itself a patch is refused, so rebuilding is one step deep and never calls
  // itself.
  if (!base || (base->entryFlags & (IsPatch | IsUninstaller)) || base->entryKind == KindFolder ||
      base->entryKind == KindSourceFile) {
    *error = "its base entry is missing, carries no data, is the uninstaller or is itself a patch";
    return false;
  }
  // The setup program reads a patch's base from the start of the base's LZMA2 stream.
  auto place = places_.find(base);
  if (place != places_.end() && place->second.at) {
    *error = "its base entry does not begin its LZMA2 stream";
    return false;
  }
  if (base != baseEntry_) {
    // Cleared before the old scratch file is replaced and set again only after the new base passes
    // its checks, so a failed attempt is not taken for a usable base by the next patch.
    baseEntry_ = nullptr;
    std::error_code ec;
    fs::path folder = scratch_.empty() ? fs::temp_directory_path(ec) : scratch_;
    baseFile_.reset(ScratchFile(ec ? fs::path("/tmp") : folder, error));
    if (!baseFile_) return false;
    ContentVerdict check(Digest(base));
    std::FILE* out = baseFile_.get();
    auto put = [&](const uint8_t* data, size_t n, std::string* why) {
      check.Add(data, n);
      if (std::fwrite(data, 1, n, out) == n) return true;
      *why = "the scratch file for its base cannot be written";
      return false;
    };
    if (!DecodeStream(base, base->fileSize, put, error)) {
      *error = "its base entry: " + *error;
      return false;
    }
    // ReadEntry reads this file through its descriptor, past the stdio buffer, so buffered bytes
    // must be written out first.
    if (std::fflush(out) != 0) {
      *error = "the scratch file for its base cannot be written";
      return false;
    }
    std::string verdict = check.Verdict(base, "its base entry's ");
    if (!verdict.empty()) {
      *error = verdict;
      return false;
    }
    baseEntry_ = base;
    baseSize_ = base->fileSize;
  }
  *file = baseFile_.get();
  *size = baseSize_;
  return true;
}

bool SetupFile::ReadEntry(const FileEntry* entry, const ContentWrite& write, std::string* error) {
  if (entry->entryKind == KindFolder || entry->entryKind == KindSourceFile) {
    *error = "the entry carries no data";
    return false;
  }
  ContentVerdict check(Digest(entry));
  uint64_t total = 0;
  // Everything an entry yields passes through here, whichever way it is made, so the checks and
  // the total cover exactly what the caller receives. An empty `write` turns the call into a pure
  // check.
  ContentWrite counted = [&](const uint8_t* data, size_t n, std::string* why) {
    check.Add(data, n);
    total += n;
    return !write || write(data, n, why);
  };
  if (entry->entryFlags & IsPatch) {
    // baseFile_ keeps ownership of the scratch file, so it must not be closed here.
    std::FILE* base;
    uint64_t baseSize;
    if (!PatchBase(entry, &base, &baseSize, error)) return false;
    int fd = fileno(base);
    auto read = [fd](uint64_t offset, uint32_t count, uint8_t* into) {
      return ReadFully(fd, offset, into, count);
    };
    PatchStreams streams;
    auto data = [this](uint64_t at, uint32_t n, Bytes* bytes, std::string* why) {
      return ReadData(at, n, bytes, why);
    };
    if (!ReadPatchStreams(data, entry->dataOffset, &streams, error) ||
        !RebuildFromPatch(baseSize, read, streams.instructions, streams.literals, entry->fileSize,
                          counted, error))
      return false;
  } else if (entry->entryFlags & IsUninstaller) {
    // The uninstaller as installed: the image the archive carries, then its own data.
    const ArchiveBlock& image = archive_.uninstallerImage;
    // Besides a missing image, this rules out a size below the image's, for which the subtraction
    // below would wrap.
    if (!image.data || entry->fileSize < image.size) {
      *error = "its size is smaller than the uninstaller image, or there is no image";
      return false;
    }
    if (!counted(static_cast<const uint8_t*>(image.data), image.size, error) ||
        !DecodeStream(entry, entry->fileSize - image.size, counted, error))
      return false;
  } else if (!DecodeStream(entry, entry->fileSize, counted, error)) {
    return false;
  }
  // Tested for all three ways of making the contents, before the checksum, so a wrong length is
  // reported as such.
  if (total != entry->fileSize) {
    *error = "it comes out at " + std::to_string(total) + " bytes, not its size of " +
             std::to_string(entry->fileSize);
    return false;
  }
  *error = check.Verdict(entry, "");
  // The verdict comes only after the last piece was written, so a caller must hold back the output
  // until this returns true. On success `error` is left empty.
  return error->empty();
}

bool SetupFile::EntryContents(const FileEntry* entry, std::vector<uint8_t>* out,
                              std::string* error) {
  out->clear();
  auto append = [out](const uint8_t* data, size_t n, std::string*) {
    out->insert(out->end(), data, data + n);
    return true;
  };
  return ReadEntry(entry, append, error);
}

}  // namespace sw
