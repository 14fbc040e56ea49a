#pragma once
// The walk over a setup archive's chunks, shared by the setup program's loader and the
// builder's inspect/extract: it loads every known chunk into a block of its own, relocates
// the language blocks, checks the lists it loaded and records the data block. The caller
// supplies the file, the decoder and the allocator through an ArchiveSource.
#include "core/archive/records.h"

// The file being walked. The defaults fail, so a source implements what it needs.
class ArchiveSource {
 public:
  // Reads exactly `size` bytes at the current position.
  virtual bool Read(void* dest, uint32_t size);
  virtual bool Seek(uint32_t position);
  virtual uint32_t Position();
  // The whole file's size, in bytes.
  virtual bool Size(uint64_t* size);
  // Decodes the packed stream at the current position, at most `packedLength` bytes of
  // it, into exactly `size` bytes at `dest`; false when the stream is damaged or short.
  virtual bool Unpack(void* dest, uint32_t size, uint32_t packedLength);
  virtual void* Alloc(uint32_t size);
  virtual void Release(void* block);
  // Told of every chunk header the walk reads, with the header's file position.
  virtual void OnChunk(uint32_t position, const ChunkHeader& header);
};

struct ArchiveBlock {
  void* data;  // null: absent
  uint32_t size;
};

struct ArchiveLanguage {
  ArchiveBlock block;  // the LanguageBlock chunk
  Language record;     // relocated
  ArchiveBlock fileList;
  ArchiveBlock iniList;
  ArchiveBlock registryList;
  ArchiveBlock fileEditList;
  // Removal and registration settings (absent in archives of the first format).
  ArchiveBlock registration;
  ArchiveBlock replaces;
  ArchiveBlock removalRules;
  ArchiveBlock digests;  // FileDigests: FileDigestSize bytes per fileList entry, or absent
  uint16_t codePage;     // as its LanguageCodePage chunk records it; 0: none recorded
  char* folder;          // LanguageFolder: 260 bytes, kept by the setup program
  // The setup program's index of fileList: entry n at [n], made when a patch first names
  // an entry of this list, released with the folder.
  FileEntry** positions;
};

// Outcome of the walk. Every value but ArchiveOk means the archive is refused.
enum ArchiveStatus : int {
  ArchiveOk = 0,
  ArchiveReadFailed = 1,      // the file ended or could not be read before a DataBlock
  ArchiveNoMemory = 5,        // a block could not be allocated
  ArchiveBadPacked = 40,      // a packed chunk is shorter than its size field, claims more than
                              // its packed bytes can decode to, or fails to decode
  ArchiveTooManyLanguages,    // a seventh LanguageBlock
  ArchiveNoLanguage,          // a language chunk before the first LanguageBlock
  ArchiveBadLanguageBlock,    // a LanguageBlock shorter than its fixed part
  ArchiveBadFileList,         // a FileList whose entries do not fit in it
  ArchiveBadEntryList,        // an INI, registry or file-edit list whose records do not fit
  ArchiveBadPatchBase,        // a patch entry whose base entry does not exist
  ArchiveBadDefaultLanguage,  // the default language is not below LanguageCount
  ArchiveTooLarge,            // the chunks' contents would pass ArchiveLoadLimit
  ArchiveBadDigests,          // a FileDigests chunk that does not hold one digest per entry
  ArchiveBadCodec,            // a DataCodec chunk that is short or packed, names a codec this
                              // program lacks, or a dictionary it does not keep
};

enum : uint32_t {
  // The most chunk contents one walk loads, in all: every chunk counted, also one that a
  // later chunk of its kind replaces. Far above what any setup needs (a 500,000-entry
  // file list takes about 21 MiB), it bounds the memory and the decoding that damaged or
  // hostile size fields can ask of the setup program and the tools.
  ArchiveLoadLimit = 64u << 20,
};

struct LoadedArchive {
  ArchiveBlock dialogTable;
  ArchiveBlock panelBitmap;
  ArchiveBlock backgroundBitmap;
  ArchiveBlock backgroundTitle;  // always NUL-terminated: a title without its NUL is dropped
  ArchiveBlock titleStyle;
  ArchiveBlock uninstallerImage;
  uint32_t setupFlags;
  ProgressPacing pacing;  // zero without the chunk (or with one too short to hold it)
  uint32_t platform;      // PlatformFlags; 0 without the chunk (or with one too short)
  DataCodec codec;        // zero (packed streams) without the chunk
  ArchiveLanguage languages[MaxLanguages];
  int languageCount;
  uint16_t startPage;  // 0xFFFF: none
  uint16_t defaultLanguage;
  bool singlePageSelection;  // a SinglePageSelection chunk was read
  bool hasDataBlock;         // a DataBlock with a non-zero header length was met
  uint32_t dataStart;        // file position of L0
  uint32_t dataLength;       // L0
  uint64_t fileSize;
  // Where the code signature's certificate table begins when it follows the data and
  // ends the file (core/archive/certificate_table.h); 0: no such signature.
  uint32_t signatureStart;
  bool complete;
};

// A short text naming a status ("the file ends before the data block", ...).
const char* ArchiveStatusText(int status);

// Walks the archive that starts at `start`. `archive` must be zero-filled; on return it
// holds every block loaded so far, also after a failure (release with ReleaseArchiveBlocks).
int WalkArchive(ArchiveSource* source, uint32_t start, LoadedArchive* archive);

// Releases every block in the release order of the run's end (the LanguageFolder
// buffers are left to their owner) and clears the references.
void ReleaseArchiveBlocks(ArchiveSource* source, LoadedArchive* archive);

// The FileList of language i (count 0 when absent or i out of range).
FileListView LanguageFiles(const LoadedArchive* archive, int language);
// The recorded digest (FileDigestSize bytes) of entry `index` of language `language`;
// null when the language records none (the entry is then checked by its checksum alone)
// or has no such entry.
const uint8_t* EntryDigest(const LoadedArchive* archive, int language, uint32_t index);
// The base entry of a patch entry: entry baseEntryIndex of language languageIndex's
// list; null when there is no such entry.
FileEntry* PatchBaseEntry(const LoadedArchive* archive, const FileEntry* entry);
