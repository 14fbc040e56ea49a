#include "core/archive/archive.h"

#include "core/archive/certificate_table.h"
#include "core/codec/lzma.h"

bool ArchiveSource::Read(void*, uint32_t) { return false; }
bool ArchiveSource::Seek(uint32_t) { return false; }
uint32_t ArchiveSource::Position() { return 0; }
bool ArchiveSource::Size(uint64_t*) { return false; }
bool ArchiveSource::Unpack(void*, uint32_t, uint32_t) { return false; }
void* ArchiveSource::Alloc(uint32_t) { return nullptr; }
void ArchiveSource::Release(void*) {}
void ArchiveSource::OnChunk(uint32_t, const ChunkHeader&) {}

namespace {

void Drop(ArchiveSource* source, ArchiveBlock* block) {
  if (block->data) source->Release(block->data);
  block->data = nullptr;
  block->size = 0;
}

// No packed byte decodes to more than this many bytes: four matches of 258 bytes whose
// length and distance codes are one bit each.
const uint32_t MostUnpackedPerPackedByte = 1032;

// Loads the payload at the current position into `block` (an earlier block of the same
// kind is replaced). Stored payloads are read; packed ones decoded. `loadLeft` is what
// the walk may still load under ArchiveLoadLimit.
int LoadChunk(ArchiveSource* source, const ChunkHeader& header, uint64_t fileSize,
              uint32_t* loadLeft, ArchiveBlock* block) {
  uint32_t size = header.length;
  bool packed = header.flags & ChunkPacked;
  if (packed) {
    if (header.length < 4) return ArchiveBadPacked;
    uint8_t u[4];
    if (!source->Read(u, 4)) return ArchiveReadFailed;
    size = ReadU32(u);
    // A size its packed bytes cannot reach is damage: refused before allocating for it.
    if (uint64_t(size) > uint64_t(header.length - 4) * MostUnpackedPerPackedByte)
      return ArchiveBadPacked;
  } else if (uint64_t(source->Position()) + size > fileSize) {
    return ArchiveReadFailed;  // the read would fail; do not allocate for it
  }
  if (size > *loadLeft) return ArchiveTooLarge;
  *loadLeft -= size;
  Drop(source, block);
  void* data = source->Alloc(size);
  if (!data) return ArchiveNoMemory;
  bool ok = packed ? source->Unpack(data, size, header.length - 4) : source->Read(data, size);
  if (!ok) {
    source->Release(data);
    return packed ? ArchiveBadPacked : ArchiveReadFailed;
  }
  block->data = data;
  block->size = size;
  return ArchiveOk;
}

bool HasTerminator(const ArchiveBlock& b) {
  const uint8_t* p = static_cast<const uint8_t*>(b.data);
  for (uint32_t i = 0; i < b.size; ++i)
    if (!p[i]) return true;
  return false;
}

// Out of line: inlined into its callers it makes the setup program's image larger.
__attribute__((noinline)) ArchiveBlock* LanguageItem(ArchiveLanguage* l, uint16_t id) {
  switch (id) {
    case ChunkFileList:
      return &l->fileList;
    case ChunkIniEntryList:
      return &l->iniList;
    case ChunkRegistryEntryList:
      return &l->registryList;
    case ChunkRegistration:
      return &l->registration;
    case ChunkReplaces:
      return &l->replaces;
    case ChunkRemovalRules:
      return &l->removalRules;
    default:
      return &l->fileEditList;
  }
}

ArchiveBlock* ArchiveItem(LoadedArchive* a, uint16_t id) {
  switch (id) {
    case ChunkPanelBitmap:
      return &a->panelBitmap;
    case ChunkBackgroundBitmap:
      return &a->backgroundBitmap;
    case ChunkBackgroundTitle:
      return &a->backgroundTitle;
    case ChunkTitleStyle:
      return &a->titleStyle;
    case ChunkDialogTable:
      return &a->dialogTable;
    case ChunkUninstallerImage:
      return &a->uninstallerImage;
    default:
      return nullptr;
  }
}

// The lists of every language must fit their blocks before anyone walks them; patch
// entries must name an existing base.
int CheckLanguages(const LoadedArchive* a) {
  for (int i = 0; i < a->languageCount; ++i) {
    const ArchiveLanguage& l = a->languages[i];
    if (l.fileList.data && !CheckFileList(l.fileList.data, l.fileList.size))
      return ArchiveBadFileList;
    if ((l.iniList.data && !CheckRecordList(ListIni, l.iniList.data, l.iniList.size)) ||
        (l.registryList.data &&
         !CheckRecordList(ListRegistry, l.registryList.data, l.registryList.size)) ||
        (l.fileEditList.data &&
         !CheckRecordList(ListFileEdit, l.fileEditList.data, l.fileEditList.size)))
      return ArchiveBadEntryList;
    // One digest per entry, no more and no fewer: a digest found at the wrong entry
    // would refuse a sound file or, worse, vouch for the wrong one.
    // (A list's count is far below 2^27: its entries are 36 bytes or more, in at most
    // ArchiveLoadLimit bytes.)
    if (l.digests.data && l.digests.size != LanguageFiles(a, i).count * FileDigestSize)
      return ArchiveBadDigests;
  }
  // A base exists when its index lies below its list's count: one test per entry, not a
  // walk of the list for each (a long list of patches would take quadratic time).
  for (int i = 0; i < a->languageCount; ++i) {
    FileListView files = LanguageFiles(a, i);
    const FileEntry* e = files.first;
    for (uint32_t n = 0; n < files.count; ++n, e = NextEntry(e))
      if ((e->entryFlags & IsPatch) &&
          e->baseEntryIndex >= LanguageFiles(a, e->languageIndex).count)
        return ArchiveBadPatchBase;
  }
  return ArchiveOk;
}

}  // namespace

int WalkArchive(ArchiveSource* source, uint32_t start, LoadedArchive* a) {
  a->startPage = 0xFFFF;
  a->defaultLanguage = 0;
  a->languageCount = 0;
  a->complete = false;
  int current = -1;
  int error = ArchiveOk;
  uint32_t loadLeft = ArchiveLoadLimit;
  uint64_t fileSize = 0;
  if (!source->Size(&fileSize) || !source->Seek(start)) return ArchiveReadFailed;
  a->fileSize = fileSize;
  for (;;) {
    uint8_t raw[ChunkHeaderSize];
    if (!source->Read(raw, ChunkHeaderSize)) {
      error = ArchiveReadFailed;
      break;
    }
    ChunkHeader h{ReadU16(raw), ReadU16(raw + 2), ReadU32(raw + 4)};
    source->OnChunk(source->Position() - ChunkHeaderSize, h);
    if (!h.length) {
      if (h.id == ChunkDataBlock) break;
      continue;
    }
    uint64_t next = uint64_t(source->Position()) + h.length;
    if (IsLanguageChunk(h.id) && current < 0) {
      error = ArchiveNoLanguage;
      break;
    }
    switch (h.id) {
      case ChunkSetupFlags: {
        uint8_t v[4];
        if (source->Read(v, 4)) a->setupFlags = ReadU32(v);
        break;
      }
      case ChunkProgressPacing:
      case ChunkPlatform: {
        // Four bytes each, read only within the chunk; one too short is passed over like
        // an unknown one. (The pacing's two u16 lie in it as they lie in the record.)
        static_assert(sizeof(ProgressPacing) == ProgressPacingSize && PlatformSize == 4, "");
        uint8_t v[4];
        if (h.length >= 4 && source->Read(v, 4)) {
          if (h.id == ChunkPlatform)
            a->platform = ReadU32(v);
          else
            a->pacing = ProgressPacing{ReadU16(v), ReadU16(v + 2)};
        }
        break;
      }
      case ChunkDataCodec: {
        // Data this program cannot decode is refused here, not file by file later: an
        // unknown codec, or LZMA2 with a dictionary of 0 or beyond what it may take.
        uint8_t v[DataCodecSize];
        error = ArchiveBadCodec;
        if (!(h.flags & ChunkPacked) && h.length >= DataCodecSize &&
            source->Read(v, DataCodecSize)) {
          a->codec = DataCodec{v[0], ReadU32(v + 1)};
          if (v[0] == CodecPackedStream ||
              (v[0] == CodecLzma2 && a->codec.dictionary - 1 < LzmaMaxDictionary))
            error = ArchiveOk;
        }
        break;
      }
      case ChunkSinglePageSelection: {
        uint8_t v[2];
        if (!source->Read(v, 2)) {
          error = ArchiveReadFailed;
        } else {
          a->startPage = ReadU16(v);
          if (source->Read(v, 2))
            a->defaultLanguage = ReadU16(v);
          else
            error = ArchiveReadFailed;
        }
        a->singlePageSelection = true;
        a->complete = true;
        break;
      }
      case ChunkPanelBitmap:
      case ChunkBackgroundBitmap:
      case ChunkBackgroundTitle:
      case ChunkTitleStyle:
      case ChunkDialogTable:
      case ChunkUninstallerImage:
        error = LoadChunk(source, h, fileSize, &loadLeft, ArchiveItem(a, h.id));
        if (!error && h.id == ChunkBackgroundTitle && !HasTerminator(a->backgroundTitle))
          Drop(source, &a->backgroundTitle);  // a title without its NUL is not shown
        break;
      case ChunkFileList:
      case ChunkIniEntryList:
      case ChunkRegistryEntryList:
      case ChunkFileEditList:
      case ChunkRegistration:
      case ChunkReplaces:
      case ChunkRemovalRules:
        error =
            LoadChunk(source, h, fileSize, &loadLeft, LanguageItem(&a->languages[current], h.id));
        break;

      case ChunkLanguageBlock: {
        if (current + 1 >= int(MaxLanguages)) {
          error = ArchiveTooManyLanguages;
          break;
        }
        ++current;
        a->languageCount = current + 1;  // the blocks of this language are now owned
        ArchiveLanguage& l = a->languages[current];
        error = LoadChunk(source, h, fileSize, &loadLeft, &l.block);
        if (!error && !RelocateLanguage(l.block.data, l.block.size, &l.record))
          error = ArchiveBadLanguageBlock;
        break;
      }
      case ChunkDataBlock: {
        a->dataStart = source->Position();
        uint8_t v[4];
        if (!source->Read(v, 4)) {
          error = ArchiveReadFailed;
          break;
        }
        a->dataLength = ReadU32(v);
        a->hasDataBlock = true;
        uint64_t dataEnd = uint64_t(a->dataStart) + 4 + a->dataLength;
        // A signed setup ends in its certificate table, which the walk never reads.
        if (fileSize == dataEnd ||
            CertificateTableEndsFile(source, dataEnd, fileSize, &a->signatureStart))
          a->complete = true;
        break;
      }
      default:
        // FileDigests and LanguageCodePage (outside the table above, which they would
        // lengthen): one before the first language belongs to none and is passed over.
        if (current < 0) break;
        if (h.id == ChunkFileDigests)
          error = LoadChunk(source, h, fileSize, &loadLeft, &a->languages[current].digests);
        // A code page is read only within its chunk; one packed, too short or 0 records
        // none.
        uint16_t codePage = 0;
        if (h.id == ChunkLanguageCodePage && !(h.flags & ChunkPacked) &&
            h.length >= LanguageCodePageSize && source->Read(&codePage, LanguageCodePageSize) &&
            codePage)
          a->languages[current].codePage = codePage;
        break;
    }
    if (error || h.id == ChunkDataBlock) break;
    if (next > 0xFFFFFFFFu || !source->Seek(uint32_t(next))) {
      error = ArchiveReadFailed;
      break;
    }
  }
  a->languageCount = current + 1;
  if (error) return error;
  error = CheckLanguages(a);
  if (error) return error;
  if (a->defaultLanguage >= a->languageCount) return ArchiveBadDefaultLanguage;
  return ArchiveOk;
}

void ReleaseArchiveBlocks(ArchiveSource* source, LoadedArchive* a) {
  Drop(source, &a->dialogTable);
  Drop(source, &a->panelBitmap);
  Drop(source, &a->backgroundBitmap);
  Drop(source, &a->uninstallerImage);
  Drop(source, &a->titleStyle);
  Drop(source, &a->backgroundTitle);
  for (int i = 0; i < int(MaxLanguages); ++i) {
    ArchiveLanguage& l = a->languages[i];
    Drop(source, &l.iniList);
    Drop(source, &l.registryList);
    Drop(source, &l.fileEditList);
    Drop(source, &l.registration);
    Drop(source, &l.replaces);
    Drop(source, &l.removalRules);
    Drop(source, &l.digests);
    Drop(source, &l.fileList);
    Drop(source, &l.block);
    l.record = Language{};
  }
}

FileListView LanguageFiles(const LoadedArchive* a, int language) {
  if (language < 0 || language >= a->languageCount) return FileListView{0, nullptr};
  return FileListOf(a->languages[language].fileList.data);
}

const uint8_t* EntryDigest(const LoadedArchive* a, int language, uint32_t index) {
  if (language < 0 || language >= a->languageCount) return nullptr;
  const ArchiveBlock& d = a->languages[language].digests;
  if (!d.data || index >= d.size / FileDigestSize) return nullptr;  // (checked: a multiple)
  return static_cast<const uint8_t*>(d.data) + index * FileDigestSize;
}

FileEntry* PatchBaseEntry(const LoadedArchive* a, const FileEntry* entry) {
  return EntryAt(LanguageFiles(a, entry->languageIndex), entry->baseEntryIndex);
}
