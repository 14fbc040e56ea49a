// Fuzz target: long file lists. The input describes one entry and how it repeats; the
// archive built from it holds a language and a file list of up to 524,280 copies of the
// entry, then the rest of the input as its data. Loading must stay linear in the list,
// and every entry must be readable through the accessors.
//   bytes 0-2  copies: byte 0; bytes 0-1 (little-endian) when byte 2 is 1, and 8 times
//              that when it is 0xFF (up to 524,280). Long lists are slow to build: most
//              inputs stay short, and long ones are asked for.
//   byte 3     bits 0-2: each copy's base entry: as stored, the previous, the next, the
//              last, itself, the first; bit 3: copy n's data offset is n times its
//              packed size (each copy its own data)
//   bytes 4-5  the entry's length L (its entrySize is set to it)
//   L bytes    the entry; the rest: the data block's contents
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/archive_reader.h"
#include "tests/unit/archive_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  uint32_t copies = data[0];
  if (data[2] == 1 || data[2] == 0xFF)
    copies = uint32_t(data[0] | data[1] << 8) * (data[2] == 0xFF ? 8 : 1);
  const uint8_t mode = data[3];
  size_t length = data[4] | data[5] << 8;
  if (length < FileEntryFixedSize || length > size - 6) return 0;
  const uint8_t* entry = data + 6;

  archtest::Bytes list;
  list.u32(copies);
  list.reserve(4 + size_t(copies) * length);
  for (uint32_t n = 0; n < copies; ++n) {
    size_t at = list.size();
    list.insert(list.end(), entry, entry + length);
    list.put32(at + offsetof(FileEntry, entrySize), uint32_t(length));
    uint32_t base = ReadU32(entry + offsetof(FileEntry, baseEntryIndex));
    switch (mode & 7) {
      case 1:
        base = n - 1;
        break;
      case 2:
        base = n + 1;
        break;
      case 3:
        base = copies - 1;
        break;
      case 4:
        base = n;
        break;
      case 5:
        base = 0;
        break;
      default:
        break;
    }
    list.put32(at + offsetof(FileEntry, baseEntryIndex), base);
    if (mode & 8)
      list.put32(at + offsetof(FileEntry, dataOffset),
                 n * ReadU32(entry + offsetof(FileEntry, packedSize)));
  }
  std::vector<uint8_t> contents(data + 6 + length, data + size);

  archtest::Bytes archive;
  archive.raw({'w', 'w', 'g', 'T', ')', 'H', 10, 0, 0, 0});
  archive.raw(
      archtest::Chunk(ChunkLanguageBlock, archtest::LanguageBlockBytes(archtest::LanguageSpec{})));
  archive.raw(archtest::Chunk(ChunkFileList, list));
  archive.raw(archtest::DataBlockChunk(contents));

  sw::SetupFile f;
  std::string error;
  if (!f.OpenBytes(std::move(archive), "/nonexistent/fuzz.exe", &error)) return 0;
  if (f.status() != ArchiveOk) return 0;
  const LoadedArchive& a = f.archive();
  volatile size_t sink = 0;
  for (int language = 0; language < a.languageCount; ++language) {
    FileListView files = LanguageFiles(&a, language);
    const FileEntry* e = files.first;
    for (uint32_t n = 0; n < files.count; ++n, e = NextEntry(e)) {
      for (int s = 0; s < EntryStringCount; ++s) sink = sink + GetEntryString(e, s)[0];
      if (const VersionBlock* v = EntryVersion(e)) sink = sink + v->versionMS;
      if (const FileTimesBlock* t = EntryFileTimes(e)) sink = sink + t->lastWrite.low;
      // The base and the contents of the first entries and the last: a base lookup walks
      // the list up to the base (the setup program makes one per patch it installs), and
      // each decode is small; for a whole long list of them the run would measure only
      // those.
      if (n < 16 || n + 1 == files.count) {
        if (e->entryFlags & IsPatch) sink = sink + (PatchBaseEntry(&a, e) != nullptr);
        std::vector<uint8_t> bytes;
        if (f.EntryContents(e, &bytes, &error)) sink = sink + bytes.size();
      }
    }
  }
  return 0;
}
