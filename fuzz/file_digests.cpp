// Fuzz target: the file digests of an archive (FileDigests chunks) as the walk loads and
// checks them and the tools look them up, and SHA-256 over bytes added in pieces. The
// input is the archive itself (a stub marker naming offset 10 is put before it). Checked:
// an accepted archive's digests are one per entry of their language's list and every one
// found lies inside its chunk; the tools find the same digest for an entry as the
// walk's lookup; an entry's contents check against it without reading outside the data;
// and the checksum and digest of the input added in pieces are those of the whole.
#include <cstdint>
#include <cstring>
#include <vector>

#include "builder/archive_reader.h"
#include "core/codec/checksum.h"
#include "core/codec/content_check.h"
#include "core/codec/sha256.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// The checksum and digest of the input's first bytes at once, and as a file written in
// pieces whose lengths the input's own bytes give is checked (a few blocks show every
// way pieces meet the blocks and the checksum's words).
void PiecesGiveTheWhole(const uint8_t* data, size_t size) {
  if (size > 1024) size = 1024;
  uint8_t whole[Sha256Size], pieces[Sha256Size];
  Sha256Of(data, size, whole);
  Sha256 hash;
  Sha256Start(&hash);
  ContentCheck check;
  ContentCheckStart(&check, whole);
  for (size_t at = 0, i = 0; at < size; ++i) {
    size_t n = size > i ? data[i] % 131 : 64;
    if (n > size - at) n = size - at;
    Sha256Add(&hash, data + at, n);
    ContentCheckAdd(&check, data + at, n);
    at += n;
  }
  Sha256Finish(&hash, pieces);
  Check(std::memcmp(whole, pieces, Sha256Size) == 0);
  Check(ContentChecksum(&check) == ChecksumUpdate(0, data, size) && ContentDigestMatches(&check));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PiecesGiveTheWhole(data, size);
  std::vector<uint8_t> bytes = {'w', 'w', 'g', 'T', ')', 'H', 10, 0, 0, 0};
  bytes.insert(bytes.end(), data, data + size);
  sw::SetupFile f;
  std::string error;
  if (!f.OpenBytes(std::move(bytes), "/nonexistent/fuzz.exe", &error)) return 0;
  const LoadedArchive& a = f.archive();
  if (f.status() != ArchiveOk) return 0;  // only an accepted archive's lists are walked
  for (int i = 0; i < a.languageCount; ++i) {
    const ArchiveBlock& d = a.languages[i].digests;
    const uint32_t count = LanguageFiles(&a, i).count;
    if (d.data) Check(d.size == count * FileDigestSize);
    const uint8_t* first = static_cast<const uint8_t*>(d.data);
    for (uint32_t n = 0; n < count && n < 256; ++n) {
      const uint8_t* digest = EntryDigest(&a, i, n);
      Check(digest ? first && digest >= first && digest + FileDigestSize <= first + d.size
                   : !first);
      const FileEntry* e = f.Entry(i, n);
      Check(e && f.Digest(e) == digest);
      std::vector<uint8_t> contents;
      if (e->fileSize < (1u << 16) && f.EntryContents(e, &contents, &error) && digest) {
        uint8_t got[Sha256Size];
        Sha256Of(contents.data(), contents.size(), got);
        Check(std::memcmp(got, digest, Sha256Size) == 0);  // vouched for: the same bytes
      }
    }
    Check(!EntryDigest(&a, i, count));
  }
  Check(!EntryDigest(&a, a.languageCount, 0) && !EntryDigest(&a, -1, 0));
  return 0;
}
