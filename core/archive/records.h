#pragma once
// Records of the setup archive: chunk headers, language blocks, string lists, the dialog
// table, file entries and the INI / registry / file-edit lists. Portable and lean (used
// inside the setup program): plain records, no allocation, every accessor bounded by the
// block it reads.
//
// All integers are little-endian; the structs below overlay loaded blocks directly.
#include <stddef.h>
#include <stdint.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the archive records are read in place and need a little-endian host"
#endif

// ---- Container -----------------------------------------------------------------------

enum ChunkId : uint16_t {
  ChunkSetupFlags = 0x1234,
  ChunkPanelBitmap = 0x1235,
  ChunkBackgroundBitmap = 0x1236,
  ChunkBackgroundTitle = 0x1237,
  ChunkDialogTable = 0x1239,
  ChunkFileList = 0x123A,
  ChunkSinglePageSelection = 0x123B,
  ChunkTitleStyle = 0x123D,
  ChunkLanguageBlock = 0x123E,
  ChunkUninstallerImage = 0x123F,
  ChunkIniEntryList = 0x1240,
  ChunkRegistryEntryList = 0x1241,
  ChunkFileEditList = 0x1242,
  // A language's removal and registration settings. An archive without them installs,
  // registers and is removed as the first format had it. RemovalRules, which the builder
  // writes for every language, marks a setup of this format: only for a language that
  // carries it does the setup program write the uninstall log's chunks beyond the first
  // format's (core/uninstall/log_format.h), whose reader is this project's uninstaller.
  // (The uninstaller's texts and where it sits in the install folder need no chunk: the
  // builder puts them into the uninstaller entry's own data, in front of its spare bytes.)
  ChunkRegistration = 0x1250,  // u32 estimated size (KB), u8 RegistrationFlags, a text list
  ChunkReplaces = 0x1251,      // a text list: uninstall names of installations removed first
  ChunkRemovalRules = 0x1252,  // the removal rules of the registry and INI records
  // Also an extension: an archive without it behaves as before.
  ChunkProgressPacing = 0x1258,  // u16 budget, u16 delay (ProgressPacing below)
  // Setup programs made before it skip it; today's show the language's texts from it on
  // the NT family (and inspect and extract read them with it).
  ChunkLanguageCodePage = 0x1260,  // language: u16 code page (LanguageCodePageSize below)
  // A language's file digests (FileDigestSize below). Without it, files are checked by
  // their checksum alone, as before; setup programs made before it skip it.
  ChunkFileDigests = 0x1261,
  // For which Windows and for whom the setup installs (PlatformFlags below). Without it,
  // a setup installs as the first format had it: for 32-bit Windows, for the whole
  // machine, with its shortcuts in the installing user's folders. Setup programs made
  // before it skip it.
  ChunkPlatform = 0x1262,
  // The codec of the files' data (DataCodec below). Setup programs made before it skip
  // it, and cannot install such an archive; without it the data is packed streams.
  ChunkDataCodec = 0x1263,  // u8 codec, u32 dictionary size
  ChunkDataBlock = 0x7F7F,
};

// How the progress page paces the installation (ChunkProgressPacing). Without the chunk
// (or with a budget of 0) each timer tick installs one file and the timer restarts with
// 50 ms. With it a tick goes on with the next file while less than `budgetMs` have passed
// since the tick began, then the timer restarts with `delayMs`.
struct ProgressPacing {
  uint16_t budgetMs;
  uint16_t delayMs;
};
enum : uint32_t { ProgressPacingSize = 4 };

// The Platform chunk: u32 flags. A payload may grow: a reader takes the flags from its
// first four bytes and passes over the rest; a shorter one is passed over like an unknown
// chunk, and of two, the later counts.
enum PlatformFlags : uint32_t {
  // A product for 64-bit Windows, installed by the same 32-bit program: refused on a
  // 32-bit system; the native Program Files, Common Files and System folders, and the
  // registry's 64-bit view.
  PlatformX64 = 1u << 0,
  // Installed for the installing user alone, without administrator rights: the user's
  // own programs folder, the registration under HKEY_CURRENT_USER.
  PlatformUserScope = 1u << 1,
  // Start-menu and desktop shortcuts in the folders of all users of the machine.
  PlatformAllUsersShortcuts = 1u << 2,
  // The archive's texts name #Common Files#; without this, a setup removes that macro
  // like any it does not know, as setups made before it do.
  PlatformCommonFilesMacro = 1u << 3,
};
enum : uint32_t { PlatformSize = 4 };

// The code page a language's texts are written in (ChunkLanguageCodePage, behind the
// language's LanguageBlock), so that the setup program, inspect and extract can show
// them: a u16 code page number, which the walk records as ArchiveLanguage::codePage. A
// payload may grow: a reader takes the fields it knows from its start and passes over the
// rest. One shorter than the code page, a packed one (the builder never packs it) and a
// code page of 0 record none and are passed over; of two that record one for a language,
// the later counts; one before the first LanguageBlock belongs to no language.
enum : uint32_t { LanguageCodePageSize = 2 };

// The SHA-256 digest of each file the language installs, so that the program file,
// which a code signature covers, vouches for contents that lie in its data volumes:
// FileDigestSize bytes for each entry of the language's FileList, in the list's order,
// nothing else (a payload of any other length is damage). An entry's digest covers its
// file as it is put in place: a patch entry's the rebuilt file, the uninstaller's the
// uninstaller image followed by the entry's own data. Entries without data (folders,
// files of the setup's disk) have 32 zero bytes. The builder writes it stored, right
// behind the FileList; one before the first LanguageBlock belongs to no language and is
// passed over.
enum : uint32_t { FileDigestSize = 32 };
// How the files' data is coded (ChunkDataCodec, archive scope, stored, before the
// DataBlock): a u8 codec, then a u32 dictionary size; later fields may follow, which a
// reader passes over. Without the chunk (or with codec 0) every file entry's data is a
// packed stream, as in the first format.
//
// With codec 1 (LZMA2), every entry's data that is not a patch is an LZMA2 stream: the
// uninstaller's own data, and the contents of the other files, each alone in a stream
// or, in a solid block, one after another in a stream that several entries share (the
// same dataOffset and packedSize). The dictionary size is the most any stream of the
// archive reaches back, so that a decoder keeps at most that many bytes
// (LzmaDictionaryBytes, core/codec/lzma.h). Patch entries keep their PatchStream, whose
// records are packed streams; packed chunks stay packed streams too.
//
// Where an entry's contents begin in its stream follows from the file list (StreamCursor
// below): right behind the contents of the entry before it in the list when that entry
// shares the stream, else at the stream's start. A solid block therefore holds files
// that stand one after another in the list of every language that installs them. A patch's
// base entry begins its stream (the builder gives every base a stream of its own): the
// setup program reads a base, out of the list's order, from its stream's start.
enum : uint8_t { CodecPackedStream = 0, CodecLzma2 = 1 };
enum : uint32_t { DataCodecSize = 5 };
struct DataCodec {
  uint8_t codec;
  uint32_t dictionary;
};

enum : uint16_t { ChunkPacked = 0x0001 };  // ChunkHeader.flags bit 0

// Bits of the SetupFlags chunk's u32.
enum : uint32_t { SetupBackgroundMode = 1u << 0, SetupRemovePrevious = 1u << 4 };

// The setup program's buffers that archive texts are copied or formatted into, with
// their NUL: every path, and every formatted text or message.
enum : uint32_t { PathBufferSize = 260, TextBufferSize = 1024 };

enum : uint32_t {
  ChunkHeaderSize = 8,
  MaxLanguages = 6,
  StringListCount = 11,
  LanguageBlockSize = 0x54,  // fixed part, up to the end of stringLists
  DialogTemplateMax = 16384,
};

struct ChunkHeader {
  uint16_t id;
  uint16_t flags;
  uint32_t length;  // payload bytes after the header
};
static_assert(sizeof(ChunkHeader) == 8, "ChunkHeader layout");

// The name of a known chunk id ("SetupFlags", ...), or null for ids nothing reads.
const char* ChunkName(uint16_t id);
// The chunks that belong to the language opened by the last LanguageBlock, which the
// walk refuses before the first one. LanguageCodePage is not among them: a walk passes
// over one that stands before the first language.
bool IsLanguageChunk(uint16_t id);

// ---- Language blocks -----------------------------------------------------------------

enum : uint16_t {
  FolderEditable = 0x2,
  StoreFolderInRegistry = 0x4,
  StoreFolderInIni = 0x8,
};

// Stored layout of a LanguageBlock: text and list references are offsets from the
// record's first byte, 0 = absent.
struct LanguageBlock {
  uint16_t flags;
  uint16_t reserved;  // not interpreted; written 0
  uint32_t uninstallName;
  uint32_t languageName;
  uint32_t defaultFolder;
  uint32_t folderRootKey;  // index into the root key table
  uint32_t folderKeyPath;
  uint32_t folderValueName;
  uint32_t folderIniFile;
  uint32_t folderIniSection;
  uint32_t folderIniKey;
  uint32_t stringLists[StringListCount];
};
static_assert(sizeof(LanguageBlock) == LanguageBlockSize, "LanguageBlock layout");

// A relocated LanguageBlock: offsets turned into references. A text reference is null
// when its offset is 0, lies outside the record, or its text has no NUL inside the
// record; a list reference is null when absent or when its count does not fit.
struct Language {
  const LanguageBlock* block;  // null: no language block
  const uint8_t* end;          // one past the record's last byte
  uint16_t flags;
  uint32_t folderRootKey;
  const char* uninstallName;
  const char* languageName;
  const char* defaultFolder;
  const char* folderKeyPath;
  const char* folderValueName;
  const char* folderIniFile;
  const char* folderIniSection;
  const char* folderIniKey;
  const uint8_t* stringLists[StringListCount];
};

// Relocates the block of `size` bytes into `out`; false when the block is too short for
// its fixed part (the record is then unusable).
bool RelocateLanguage(const void* block, uint32_t size, Language* out);

// Number of texts of a string list that really lie in the record: the stored count,
// clipped to the texts whose NUL comes before `end`.
uint32_t StringListSize(const uint8_t* list, const uint8_t* end);
// Text `index` of string list `list` of a relocated language; "" whenever there is no
// such text (no language, list 11 or above, absent list, index beyond the list).
const char* LanguageText(const Language* language, uint32_t list, uint16_t index);

// Root key table. Returns the slot 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER,
// 2 HKEY_LOCAL_MACHINE, 3 HKEY_USERS, or -1 for indices 4 to 15, which name no key
// (the entry that uses them is left alone).
int RootKeySlot(uint32_t index);

// ---- Removal and registration settings ------------------------------------------------

// A text list is a u16 count, then count NUL-terminated texts. Text `index` of the list
// that lies in [list, end), or "" when it has no such text.
const char* ListText(const uint8_t* list, const uint8_t* end, uint32_t index);

// Registration: the fixed part, then the texts in this order (DisplayIcon with macros;
// an empty one is left to the setup program: the uninstaller itself).
enum : uint32_t { RegistrationFixedSize = 5 };
enum : uint8_t { RegistrationNoModify = 0x01, RegistrationNoRepair = 0x02 };
enum RegistrationText : uint32_t {
  RegistrationVersion,
  RegistrationPublisher,
  RegistrationAddress,
  RegistrationIcon,
};

// RemovalRules: u8 rule of the install folder's registry value, u8 of its INI entry, then
// u16 n and n rules for the records of the language's registry list in order, u16 m and
// m rules for its INI list. Rules are the values of core/uninstall/log_format.h (0 keep).
enum RemovalRuleList : int { RulesFolderRegistry, RulesFolderIni, RulesRegistry, RulesIni };
// The rule for record `index` of list `which`; 0 (keep) for anything the block lacks.
uint8_t RemovalRule(const void* block, uint32_t size, RemovalRuleList which, uint32_t index);

// ---- Dialog table ----------------------------------------------------------------------

// Offset and length (at most DialogTemplateMax) of template `index` of a dialog table of
// `size` bytes; false when its table entry or its offset lies outside the payload.
bool DialogTemplateSpan(const void* table, uint32_t size, uint32_t index, uint32_t* offset,
                        uint32_t* length);

// ---- File lists and file entries -------------------------------------------------------

enum BaseFolder : uint8_t { BaseInstall = 0, BaseWindows = 1, BaseSystem = 2, BaseFonts = 3 };
enum LaunchRole : uint8_t { RoleNone = 0, RoleReadme = 1, RoleRunProgram = 2 };
enum EntryKind : uint8_t {
  KindKeptFile = 0,
  KindLoggedFile = 1,
  KindSourceFile = 2,
  KindFolder = 3,
};
enum PostAction : uint8_t { PostNone = 0, PostScreenSaver = 1, PostSelfRegister = 2 };
enum : uint8_t {
  IsUninstaller = 0x01,
  CheckVersion = 0x02,
  CheckLanguage = 0x04,
  HasFileTimes = 0x08,
  IsPatch = 0x10,
};
enum InstallStatus : uint16_t {
  StatusNone = 0,
  StatusPlaced = 23,
  StatusNew = 25,
  StatusFailed = 27,
};
enum EntryString : int {
  StringTargetName = 0,
  StringGroupName = 1,
  StringGroupShortcutName = 2,
  StringGroupShortcutArgs = 3,
  StringDesktopShortcutName = 4,
  StringDesktopShortcutArgs = 5,
  EntryStringCount = 6,
};

enum : uint32_t {
  FileEntryFixedSize = 0x24,
  VersionBlockSize = 20,
  FileTimesBlockSize = 24,
};

#pragma pack(push, 1)
struct VersionBlock {
  uint32_t versionMS;
  uint32_t versionLS;
  uint32_t unused[2];
  uint32_t versionLanguage;  // language id in the low 16 bits
};

struct EntryTime {  // a FILETIME: low part first
  uint32_t low;
  uint32_t high;
};

struct FileTimesBlock {
  EntryTime creation;
  EntryTime lastAccess;
  EntryTime lastWrite;
};

struct FileEntry {
  uint32_t entrySize;
  uint16_t installStatus;  // written by the engine
  uint16_t iconIndex;
  uint8_t baseFolder;
  uint8_t launchRole;
  uint8_t sharedFile;
  uint8_t entryKind;  // the engine may turn KindLoggedFile into KindKeptFile
  uint8_t postAction;
  uint8_t entryFlags;
  uint32_t checksum;
  uint32_t fileSize;
  uint32_t dataOffset;
  uint32_t packedSize;
  uint32_t baseEntryIndex;
  uint16_t languageIndex;
};
#pragma pack(pop)
static_assert(sizeof(VersionBlock) == VersionBlockSize, "VersionBlock layout");
static_assert(sizeof(FileTimesBlock) == FileTimesBlockSize, "FileTimesBlock layout");
static_assert(sizeof(FileEntry) == FileEntryFixedSize, "FileEntry layout");

// A FileList block: u32 count, then the entries.
struct FileListView {
  uint32_t count;
  FileEntry* first;  // null when count is 0
};

// Checks a FileList block of `size` bytes: every one of its entries lies inside the
// block, is at least as long as its fixed part, blocks and six texts, and ends each of
// those texts inside itself. Only checked lists may be walked with NextEntry.
bool CheckFileList(const void* block, uint32_t size);
// The count and first entry of a checked FileList block (count 0 for a null block).
FileListView FileListOf(void* block);

// The entry `entrySize` bytes after this one. Unbounded: walks count to the list's count.
inline FileEntry* NextEntry(FileEntry* entry) {
  return reinterpret_cast<FileEntry*>(reinterpret_cast<uint8_t*>(entry) + entry->entrySize);
}
inline const FileEntry* NextEntry(const FileEntry* entry) {
  return reinterpret_cast<const FileEntry*>(reinterpret_cast<const uint8_t*>(entry) +
                                            entry->entrySize);
}
// Offset of the entry's first text: after the fixed part and whichever blocks it carries.
uint32_t EntryStringsOffset(const FileEntry* entry);
// The entry's VersionBlock / FileTimesBlock, or null when the flags say it is absent.
const VersionBlock* EntryVersion(const FileEntry* entry);
const FileTimesBlock* EntryFileTimes(const FileEntry* entry);
// Text n of the entry; "" when the entry holds no such text inside its entrySize.
const char* GetEntryString(const FileEntry* entry, int n);
// Entry `index` of a checked list, or null when the list holds fewer entries.
FileEntry* EntryAt(FileListView list, uint32_t index);

// Where the contents of the entries of a file list lie in their LZMA2 streams (DataCodec
// above), entry after entry in list order. Only files whose data is their contents take
// part (not the uninstaller, whose contents start its own stream; not patches, folders or
// files beside the setup): each begins where the entry before it that took part ended,
// when that one lies in the same stream (at the same dataOffset), else at the stream's
// start. A cursor starts zeroed.
struct StreamCursor {
  uint32_t dataOffset;  // the stream of the last entry that took part
  uint32_t end;         // where that entry's contents end in it (0: none took part)
};
// Whether `entry`'s data is its contents in a stream it may share with others.
bool SharesStream(const FileEntry* entry);
// The position of `entry`'s contents in its stream (0 for an entry that takes no part),
// and the cursor moved on over it.
uint32_t AdvanceStreamCursor(StreamCursor* cursor, const FileEntry* entry);

// ---- INI, registry and file-edit lists -------------------------------------------------

enum : uint8_t { OnlyIfAbsent = 0x01 };

struct IniEntry {
  uint8_t flags;
  const char* file;
  const char* section;
  const char* key;
  const char* value;
};

struct RegistryEntry {
  uint32_t root;  // index into the root key table
  uint8_t flags;
  const char* key;
  const char* name;
  const char* value;
};

struct FileEditEntry {
  int32_t offset;          // -1: after the first occurrence of the pattern
  uint32_t patternLength;  // 0: no pattern
  const char* file;
  const char* text;
  const uint8_t* pattern;
};

enum : int32_t { EditAfterPattern = -1 };

// Walks one of the three lists: u16 count, then records back to back.
struct RecordCursor {
  const uint8_t* next;
  const uint8_t* end;
  uint32_t left;  // records not yet read
};

// Starts a walk over a list block (null or too short: nothing to walk).
RecordCursor OpenRecordList(const void* block, uint32_t size);
// Each reads the next record into `out`; false at the end of the list or when the
// record does not fit in the block (the walk then stops).
bool NextIniEntry(RecordCursor* cursor, IniEntry* out);
bool NextRegistryEntry(RecordCursor* cursor, RegistryEntry* out);
bool NextFileEditEntry(RecordCursor* cursor, FileEditEntry* out);

enum RecordListKind { ListIni, ListRegistry, ListFileEdit };
// True when every record the list's count announces lies inside the block.
bool CheckRecordList(RecordListKind kind, const void* block, uint32_t size);

// ---- Little-endian helpers -------------------------------------------------------------

inline uint16_t ReadU16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return uint16_t(b[0] | b[1] << 8);
}
inline uint32_t ReadU32(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
