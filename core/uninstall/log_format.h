#pragma once
// The uninstall log: a short run of chunks that the setup program appends to the
// uninstaller it writes, and that the uninstaller reads back from its own file.
//
//   InstalledItems (0x1235)  u32 count, count file records
//   Shortcuts      (0x1236)  u32 count, count shortcut records      (optional)
//   UninstallKey   (0x1238)  u32 root key, counted key path         (optional)
//   End            (0x7F7F)  no payload, the last 8 bytes of the file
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
  UlogIdEnd = 0x7F7F,
};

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
constexpr char UlogUninstallKeyPrefix[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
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
uint32_t UlogPutListHeader(uint8_t* out, uint32_t cap, uint16_t id, uint32_t length, uint32_t count);
uint32_t UlogPutString(uint8_t* out, uint32_t cap, const char* text, uint32_t length);
uint32_t UlogPutFileRecord(uint8_t* out, uint32_t cap, const char* folder, uint32_t folderLength,
                           const char* name, uint32_t nameLength, uint8_t flags);
// The file record of a full path: inside installFolder (which ends with "\", compared
// without regard to the case of A-Z) the folder becomes "." or ".\sub"; elsewhere it is
// the path up to its last "\". The name is the text after the last "\" (empty for a
// path that ends with "\").
uint32_t UlogPutItemForPath(uint8_t* out, uint32_t cap, const char* installFolder, const char* path,
                            uint8_t flags);
uint32_t UlogPutShortcutRecord(uint8_t* out, uint32_t cap, const char* folder, uint32_t folderLength,
                               const char* name, uint32_t nameLength);
// The shortcut record of a link's full path: folder up to the last "\", name after it.
uint32_t UlogPutShortcutForPath(uint8_t* out, uint32_t cap, const char* linkPath);
// The whole UninstallKey chunk.
uint32_t UlogPutKeyChunk(uint8_t* out, uint32_t cap, uint32_t rootKey, const char* keyPath,
                         uint32_t keyPathLength);
uint32_t UlogPutEnd(uint8_t* out, uint32_t cap);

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

struct UlogLog {
  uint32_t start;  // offset of the log's first header in the image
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
// at or after searchFrom where an InstalledItems header starts a chain of chunks --
// InstalledItems, then optionally Shortcuts, then optionally UninstallKey, each payload
// followed directly by the next header -- that ends with the end marker in exactly the
// last 8 bytes. Every record of that chain must then fill its chunk exactly. Nothing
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
bool UlogNextItem(UlogCursor* cursor, UlogItem* item);
bool UlogNextShortcut(UlogCursor* cursor, UlogShortcut* shortcut);

// ---- Turning records into paths (the uninstaller and the log view share these).

// The full path of a record into out (cap bytes, NUL-terminated); installFolder is the
// folder "." stands for, with or without a trailing "\". Returns the length, or 0 when
// it does not fit or the record cannot name a path safely: a name holding "\", "/" or
// ":", or equal to "." or "..", a relative folder with a ".." step, or a folder that is
// neither relative (".", ".\...") nor absolute ("X:\...", "\\server\...").
uint32_t UlogJoinPath(char* out, uint32_t cap, const char* installFolder, UlogText folder, UlogText name);

// True when keyPath is an uninstall registration key: the standard prefix (case of A-Z
// ignored) followed by a non-empty name. Only such keys are removed on a log's word.
bool UlogIsRegistrationKey(UlogText keyPath);
