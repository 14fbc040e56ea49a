#pragma once
// The uninstall log: a short run of chunks that the setup program appends to the
// uninstaller it writes, and that the uninstaller reads back from its own file.
//
//   Places         (0x1254)  counted install folder                 (optional)
//   Texts          (0x1255)  u16 count, NUL-terminated texts        (optional)
//   Parents        (0x1257)  u8 levels created above the folder     (optional)
//   Entries        (0x1256)  u32 count, entry records, u32 checksum (optional)
//   Platform       (0x1270)  u8 UlogPlatform flags                  (optional)
//   InstalledItems (0x1235)  u32 count, count file records
//   Shortcuts      (0x1236)  u32 count, count shortcut records      (optional)
//   UninstallKey   (0x1238)  u32 root key, counted key path         (optional)
//   End            (0x7F7F)  no payload, the last 8 bytes of the file
//
// The chunks up to Entries stand in front of the installed items, so that a reader that
// knows only the others (it looks for the first items header that chains to the end
// marker) reads such a log as before. Places and Texts are the builder's: it puts them
// into the uninstaller entry's own data, in front of the 8 spare bytes the log begins
// over. The setup program writes the rest when the installation is done, and writes
// the chunks beyond the first format's (Parents, Entries, Platform) only for a setup of this
// format, whose uninstaller reads them (the setup's language carries RemovalRules):
// into any other uninstaller it writes the first format's log, and behind an
// uninstaller whose installation failed it writes nothing at all.
//
// Places names the install folder (the uninstaller may sit in a sub-folder of it);
// Texts holds the uninstaller's texts in the installed language (the archive's text list
// of them, as it stands: its texts end with their NUL), in the order of
// core/uninstall/texts.h, and behind them the code page they are written in, as a text
// of decimal digits (UlogCodePageOf; builders before it wrote none, and the uninstaller
// then shows its texts in the system's code page); Parents says how many levels
// above the install folder the setup created (the first byte; later fields may follow,
// which a reader passes over): the uninstaller removes as many, while they are empty.
// (Setups before this layout wrote Parents in front of Places, right behind the program
// image; the reader takes it there too.) Entries lists the registry values and INI
// entries the setup wrote, each with its removal rule. Platform, written only for a
// product for 64-bit Windows, says that the log's registry keys live in the registry's
// 64-bit view and its System-folder files in the native System folder (its first byte;
// later fields may follow, which a reader passes over); without it, they are where a
// 32-bit program sees them.
//
// Each chunk has the archive's 8-byte header (u16 id, u16 flags, u32 payload length);
// all integers little-endian. A counted string is u16 n then n ANSI bytes, no NUL.
// A file record is folder, name (both counted) and a flags byte; folder is "." for the
// install folder, ".\sub\dir" inside it, or an absolute folder outside it.
//
// Portable and lean: no allocation, no exceptions; used by the setup program (to write
// the log), the uninstaller (to read it), the builder's log view and the tests.
#include <stddef.h>
#include <stdint.h>

enum : uint16_t {
  UlogIdItems = 0x1235,
  UlogIdShortcuts = 0x1236,
  UlogIdKey = 0x1238,
  UlogIdPlaces = 0x1254,
  UlogIdTexts = 0x1255,
  UlogIdEntries = 0x1256,
  UlogIdParents = 0x1257,
  UlogIdPlatform = 0x1270,
  UlogIdEnd = 0x7F7F,
};

// The kind of an Entries record.
enum : uint8_t { UlogEntryRegistry = 1, UlogEntryIni = 2 };

// What the uninstaller removes of a registry value or an INI entry; the setup archive's
// RemovalRules chunk carries the same values. A value or entry is only ever removed while
// it still holds the data this installation wrote.
enum : uint8_t {
  RemoveKeep = 0,   // nothing (the setup records no entry)
  RemoveValue = 1,  // the registry value, or the INI entry
  // Then, when they are left empty, the registry key and the levels of its path this
  // installation created; for INI the section, and the file when this installation made
  // it and nothing is left in it.
  RemoveValueAndEmpty = 2,
  // The whole registry key this installation created, whatever it holds by then; for INI
  // the whole section (and the file as above).
  RemoveWhole = 3,
};

// Flags byte of the Platform chunk.
enum : uint8_t {
  UlogPlatformNative = 0x01,  // the 64-bit registry view and the native System folder
};
// The whole Platform chunk of a product for 64-bit Windows, as the setup writes it.
constexpr uint8_t UlogNativePlatformChunk[] = {
    UlogIdPlatform & 0xFF, UlogIdPlatform >> 8, 0, 0, 1, 0, 0, 0, UlogPlatformNative};

// Flags byte of a file record.
enum : uint8_t {
  LogShared = 0x01,          // counted in the system's shared-file use counts
  LogFont = 0x02,            // a font of the Fonts folder
  LogSelfRegistered = 0x04,  // a self-registering library
};

constexpr uint32_t UlogHeaderSize = 8;
constexpr uint32_t UlogListHeaderSize = 12;  // header + u32 count
constexpr uint32_t UlogRootLocalMachine = 0x80000002u;
constexpr uint32_t UlogRootCurrentUser = 0x80000001u;
constexpr char UlogUninstallKeyPrefix[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr uint32_t UlogUninstallKeyPrefixLength = sizeof(UlogUninstallKeyPrefix) - 1;
// Room for one record built from paths of the program's largest path buffer (520 bytes).
constexpr uint32_t UlogRecordBufferSize = 2 + 520 + 2 + 520 + 1;

// ---- Encoders. Each writes into out (cap bytes) and returns the bytes written, or 0
// when the record does not fit or cannot be expressed (a text longer than 65535 bytes,
// which a u16 length would silently cut). Texts are NUL-terminated unless a length is
// given.

uint32_t UlogPutHeader(uint8_t* out, uint32_t cap, uint16_t id, uint32_t length);
// Header plus the u32 count of an InstalledItems or Shortcuts chunk; length is the
// payload length (4 + the records' bytes).
uint32_t UlogPutListHeader(uint8_t* out, uint32_t cap, uint16_t id, uint32_t length,
                           uint32_t count);
uint32_t UlogPutString(uint8_t* out, uint32_t cap, const char* text, uint32_t length);
uint32_t UlogPutFileRecord(uint8_t* out, uint32_t cap, const char* folder, uint32_t folderLength,
                           const char* name, uint32_t nameLength, uint8_t flags);
// The file record of a full path: inside installFolder (which ends with "\", compared
// without regard to the case of A-Z) the folder becomes "." or ".\sub"; elsewhere it is
// the path up to its last "\". The name is the text after the last "\" (empty for a
// path that ends with "\").
uint32_t UlogPutItemForPath(uint8_t* out, uint32_t cap, const char* installFolder, const char* path,
                            uint8_t flags);
uint32_t UlogPutShortcutRecord(uint8_t* out, uint32_t cap, const char* folder,
                               uint32_t folderLength, const char* name, uint32_t nameLength);
// The shortcut record of a link's full path: folder up to the last "\", name after it.
uint32_t UlogPutShortcutForPath(uint8_t* out, uint32_t cap, const char* linkPath);
// The whole UninstallKey chunk.
uint32_t UlogPutKeyChunk(uint8_t* out, uint32_t cap, uint32_t rootKey, const char* keyPath,
                         uint32_t keyPathLength);
uint32_t UlogPutEnd(uint8_t* out, uint32_t cap);
// The whole Parents chunk: the levels above the install folder the setup created (at
// most 255).
uint32_t UlogPutParentsChunk(uint8_t* out, uint32_t cap, uint32_t levels);
// The whole Places chunk of an install folder (given without its trailing "\").
uint32_t UlogPutPlacesChunk(uint8_t* out, uint32_t cap, const char* installFolder);
// One Entries record. For the registry `where` is the key path, `section` empty and
// `name` the value name; for INI `where` is the file, then section and key. `created`:
// the levels of the key path this installation created, or 1 when it made the INI file.
// `data`/`length`: the bytes written (a registry value's data, an INI entry's text).
uint32_t UlogPutEntry(uint8_t* out, uint32_t cap, uint8_t kind, uint8_t rule, uint8_t created,
                      uint32_t root, const char* where, const char* section, const char* name,
                      const void* data, uint32_t length);

// ---- Reader.

enum UlogResult : int {
  UlogOk = 0,
  UlogNoLog = 1,    // the file carries no log (it does not end with an end marker)
  UlogDamaged = 2,  // it ends like a log, but the chunks or records do not add up
};

struct UlogText {
  const char* text;  // points into the caller's file image; not NUL-terminated
  uint32_t length;
};

struct UlogItem {
  UlogText folder;
  UlogText name;
  uint8_t flags;
};

struct UlogShortcut {
  UlogText folder;
  UlogText name;
};

// A record of the Entries chunk.
struct UlogEntry {
  uint8_t kind;       // UlogEntryRegistry or UlogEntryIni
  uint8_t rule;       // RemoveValue, RemoveValueAndEmpty or RemoveWhole
  uint8_t created;    // key levels created, or 1 when the INI file was made
  uint32_t root;      // registry root key (0x8000000n); 0 for INI
  UlogText where;     // key path, or INI file
  UlogText section;   // INI section; empty for the registry
  UlogText name;      // value name, or INI key
  uint32_t length;    // bytes written
  uint32_t checksum;  // ChecksumUpdate of them
};

struct UlogLog {
  uint32_t start;         // offset of the log's first header in the image
  uint32_t parentLevels;  // Parents: levels above the install folder the setup created, or 0
  uint8_t platform;       // Platform: UlogPlatform flags, or 0
  uint8_t hasPlaces;
  UlogText installFolder;
  uint8_t hasTexts;
  uint32_t textCount;
  uint32_t textsAt, textsEnd;
  uint8_t hasEntries;
  uint32_t entryCount;
  uint32_t entriesAt, entriesEnd;
  uint32_t itemCount;
  uint32_t itemsAt, itemsEnd;  // the records' bytes
  uint8_t hasShortcuts;
  uint32_t shortcutCount;
  uint32_t shortcutsAt, shortcutsEnd;
  uint8_t hasKey;
  uint32_t rootKey;
  UlogText keyPath;
};

// Finds and checks the log at the end of a file image. The log is the first position
// at or after searchFrom where a header starts a chain of chunks -- optionally Parents,
// Places, Texts, Parents, Entries and Platform, then InstalledItems, then optionally Shortcuts and
// UninstallKey, in this order, each payload followed directly by the next header -- that
// ends with the end marker in exactly the last 8 bytes. Every record of that chain must
// then fill its chunk exactly, and the Entries records must match their checksum. Nothing
// is read outside [file, file + size), whatever the bytes say.
UlogResult UlogLocate(const uint8_t* file, uint32_t size, uint32_t searchFrom, UlogLog* log);

// Where a program image's own bytes end (end of the last section's raw data, or of the
// headers), or 0 when the bytes are not a PE image. A log can only begin at or after
// this position less 8: the spare bytes it overwrites may be the image's last ones.
uint32_t UlogImageEnd(const uint8_t* file, uint32_t size);

// Walks the records of a located log, in order.
struct UlogCursor {
  const uint8_t* at;
  const uint8_t* end;
  uint32_t left;
};
void UlogFirstItem(const uint8_t* file, const UlogLog& log, UlogCursor* cursor);
void UlogFirstShortcut(const uint8_t* file, const UlogLog& log, UlogCursor* cursor);
void UlogFirstText(const uint8_t* file, const UlogLog& log, UlogCursor* cursor);
void UlogFirstEntry(const uint8_t* file, const UlogLog& log, UlogCursor* cursor);
bool UlogNextItem(UlogCursor* cursor, UlogItem* item);
bool UlogNextShortcut(UlogCursor* cursor, UlogShortcut* shortcut);
bool UlogNextText(UlogCursor* cursor, UlogText* text);
bool UlogNextEntry(UlogCursor* cursor, UlogEntry* entry);

// The code page a text of decimal digits names (the one behind the uninstaller's texts):
// 1 to 65535; 0 for anything else (another text, no digits, a larger number).
uint32_t UlogCodePageOf(UlogText text);

// ---- Turning records into paths (the uninstaller and the log view share these).

// The full path of a record into out (cap bytes, NUL-terminated); installFolder is the
// folder "." stands for, with or without a trailing "\". Returns the length, or 0 when
// it does not fit or the record cannot name a path safely: a name holding "\", "/" or
// ":", or equal to "." or "..", a relative folder with a ".." step, or a folder that is
// neither relative (".", ".\...") nor absolute ("X:\...", "\\server\...").
uint32_t UlogJoinPath(char* out, uint32_t cap, const char* installFolder, UlogText folder,
                      UlogText name);

// True when keyPath is an uninstall registration key: the standard prefix (case of A-Z
// ignored) followed by a non-empty name. Only such keys are removed on a log's word.
bool UlogIsRegistrationKey(UlogText keyPath);
