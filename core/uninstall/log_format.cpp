/*
 * Writes and reads the uninstall log as little-endian chunks in buffers the caller owns. The
 * encoders check the room left in the buffer and return the bytes written, so a caller places the
 * next piece at the sum of the earlier results. Reading starts with UlogLocate, which finds the
 * chain, proves that the records fill their chunks and stores offsets and counts in a UlogLog. The
 * UlogFirst functions turn those into a cursor, and the UlogNext functions decode one record at a
 * time with the same readers that did the checking. The texts handed out point into the file
 * image, so it must outlive them. UlogJoinPath finally turns a record into a full path.
 */
#include "core/uninstall/log_format.h"

#include "core/codec/checksum.h"
#include "core/text/ascii_case.h"

// Keeps only the low 16 bits of v, which lets Put32 pass its whole value for the lower half. A
// length therefore has to be checked against 0xFFFF before it comes here.
static void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
static void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
static uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
static uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

static uint32_t TextLength(const char* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}
// Counts i one above the index it tests, so the unsigned counter can stop at 0 without wrapping.
// The result is -1 when there is no "\", which callers must test before casting it to unsigned.
static int LastBackslash(const char* s, uint32_t n) {
  for (uint32_t i = n; i > 0; --i)
    if (s[i - 1] == '\\') return int(i - 1);
  return -1;
}

// ---- Encoders.

uint32_t UlogPutHeader(uint8_t* out, uint32_t cap, uint16_t id, uint32_t length) {
  if (cap < UlogHeaderSize) return 0;
  Put16(out, id);
  // The flags are written as zero because IsHeader accepts no other value.
  Put16(out + 2, 0);
  Put32(out + 4, length);
  return UlogHeaderSize;
}

uint32_t UlogPutListHeader(uint8_t* out, uint32_t cap, uint16_t id, uint32_t length,
                           uint32_t count) {
  if (cap < UlogListHeaderSize) return 0;
  UlogPutHeader(out, cap, id, length);
  Put32(out + 8, count);
  return UlogListHeaderSize;
}

uint32_t UlogPutString(uint8_t* out, uint32_t cap, const char* text, uint32_t length) {
  // cap < 2 is tested before cap - 2 is formed, since the unsigned difference would wrap. An empty
  // text still returns 2 for its length field, so 0 can only mean failure.
  if (length > 0xFFFF || cap < 2 || length > cap - 2) return 0;
  Put16(out, length);
  for (uint32_t i = 0; i < length; ++i) out[2 + i] = uint8_t(text[i]);
  return 2 + length;
}

static uint32_t PutPair(uint8_t* out, uint32_t cap, const char* a, uint32_t an, const char* b,
                        uint32_t bn) {
  uint32_t n1 = UlogPutString(out, cap, a, an);
  if (!n1) return 0;
  uint32_t n2 = UlogPutString(out + n1, cap - n1, b, bn);
  // When the second text does not fit, the first is already in out; the bytes there mean nothing
  // once 0 is returned.
  return n2 ? n1 + n2 : 0;
}

uint32_t UlogPutFileRecord(uint8_t* out, uint32_t cap, const char* folder, uint32_t folderLength,
                           const char* name, uint32_t nameLength, uint8_t flags) {
  uint32_t n = PutPair(out, cap, folder, folderLength, name, nameLength);
  // n may equal cap when the two texts fill the buffer, which leaves no room for the flags byte.
  if (!n || n >= cap) return 0;
  out[n] = flags;
  return n + 1;
}

uint32_t UlogPutItemForPath(uint8_t* out, uint32_t cap, const char* installFolder, const char* path,
                            uint8_t flags) {
  uint32_t k = TextLength(installFolder), n = TextLength(path);
  // The "\" that ends installFolder takes part in the comparison. It is what keeps "C:\App2\x"
  // from counting as inside "C:\App\".
  bool inside = k <= n && SameLetters(path, installFolder, k);
  if (!inside) {
    int cut = LastBackslash(path, n);
    // A bare file name gets an empty folder, a record that UlogJoinPath later refuses because the
    // folder is neither relative nor absolute.
    if (cut < 0) return UlogPutFileRecord(out, cap, "", 0, path, n, flags);
    return UlogPutFileRecord(out, cap, path, uint32_t(cut), path + cut + 1, n - uint32_t(cut) - 1,
                             flags);
  }
  // With "C:\App\" and "C:\App\bin\x.exe", k is 7, rel is "bin\x.exe" and cut is 3. The folder
  // ".\bin" takes 2 + 5 bytes, the name 2 + 5 and the flags 1, so 15 is returned.
  const char* rel = path + k;
  uint32_t rn = n - k;
  int cut = LastBackslash(rel, rn);
  if (cut < 0) return UlogPutFileRecord(out, cap, ".", 1, rel, rn, flags);
  // ".\" + rel up to its last "\", built in place after the length field.
  uint32_t fl = 2 + uint32_t(cut);
  if (fl > 0xFFFF || cap < 2 || fl > cap - 2) return 0;
  Put16(out, fl);
  out[2] = '.';
  out[3] = '\\';
  for (uint32_t i = 0; i < uint32_t(cut); ++i) out[4 + i] = uint8_t(rel[i]);
  uint32_t used = 2 + fl;
  uint32_t nn = UlogPutString(out + used, cap - used, rel + cut + 1, rn - uint32_t(cut) - 1);
  if (!nn || used + nn >= cap) return 0;
  out[used + nn] = flags;
  return used + nn + 1;
}

uint32_t UlogPutShortcutRecord(uint8_t* out, uint32_t cap, const char* folder,
                               uint32_t folderLength, const char* name, uint32_t nameLength) {
  return PutPair(out, cap, folder, folderLength, name, nameLength);
}

uint32_t UlogPutShortcutForPath(uint8_t* out, uint32_t cap, const char* linkPath) {
  uint32_t n = TextLength(linkPath);
  int cut = LastBackslash(linkPath, n);
  if (cut < 0) return PutPair(out, cap, "", 0, linkPath, n);
  return PutPair(out, cap, linkPath, uint32_t(cut), linkPath + cut + 1, n - uint32_t(cut) - 1);
}

uint32_t UlogPutKeyChunk(uint8_t* out, uint32_t cap, uint32_t rootKey, const char* keyPath,
                         uint32_t keyPathLength) {
  // The 6 bytes are the u32 root key and the u16 length of the path. Everything is checked here at
  // once, so the results of the calls below need no test. A path of 10 bytes gives a payload of 16
  // and a chunk of 24.
  if (keyPathLength > 0xFFFF || cap < UlogHeaderSize + 6 ||
      keyPathLength > cap - UlogHeaderSize - 6)
    return 0;
  UlogPutHeader(out, cap, UlogIdKey, keyPathLength + 6);
  Put32(out + 8, rootKey);
  UlogPutString(out + 12, cap - 12, keyPath, keyPathLength);
  return UlogHeaderSize + 6 + keyPathLength;
}

uint32_t UlogPutEnd(uint8_t* out, uint32_t cap) { return UlogPutHeader(out, cap, UlogIdEnd, 0); }

uint32_t UlogPutParentsChunk(uint8_t* out, uint32_t cap, uint32_t levels) {
  // More than 255 levels is refused rather than cut to a byte, which would record a smaller number
  // of folders.
  if (levels > 0xFF || cap < UlogHeaderSize + 1) return 0;
  UlogPutHeader(out, cap, UlogIdParents, 1);
  out[UlogHeaderSize] = uint8_t(levels);
  return UlogHeaderSize + 1;
}

uint32_t UlogPutPlacesChunk(uint8_t* out, uint32_t cap, const char* installFolder) {
  if (cap < UlogHeaderSize) return 0;
  // The string goes in first, behind the space for the header, because its encoded size is the
  // payload length that the header needs.
  uint32_t n = UlogPutString(out + UlogHeaderSize, cap - UlogHeaderSize, installFolder,
                             TextLength(installFolder));
  if (!n) return 0;
  UlogPutHeader(out, cap, UlogIdPlaces, n);
  return UlogHeaderSize + n;
}

uint32_t UlogPutEntry(uint8_t* out, uint32_t cap, uint8_t kind, uint8_t rule, uint8_t created,
                      uint32_t root, const char* where, const char* section, const char* name,
                      const void* data, uint32_t length) {
  const char* const texts[] = {where, section, name};
  // 7 bytes for kind, rule, created and root in front of the texts, 8 for length and checksum
  // behind them. With "K", "" and "V" as texts the total is 15 + 3 + 2 + 3 = 23. Measuring all
  // three texts before writing leaves out untouched when the record does not fit.
  uint32_t total = 7 + 8;
  for (const char* text : texts) {
    uint32_t n = TextLength(text);
    if (n > 0xFFFF) return 0;
    total += 2 + n;
  }
  if (total > cap) return 0;
  out[0] = kind;
  out[1] = rule;
  out[2] = created;
  Put32(out + 3, root);
  uint8_t* p = out + 7;
  for (const char* text : texts) {
    uint32_t n = TextLength(text);
    Put16(p, n);
    for (uint32_t i = 0; i < n; ++i) p[2 + i] = uint8_t(text[i]);
    p += 2 + n;
  }
  Put32(p, length);
  // Only the length and checksum of the data go into the log, not the data itself; they are enough
  // to tell later whether a value still holds what was written.
  Put32(p + 4, ChecksumUpdate(0, data, length));
  return total;
}

// ---- Reader. Positions are kept in 64 bits so that no length can wrap them.

namespace {
// A window on the bytes a reader may use, as offsets from file. The readers compute end - at
// without a sign, so at must not pass end when one is called. A reader that fails may already have
// moved at past the fields it did read, so the span is not to be used again after a failure.
struct Span {
  const uint8_t* file;
  uint64_t at, end;
};

bool ReadText(Span& s, UlogText* t) {
  if (s.end - s.at < 2) return false;
  uint32_t n = Get16(s.file + s.at);
  if (s.end - s.at - 2 < n) return false;
  const uint8_t* p = s.file + s.at + 2;
  for (uint32_t i = 0; i < n; ++i)
    if (p[i] == 0) return false;  // an inner NUL would cut the path short when used
  t->text = reinterpret_cast<const char*>(p);
  t->length = n;
  s.at += 2 + n;
  return true;
}

bool ReadItem(Span& s, UlogItem* item) {
  // The last test is for the flags byte, which must still lie inside the span after both texts.
  if (!ReadText(s, &item->folder) || !ReadText(s, &item->name) || s.at >= s.end) return false;
  item->flags = s.file[s.at++];
  return true;
}

bool ReadShortcut(Span& s, UlogShortcut* sc) {
  return ReadText(s, &sc->folder) && ReadText(s, &sc->name);
}

// A NUL-terminated text (the Texts chunk keeps the archive's text list as it stands).
bool ReadNulText(Span& s, UlogText* t) {
  const uint8_t* p = s.file + s.at;
  uint64_t n = 0;
  while (s.at + n < s.end && p[n]) ++n;
  // Reaching the end without a NUL is a failure, so a text cannot run on into the next chunk.
  if (s.at + n >= s.end) return false;
  t->text = reinterpret_cast<const char*>(p);
  t->length = uint32_t(n);
  s.at += n + 1;
  return true;
}

bool ReadU32(Span& s, uint32_t* v) {
  if (s.end - s.at < 4) return false;
  *v = Get32(s.file + s.at);
  s.at += 4;
  return true;
}

// Mirrors the layout UlogPutEntry writes, so the two must change together. The checksum read here
// covers the data the setup wrote; the one ReadList compares covers the records themselves.
bool ReadEntry(Span& s, UlogEntry* e) {
  if (s.end - s.at < 7) return false;
  const uint8_t* p = s.file + s.at;
  e->kind = p[0];
  e->rule = p[1];
  e->created = p[2];
  e->root = Get32(p + 3);
  s.at += 7;
  return ReadText(s, &e->where) && ReadText(s, &e->section) && ReadText(s, &e->name) &&
         ReadU32(s, &e->length) && ReadU32(s, &e->checksum);
}

bool IsHeader(const uint8_t* p, uint16_t id) { return Get16(p) == id && Get16(p + 2) == 0; }

// The chunks of a log in their order; the installed items are the one that must be there.
// Parents stands behind the uninstaller's own chunks, where the setup begins its log, or
// (in the logs of setups before that) in front of them, right behind the program image.
const uint16_t ChainOrder[] = {UlogIdParents, UlogIdPlaces,    UlogIdTexts,
                               UlogIdParents, UlogIdEntries,   UlogIdPlatform,
                               UlogIdItems,   UlogIdShortcuts, UlogIdKey};
constexpr unsigned ChainLength = sizeof ChainOrder / sizeof ChainOrder[0];
// The index of UlogIdItems in ChainOrder. It has to move with that element when a chunk is put in
// front of it.
constexpr unsigned ItemsStep = 6;

// Stops at the installed items: a chain that began with Shortcuts or UninstallKey could not hold
// them any more.
bool StartsChain(const uint8_t* h) {
  for (unsigned i = 0; i <= ItemsStep; ++i)
    if (IsHeader(h, ChainOrder[i])) return true;
  return false;
}

// Follows the chunk chain from pos; true when it holds the installed items and ends with
// the end marker at size - 8.
bool ChainEndsAtMarker(const uint8_t* file, uint64_t size, uint64_t pos) {
  const uint64_t marker = size - UlogHeaderSize;
  // step only moves forward, which enforces the order and lets optional chunks be absent. For
  // Places, InstalledItems, End the first header matches at step 1, the second passes over steps 2
  // to 5 and matches at 6, and the loop ends at the marker.
  unsigned step = 0;
  bool items = false;
  while (pos < marker) {
    if (marker - pos < UlogHeaderSize) return false;
    const uint8_t* h = file + pos;
    while (step < ChainLength && !IsHeader(h, ChainOrder[step])) ++step;
    // Fails on an id that is unknown, repeated or out of order, and on a later chunk reached
    // before the installed items were seen.
    if (step == ChainLength || (step > ItemsStep && !items)) return false;
    items = items || step == ItemsStep;
    ++step;
    // The sum is made in 64 bits, so a length near 4 GB lands beyond the marker instead of
    // wrapping back into the file. Even an empty payload moves pos by 8, so the loop ends.
    pos += UlogHeaderSize + uint64_t(Get32(h + 4));
  }
  return pos == marker && items;
}

// Reads the records of a list chunk (u32 count, then records) and checks that they fill
// it; for Entries, the u32 checksum after the records must match them, folded record by
// record.
template <typename Record, typename Read>
bool ReadList(Span& s, uint32_t* count, uint32_t* first, uint32_t* end, bool checked, Read read) {
  if (!ReadU32(s, count)) return false;
  *first = uint32_t(s.at);
  uint32_t sum = 0;
  // The count comes from the file, but a huge one costs little: each record takes up bytes, so
  // read fails as soon as the span runs out. The decoded record is dropped, as this pass only
  // checks.
  for (uint32_t i = 0; i < *count; ++i) {
    Record r;
    uint64_t from = s.at;
    if (!read(s, &r)) return false;
    // The running sum starts at 0 and takes in whole records, without the count in front. *end is
    // set before the stored checksum is read, so a cursor over the entries stops short of it.
    if (checked) sum = ChecksumUpdate(sum, s.file + from, size_t(s.at - from));
  }
  *end = uint32_t(s.at);
  uint32_t stored;
  if (checked && (!ReadU32(s, &stored) || stored != sum)) return false;
  return s.at == s.end;
}
}  // namespace

// Only after UlogOk is log complete; after UlogDamaged it may hold fields from the chunks read
// before the failure.
UlogResult UlogLocate(const uint8_t* file, uint32_t size, uint32_t searchFrom, UlogLog* log) {
  *log = UlogLog{};
  // The smallest log is an InstalledItems header with its u32 count and the end marker, 20 bytes.
  if (size < 2 * UlogHeaderSize + 4) return UlogNoLog;
  const uint64_t marker = uint64_t(size) - UlogHeaderSize;
  if (!IsHeader(file + marker, UlogIdEnd) || Get32(file + marker + 4) != 0) return UlogNoLog;
  uint64_t start = marker;
  // Searches forward because a chain entered at one of its later headers, up to the installed
  // items, would add up too; the first hit takes in the optional chunks in front. The ids in
  // ChainOrder share the high byte 0x12, stored second, which makes a cheap first test at each
  // position.
  for (uint64_t p = searchFrom; p + UlogHeaderSize <= marker; ++p) {
    if (file[p + 1] == 0x12 && StartsChain(file + p) && ChainEndsAtMarker(file, size, p)) {
      start = p;
      break;
    }
  }
  if (start == marker) return UlogDamaged;

  // The chain adds up; now every chunk's records must fill it exactly.
  uint64_t pos = start;
  log->start = uint32_t(start);
  while (pos < marker) {
    const uint8_t* h = file + pos;
    uint32_t id = Get16(h), length = Get32(h + 4);
    // The chain was followed to exactly the marker, so this span ends at or before it.
    Span s{file, pos + UlogHeaderSize, pos + UlogHeaderSize + length};
    bool ok = true;
    switch (id) {
      case UlogIdKey:
        log->hasKey = 1;
        ok = ReadU32(s, &log->rootKey) && ReadText(s, &log->keyPath) && s.at == s.end;
        break;
      case UlogIdParents:
        // The count, then whatever later fields a newer setup adds.
        ok = s.end > s.at;
        log->parentLevels = ok ? file[s.at] : 0;
        s.at = s.end;
        break;
      case UlogIdPlatform:
        // The flags, then whatever later fields a newer setup adds.
        ok = s.end > s.at;
        log->platform = ok ? file[s.at] : 0;
        s.at = s.end;
        break;
      case UlogIdPlaces:
        log->hasPlaces = 1;
        ok = ReadText(s, &log->installFolder) && s.at == s.end;
        break;
      case UlogIdTexts: {
        log->hasTexts = 1;
        ok = s.end - s.at >= 2;
        log->textCount = ok ? Get16(file + s.at) : 0;
        // Moves on even when the count did not fit; ok is false then, and the loop below reads
        // nothing.
        s.at += 2;
        log->textsAt = uint32_t(s.at);
        UlogText t;
        for (uint32_t i = 0; ok && i < log->textCount; ++i) ok = ReadNulText(s, &t);
        log->textsEnd = uint32_t(s.at);
        ok = ok && s.at == s.end;
        break;
      }
      case UlogIdEntries:
        log->hasEntries = 1;
        ok = ReadList<UlogEntry>(s, &log->entryCount, &log->entriesAt, &log->entriesEnd, true,
                                 ReadEntry);
        break;
      case UlogIdItems:
        ok = ReadList<UlogItem>(s, &log->itemCount, &log->itemsAt, &log->itemsEnd, false, ReadItem);
        break;
      // Shortcuts is the one id of ChainOrder without a case of its own. An id added to ChainOrder
      // needs a case here, or its payload is read as shortcut records.
      default:
        log->hasShortcuts = 1;
        ok = ReadList<UlogShortcut>(s, &log->shortcutCount, &log->shortcutsAt, &log->shortcutsEnd,
                                    false, ReadShortcut);
        break;
    }
    if (!ok) return UlogDamaged;
    pos = s.end;
  }
  return UlogOk;
}

// Out of line: inlined into its callers it makes the setup program's image larger.
__attribute__((noinline)) uint32_t UlogImageEnd(const uint8_t* file, uint32_t size) {
  if (size < 0x40 || file[0] != 'M' || file[1] != 'Z') return 0;
  uint32_t pe = Get32(file + 0x3C);
  // pe > size is tested before size - pe is formed. The 24 bytes are the "PE" signature and the
  // file header, which holds the section count at 6 and the optional header's size at 20.
  if (pe > size || size - pe < 24 || Get32(file + pe) != 0x00004550) return 0;
  uint32_t sections = Get16(file + pe + 6), optional = Get16(file + pe + 20);
  uint64_t table = uint64_t(pe) + 24 + optional;
  if (table + uint64_t(sections) * 40 > size) return 0;
  uint64_t end = table + uint64_t(sections) * 40;
  // SizeOfHeaders takes bytes 60 to 63 of the optional header, so a shorter one does not have it.
  if (optional >= 64) {
    uint64_t headers = Get32(file + pe + 24 + 60);  // SizeOfHeaders
    if (headers > end) end = headers;
  }
  for (uint32_t i = 0; i < sections; ++i) {
    const uint8_t* sec = file + table + uint64_t(i) * 40;
    uint64_t raw = Get32(sec + 16), at = Get32(sec + 20);
    // A section without raw data adds nothing, whatever its file offset says. One with 0x200 bytes
    // at 0x400 moves the end to 0x600.
    if (raw && at + raw > end) end = at + raw;
  }
  return end > size ? size : uint32_t(end);
}

static void First(const uint8_t* file, uint32_t at, uint32_t end, uint32_t count, UlogCursor* c) {
  c->at = file + at;
  c->end = file + end;
  c->left = count;
}
void UlogFirstItem(const uint8_t* file, const UlogLog& log, UlogCursor* cursor) {
  First(file, log.itemsAt, log.itemsEnd, log.itemCount, cursor);
}
void UlogFirstShortcut(const uint8_t* file, const UlogLog& log, UlogCursor* cursor) {
  // An absent chunk gives a count of 0, so the first UlogNextShortcut returns false. UlogFirstItem
  // needs no such test, since a log is not accepted without its items.
  First(file, log.shortcutsAt, log.shortcutsEnd, log.hasShortcuts ? log.shortcutCount : 0, cursor);
}
void UlogFirstText(const uint8_t* file, const UlogLog& log, UlogCursor* cursor) {
  First(file, log.textsAt, log.textsEnd, log.hasTexts ? log.textCount : 0, cursor);
}
void UlogFirstEntry(const uint8_t* file, const UlogLog& log, UlogCursor* cursor) {
  First(file, log.entriesAt, log.entriesEnd, log.hasEntries ? log.entryCount : 0, cursor);
}

// Reads the cursor's next record with `read`; a record that does not fit ends the walk.
template <typename Record, typename Read>
static bool Next(UlogCursor* c, Record* record, Read read) {
  if (!c->left) return false;
  // The span is based at the cursor's own position, so s.at after the read is the size of the
  // record.
  Span s{c->at, 0, uint64_t(c->end - c->at)};
  if (!read(s, record)) return c->left = 0, false;
  c->at += s.at;
  --c->left;
  return true;
}

bool UlogNextItem(UlogCursor* c, UlogItem* item) { return Next(c, item, ReadItem); }
bool UlogNextShortcut(UlogCursor* c, UlogShortcut* sc) { return Next(c, sc, ReadShortcut); }
bool UlogNextText(UlogCursor* c, UlogText* text) { return Next(c, text, ReadNulText); }

uint32_t UlogCodePageOf(UlogText text) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < text.length; ++i) {
    // A character below '0' wraps to a value above 9, so one comparison rejects both sides.
    // Testing n at each digit keeps it from overflowing: at most 65535 * 10 + 9 is formed. No
    // digits at all leave n at 0.
    uint8_t digit = uint8_t(text.text[i] - '0');
    if (digit > 9 || (n = n * 10 + digit) > 0xFFFF) return 0;
  }
  return n;
}
bool UlogNextEntry(UlogCursor* c, UlogEntry* entry) { return Next(c, entry, ReadEntry); }

// ---- Paths.

static bool IsStep(const char* s, uint32_t n, const char* step) {
  uint32_t k = TextLength(step);
  if (n != k) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (s[i] != step[i]) return false;
  return true;
}

// True when no "\"-separated step of s is "..".
static bool NoParentStep(const char* s, uint32_t n) {
  uint32_t from = 0;
  // Runs to i == n so that the last step, which has no "\" behind it, is tested too. "a\..\b"
  // fails, while "a..\b" passes because a step must equal ".." as a whole.
  for (uint32_t i = 0; i <= n; ++i) {
    if (i == n || s[i] == '\\') {
      if (IsStep(s + from, i - from, "..")) return false;
      from = i + 1;
    }
  }
  return true;
}

static bool Append(char* out, uint32_t cap, uint32_t* len, const char* s, uint32_t n) {
  // Equality is refused too, because the NUL needs a byte. *len stays below cap, so the difference
  // does not wrap.
  if (n >= cap - *len) return false;
  for (uint32_t i = 0; i < n; ++i) out[*len + i] = s[i];
  *len += n;
  out[*len] = 0;
  return true;
}

uint32_t UlogJoinPath(char* out, uint32_t cap, const char* installFolder, UlogText folder,
                      UlogText name) {
  // Without room for the NUL nothing can be written. After other failures out may hold the
  // beginning of a path, so callers must go by the returned length.
  if (!cap) return 0;
  out[0] = 0;
  for (uint32_t i = 0; i < name.length; ++i) {
    char c = name.text[i];
    if (c == '\\' || c == '/' || c == ':') return 0;
  }
  if (IsStep(name.text, name.length, ".") || IsStep(name.text, name.length, "..")) return 0;
  const char* f = folder.text;
  uint32_t fn = folder.length, len = 0;
  if (fn >= 1 && f[0] == '.' && (fn == 1 || f[1] == '\\')) {
    uint32_t base = TextLength(installFolder);
    while (base && installFolder[base - 1] == '\\') --base;
    if (!base || !Append(out, cap, &len, installFolder, base)) return 0;
    // Drops only the "." and keeps the "\" behind it as the separator. For "C:\App\", ".\bin" and
    // "x.exe", the base "C:\App" is followed by "\bin" and then "\x.exe", 16 characters in all.
    f += 1;
    fn -= 1;
    if (fn == 1) fn = 0;  // ".\" alone is the install folder too
    if (!NoParentStep(f, fn)) return 0;
  } else {
    bool drive =
        fn >= 3 && ((f[0] | 0x20) >= 'a' && (f[0] | 0x20) <= 'z') && f[1] == ':' && f[2] == '\\';
    bool unc = fn >= 3 && f[0] == '\\' && f[1] == '\\' && f[2] != '\\';
    if ((!drive && !unc) || !NoParentStep(f, fn)) return 0;
  }
  while (fn && f[fn - 1] == '\\') --fn;
  if (!Append(out, cap, &len, f, fn)) return 0;
  // An empty name yields the folder's own path, without a separator at its end.
  if (name.length &&
      !(Append(out, cap, &len, "\\", 1) && Append(out, cap, &len, name.text, name.length)))
    return 0;
  if (!len) return 0;
  return len;
}

bool UlogIsRegistrationKey(UlogText keyPath) {
  const uint32_t k = UlogUninstallKeyPrefixLength;
  // The bare prefix is the parent of every program's registration, so it must not pass as one. The
  // test also keeps the comparison below within keyPath.
  if (keyPath.length <= k) return false;
  if (!SameLetters(keyPath.text, UlogUninstallKeyPrefix, k)) return false;
  for (uint32_t i = k; i < keyPath.length; ++i)
    if (keyPath.text[i] != '\\') return true;  // a name, not just more separators
  return false;
}
