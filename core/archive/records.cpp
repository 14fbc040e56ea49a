/*
 * Reads the archive's records in place: a loaded block is turned into pointers, counts and small
 * views without copying, so a result is valid only as long as its block. A language block goes
 * through RelocateLanguage first, and LanguageText then answers from the relocated form. A file
 * list has to pass CheckFileList before FileListOf and EntryAt walk it, because those two take no
 * size. The INI, registry and file-edit lists share one cursor, opened by OpenRecordList and moved
 * by the Next functions, which check bounds as they read. No state is kept between calls other
 * than in cursors the caller holds.
 */
#include "core/archive/records.h"

namespace {

const char kEmpty[1] = {0};

// End of the NUL-terminated text at p (the NUL's address), or null when no NUL comes
// before end.
// Out of line: inlined into its callers it makes the setup program's image larger.
__attribute__((noinline)) const uint8_t* TextEnd(const uint8_t* p, const uint8_t* end) {
  for (; p < end; ++p)
    if (!*p) return p;
  return nullptr;
}

// A text reference of a record: null when absent, outside, or unterminated.
const char* TextAt(const uint8_t* base, const uint8_t* end, uint32_t offset) {
  // Offset 0 stands for an absent text. The offset is compared before it is added to base, so a
  // wild value never forms a pointer outside the record.
  if (!offset || offset >= uint32_t(end - base)) return nullptr;
  const uint8_t* p = base + offset;
  return TextEnd(p, end) ? reinterpret_cast<const char*>(p) : nullptr;
}

// Reads one text at *p and moves *p past its NUL; false when it runs past end.
bool TakeText(const uint8_t** p, const uint8_t* end, const char** out) {
  const uint8_t* nul = TextEnd(*p, end);
  if (!nul) return false;
  *out = reinterpret_cast<const char*>(*p);
  *p = nul + 1;
  return true;
}

}  // namespace

const char* ChunkName(uint16_t id) {
  switch (id) {
    case ChunkSetupFlags:
      return "SetupFlags";
    case ChunkPanelBitmap:
      return "PanelBitmap";
    case ChunkBackgroundBitmap:
      return "BackgroundBitmap";
    case ChunkBackgroundTitle:
      return "BackgroundTitle";
    case ChunkDialogTable:
      return "DialogTable";
    case ChunkFileList:
      return "FileList";
    case ChunkSinglePageSelection:
      return "SinglePageSelection";
    case ChunkTitleStyle:
      return "TitleStyle";
    case ChunkLanguageBlock:
      return "LanguageBlock";
    case ChunkUninstallerImage:
      return "UninstallerImage";
    case ChunkIniEntryList:
      return "IniEntryList";
    case ChunkRegistryEntryList:
      return "RegistryEntryList";
    case ChunkFileEditList:
      return "FileEditList";
    case ChunkRegistration:
      return "Registration";
    case ChunkReplaces:
      return "Replaces";
    case ChunkRemovalRules:
      return "RemovalRules";
    case ChunkProgressPacing:
      return "ProgressPacing";
    case ChunkDataCodec:
      return "DataCodec";
    case ChunkLanguageCodePage:
      return "LanguageCodePage";
    case ChunkFileDigests:
      return "FileDigests";
    case ChunkPlatform:
      return "Platform";
    case ChunkDataBlock:
      return "DataBlock";
    default:
      return nullptr;
  }
}

// The last test is a range over ids, so Replaces, which lies between the two named ends, is
// included; a new id placed inside that range would become a language chunk too.
bool IsLanguageChunk(uint16_t id) {
  return id == ChunkFileList || id == ChunkIniEntryList || id == ChunkRegistryEntryList ||
         id == ChunkFileEditList || (id >= ChunkRegistration && id <= ChunkRemovalRules);
}

bool SharesStream(const FileEntry* e) {
  return (e->entryKind == KindKeptFile || e->entryKind == KindLoggedFile) &&
         !(e->entryFlags & (IsPatch | IsUninstaller));
}

// Entries must be passed in list order. With two files of 100 and 50 bytes at the same dataOffset,
// the calls return 0 and then 100, leaving end at 150; a third file at another dataOffset returns
// 0 again. An entry that takes no part leaves the cursor untouched, so it does not break a run of
// files around it.
uint32_t AdvanceStreamCursor(StreamCursor* c, const FileEntry* e) {
  if (!SharesStream(e)) return 0;
  // Before any entry took part, `end` is 0: the first one starts its stream whatever its
  // offset.
  uint32_t at = c->dataOffset == e->dataOffset ? c->end : 0;
  c->dataOffset = e->dataOffset;
  c->end = at + e->fileSize;
  return at;
}

// Out of line: inlined into its caller it makes the setup program's image larger.
__attribute__((noinline)) bool RelocateLanguage(const void* block, uint32_t size, Language* out) {
  *out = Language{};
  // On failure the output stays zeroed, and its null block makes LanguageText return "". A bad
  // single reference further down does not fail the call; that field just stays null.
  if (!block || size < LanguageBlockSize) return false;
  const uint8_t* base = static_cast<const uint8_t*>(block);
  const uint8_t* end = base + size;
  const LanguageBlock* b = static_cast<const LanguageBlock*>(block);
  out->block = b;
  out->end = end;
  out->flags = b->flags;
  out->folderRootKey = b->folderRootKey;
  out->uninstallName = TextAt(base, end, b->uninstallName);
  out->languageName = TextAt(base, end, b->languageName);
  out->defaultFolder = TextAt(base, end, b->defaultFolder);
  out->folderKeyPath = TextAt(base, end, b->folderKeyPath);
  out->folderValueName = TextAt(base, end, b->folderValueName);
  out->folderIniFile = TextAt(base, end, b->folderIniFile);
  out->folderIniSection = TextAt(base, end, b->folderIniSection);
  out->folderIniKey = TextAt(base, end, b->folderIniKey);
  for (uint32_t i = 0; i < StringListCount; ++i) {
    uint32_t offset = b->stringLists[i];
    // The list needs at least its u16 count inside the record.
    if (offset && offset < size && size - offset >= 2) out->stringLists[i] = base + offset;
  }
  return true;
}

// A stored count of 3 with only two terminated texts before the end gives 2.
uint32_t StringListSize(const uint8_t* list, const uint8_t* end) {
  if (!list || end - list < 2) return 0;
  uint32_t count = ReadU16(list);
  const uint8_t* p = list + 2;
  uint32_t n = 0;
  for (; n < count; ++n) {
    const uint8_t* nul = TextEnd(p, end);
    if (!nul) break;
    p = nul + 1;
  }
  return n;
}

// Texts have no index, so each call steps over the ones in front; the cost grows with the position
// asked for.
const char* ListText(const uint8_t* p, const uint8_t* end, uint32_t index) {
  if (!p || end - p < 2) return kEmpty;
  if (index >= ReadU16(p)) return kEmpty;
  p += 2;
  for (uint32_t i = 0; i < index; ++i) {
    const uint8_t* nul = TextEnd(p, end);
    if (!nul) return kEmpty;
    p = nul + 1;
  }
  // The text itself must end inside the record too.
  return TextEnd(p, end) ? reinterpret_cast<const char*>(p) : kEmpty;
}

const char* LanguageText(const Language* language, uint32_t list, uint16_t index) {
  if (!language || !language->block || list >= StringListCount) return kEmpty;
  return ListText(language->stringLists[list], language->end, index);
}

uint8_t RemovalRule(const void* block, uint32_t size, RemovalRuleList which, uint32_t index) {
  const uint8_t* p = static_cast<const uint8_t*>(block);
  if (!p || size < 2) return 0;
  // The first two list values, 0 and 1, are also the byte offsets of their single rules.
  if (which < RulesRegistry) return p[which];
  uint32_t at = 2;
  for (int list = RulesRegistry;; ++list) {
    // `at` never passes size, so the subtraction cannot wrap. For the 9 bytes 1, 0, 2, 0, 1, 0, 1,
    // 0, 1, INI record 0 is found by reading n = 2 at offset 2, skipping the rules at 4 and 5,
    // reading m = 1 at 6 and returning the byte at 8.
    if (size - at < 2) return 0;
    uint32_t n = ReadU16(p + at);
    at += 2;
    if (list == which) return index < n && index < size - at ? p[at + index] : 0;
    if (n > size - at) return 0;
    at += n;
  }
}

// Indices of 16 and above all fall to slot 1, so -1 is limited to the gap between 4 and 15.
int RootKeySlot(uint32_t index) {
  if (index <= 3) return int(index);
  if (index >= 16) return 1;
  return -1;
}

bool DialogTemplateSpan(const void* table, uint32_t size, uint32_t index, uint32_t* offset,
                        uint32_t* length) {
  // Dividing the size instead of multiplying the index keeps a huge index from wrapping past the
  // check. The two outputs are written only on success.
  if (!table || index >= size / 4) return false;
  uint32_t at = ReadU32(static_cast<const uint8_t*>(table) + 4 * index);
  if (at >= size) return false;
  // The table stores no lengths, so the span runs to the end of the payload or to the cap and may
  // cover templates that follow.
  uint32_t n = size - at;
  *offset = at;
  *length = n < DialogTemplateMax ? n : DialogTemplateMax;
  return true;
}

// The version block is present once when either check flag is set, not once per flag. With
// CheckVersion and HasFileTimes the texts start at 36 + 20 + 24 = 80.
uint32_t EntryStringsOffset(const FileEntry* entry) {
  uint32_t at = FileEntryFixedSize;
  if (entry->entryFlags & (CheckVersion | CheckLanguage)) at += VersionBlockSize;
  if (entry->entryFlags & HasFileTimes) at += FileTimesBlockSize;
  return at;
}

const VersionBlock* EntryVersion(const FileEntry* entry) {
  if (!(entry->entryFlags & (CheckVersion | CheckLanguage))) return nullptr;
  return reinterpret_cast<const VersionBlock*>(reinterpret_cast<const uint8_t*>(entry) +
                                               FileEntryFixedSize);
}

const FileTimesBlock* EntryFileTimes(const FileEntry* entry) {
  if (!(entry->entryFlags & HasFileTimes)) return nullptr;
  uint32_t at = FileEntryFixedSize;
  if (entry->entryFlags & (CheckVersion | CheckLanguage)) at += VersionBlockSize;
  return reinterpret_cast<const FileTimesBlock*>(reinterpret_cast<const uint8_t*>(entry) + at);
}

const char* GetEntryString(const FileEntry* entry, int n) {
  uint32_t at = EntryStringsOffset(entry);
  // An entry that ends at or before its texts has none; without this test `end` could lie below
  // `p`.
  if (n < 0 || entry->entrySize <= at) return kEmpty;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(entry);
  const uint8_t* p = base + at;
  const uint8_t* end = base + entry->entrySize;
  const char* text = kEmpty;
  for (int i = 0; i <= n; ++i)
    if (!TakeText(&p, end, &text)) return kEmpty;
  return text;
}

// Out of line: inlined into its callers it makes the setup program's image larger.
__attribute__((noinline)) bool CheckFileList(const void* block, uint32_t size) {
  if (!block || size < 4) return false;
  const uint8_t* base = static_cast<const uint8_t*>(block);
  uint32_t count = ReadU32(base);
  uint32_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t left = size - at;
    // The fixed part must fit before the entry is touched, since the next steps read its flags and
    // its size.
    if (left < FileEntryFixedSize) return false;
    const FileEntry* e = reinterpret_cast<const FileEntry*>(base + at);
    uint32_t strings = EntryStringsOffset(e);
    // The lower bound makes each step move forward, and comparing with `left` instead of adding to
    // `at` avoids wrapping. Together they keep `at` within size for the next round.
    if (e->entrySize < strings || e->entrySize > left) return false;
    const uint8_t* p = base + at + strings;
    const uint8_t* end = base + at + e->entrySize;
    const char* text;
    // Bytes behind the sixth text are accepted as part of the entry.
    for (int n = 0; n < EntryStringCount; ++n)
      if (!TakeText(&p, end, &text)) return false;
    at += e->entrySize;
  }
  return true;
}

FileListView FileListOf(void* block) {
  FileListView v{0, nullptr};
  if (!block) return v;
  v.count = ReadU32(block);
  if (v.count) v.first = reinterpret_cast<FileEntry*>(static_cast<uint8_t*>(block) + 4);
  return v;
}

// Walks from the first entry each time, so a loop over a whole list is cheaper with NextEntry.
FileEntry* EntryAt(FileListView list, uint32_t index) {
  if (index >= list.count) return nullptr;
  FileEntry* e = list.first;
  for (uint32_t i = 0; i < index; ++i) e = NextEntry(e);
  return e;
}

RecordCursor OpenRecordList(const void* block, uint32_t size) {
  RecordCursor c{nullptr, nullptr, 0};
  if (!block || size < 2) return c;
  const uint8_t* base = static_cast<const uint8_t*>(block);
  c.next = base + 2;
  c.end = base + size;
  c.left = ReadU16(base);
  return c;
}

bool NextIniEntry(RecordCursor* c, IniEntry* out) {
  // Clearing `left` on failure ends the walk for good: later calls return false as well. `next`
  // moves only after a whole record was read, while `out` may be partly filled when the result is
  // false.
  if (!c->left || c->end - c->next < 1) {
    c->left = 0;
    return false;
  }
  const uint8_t* p = c->next;
  out->flags = *p++;
  if (!TakeText(&p, c->end, &out->file) || !TakeText(&p, c->end, &out->section) ||
      !TakeText(&p, c->end, &out->key) || !TakeText(&p, c->end, &out->value)) {
    c->left = 0;
    return false;
  }
  c->next = p;
  --c->left;
  return true;
}

bool NextRegistryEntry(RecordCursor* c, RegistryEntry* out) {
  if (!c->left || c->end - c->next < 5) {
    c->left = 0;
    return false;
  }
  const uint8_t* p = c->next;
  out->root = ReadU32(p);
  out->flags = p[4];
  p += 5;
  if (!TakeText(&p, c->end, &out->key) || !TakeText(&p, c->end, &out->name) ||
      !TakeText(&p, c->end, &out->value)) {
    c->left = 0;
    return false;
  }
  c->next = p;
  --c->left;
  return true;
}

bool NextFileEditEntry(RecordCursor* c, FileEditEntry* out) {
  if (!c->left || c->end - c->next < 13) {
    c->left = 0;
    return false;
  }
  const uint8_t* p = c->next;
  // The cast turns a stored 0xFFFFFFFF into -1, which is EditAfterPattern.
  out->offset = int32_t(ReadU32(p));
  out->patternLength = ReadU32(p + 4);
  // The fixed part is 13 bytes, of which only the first 8 are read here.
  p += 13;
  // The pattern is bounded by its length, not by a NUL, so it may hold zero bytes. Its length is
  // tested against the bytes left before any pointer is advanced by it.
  if (!TakeText(&p, c->end, &out->file) || !TakeText(&p, c->end, &out->text) ||
      out->patternLength > uint32_t(c->end - p)) {
    c->left = 0;
    return false;
  }
  // With a length of 0 this is not null but points just behind the text, so users must go by
  // patternLength.
  out->pattern = p;
  c->next = p + out->patternLength;
  --c->left;
  return true;
}

bool CheckRecordList(RecordListKind kind, const void* block, uint32_t size) {
  if (!block || size < 2) return false;
  RecordCursor c = OpenRecordList(block, size);
  while (c.left) {
    bool ok = false;
    if (kind == ListIni) {
      IniEntry e;
      ok = NextIniEntry(&c, &e);
    } else if (kind == ListRegistry) {
      RegistryEntry e;
      ok = NextRegistryEntry(&c, &e);
    } else {
      FileEditEntry e;
      ok = NextFileEditEntry(&c, &e);
    }
    // The result has to be tested here: a failed read also sets `left` to 0, and the loop
    // condition alone would take damage for the normal end of the list.
    if (!ok) return false;
  }
  return true;
}
