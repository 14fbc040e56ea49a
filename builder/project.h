#pragma once
// The project file: what a publisher writes to describe a setup, read from TOML into a
// checked model. Paths in the model are absolute; texts are still UTF-8.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builder/catalogue.h"
#include "builder/encoder/lzma_pack.h"
#include "core/archive/records.h"
#include "core/uninstall/log_format.h"

namespace sw {

namespace fs = std::filesystem;

// Where something stands in the project file.
struct SourceLoc {
  std::string file;
  uint32_t line = 0, column = 0;
  std::string Str() const;  // "file:line:column" (or just "file")
};

// Every error about a project: the message starts with "file:line:column: ".
class ProjectError : public std::runtime_error {
 public:
  ProjectError(const SourceLoc& at, const std::string& what);
  explicit ProjectError(const std::string& what) : std::runtime_error(what) {}
};

// What the build goes on with but the publisher should know: where, and what.
struct Warning {
  SourceLoc at;
  std::string text;
};

// A file the project reads, recorded by the one reader that resolves the project's paths:
// the key that names it and where, so that every rule about the files a build reads (it
// never writes over one of them) knows them all and can say which key named each.
struct ProjectInput {
  fs::path path;    // absolute
  std::string key;  // the key that names it; empty for the project file itself
  SourceLoc at;
  // "the project file", or "the input that 'key' names at file:line:column".
  std::string Description() const;
};

// The whole of the file at `path`, or nullopt with `why` set ("cannot open ...: reason").
// Every file the builder reads whole (the project's, the kit's) is read by it.
std::optional<std::vector<uint8_t>> ReadWholeFile(const fs::path& path, std::string* why);

// The whole of a file the project names at `at`; a file that cannot be read is a
// ProjectError there, naming the file and why.
std::vector<uint8_t> ReadProjectFile(const fs::path& path, const SourceLoc& at);

constexpr int kMaxLanguages = MaxLanguages;

// The largest solid block the builder makes by default (solid = true), and the bounds of
// the project's own: files of a block are decoded from its start when one of them is
// read alone (a patch's base, inspect and extract of one file).
constexpr uint64_t kDefaultSolidBlock = uint64_t(64) << 20;
constexpr uint64_t kSmallestSolidBlock = uint64_t(64) << 10;
constexpr uint64_t kLargestSolidBlock = uint64_t(1) << 30;

// What the uninstaller removes of a registry value or an INI entry the setup wrote, by
// default: the value or entry, then its key or section when left empty (the rules of
// core/uninstall/log_format.h).
constexpr uint8_t kDefaultRemoval = RemoveValueAndEmpty;

struct FolderRegistry {
  uint32_t root = 2;  // root key table index
  std::string key, value;
  bool store = false;
  uint8_t remove = kDefaultRemoval;
  SourceLoc at;
};

struct FolderIni {
  std::string file, section, key;
  bool store = false;
  uint8_t remove = kDefaultRemoval;
  SourceLoc at;
};

struct Text {
  std::string text;
  SourceLoc at;
};

struct LanguageDef {
  std::string name;
  uint32_t code_page = 1252;  // without a code_page key: its catalogue's
  // The catalogue its texts start from: a built-in one or one read from a catalogue file.
  std::shared_ptr<const Catalogue> catalogue;
  std::string uninstall_name;  // empty: the installation is not registered
  std::string folder;
  bool folder_editable = true;
  std::optional<FolderRegistry> folder_registry;
  std::optional<FolderIni> folder_ini;
  std::map<std::pair<int, int>, Text> texts;  // overrides by (list, index)
  std::optional<Text> information;            // the information page's text
  std::string information_file;  // the file it was read from, as written; empty: inline
  SourceLoc at, name_at, code_page_at, folder_at;
};

struct Shortcut {
  std::string group, name, arguments;
  uint16_t icon = 0;
  SourceLoc at;
};

struct FileDef {
  fs::path source;  // empty for folders and files beside the setup program
  // Entries a pattern in `source` names: the pattern, and the file's path as the pattern
  // writes it. Both empty for a source that names one file.
  std::string pattern, source_name;
  std::string target;             // "\"-separated, relative to the base
  uint8_t base = BaseInstall;     // BaseFolder
  uint8_t kind = KindLoggedFile;  // EntryKind
  uint8_t role = RoleNone;        // LaunchRole
  bool shared = false;
  uint8_t action = PostNone;  // PostAction
  bool check_version = false, check_language = false, file_times = false;
  std::optional<Shortcut> start_menu, desktop;
  std::vector<int> languages;  // indices of the languages that carry the entry
  // Stored as a patch against another file entry: the target it names, and that entry's
  // index in Project::files (-1: stored whole).
  std::string patch_from;
  int patch_base = -1;
  SourceLoc at, source_at, target_at, check_at, patch_from_at;
};

struct IniDef {
  std::string file, section, key, value;
  bool only_if_absent = false;
  uint8_t remove = kDefaultRemoval;
  std::vector<int> languages;
  SourceLoc at;
};

struct RegistryDef {
  uint32_t root = 2;
  std::string key, name, value;
  bool only_if_absent = false;
  uint8_t remove = kDefaultRemoval;
  std::vector<int> languages;
  SourceLoc at;
};

struct FileEditDef {
  std::string file, text;
  int32_t offset = -1;  // -1: after the pattern
  std::string pattern;  // raw bytes
  std::vector<int> languages;
  SourceLoc at;
};

struct TitleStyleDef {
  std::string font = "Times New Roman";
  int32_t height = 36;  // pixels
  bool bold = true, italic = false;
  uint32_t colour = 0xFFFFFF, shadow = 0x000000;  // 0xRRGGBB as written
};

struct SinglePageDef {
  uint16_t page = 0;
  SourceLoc at;
};

// [signing]: the certificate the setup program is signed with, as a PKCS#12 file or a
// certificate file and its key. The password is never in the project: it is read from
// the environment variable the project names.
struct SigningDef {
  fs::path pkcs12;
  fs::path certificate, key;
  std::string password_env;      // empty: the key has no password
  std::string timestamp_server;  // an RFC 3161 server's address; empty: no time stamp
  SourceLoc at, password_env_at;
};

struct Project {
  fs::path file;      // the project file as given
  fs::path base_dir;  // its folder: paths are relative to it
  std::string name;   // the product name
  SourceLoc name_at;
  fs::path output;
  // Where the output was named: the `output` key, [setup] when it is the default, or the
  // command line; every error about writing it points there.
  SourceLoc output_at;
  std::string web_address;
  SourceLoc web_address_at;
  // The setup program's own identity (its version resource and icon): empty when not
  // given, and then the kit's stays.
  std::string version;  // "1.2.3" or "1.2.3.4"
  std::string publisher, description;
  fs::path icon;  // an .ico file
  SourceLoc version_at, publisher_at, icon_at;
  std::optional<SigningDef> signing;
  // The files' data: packed streams at level 0 (stored) to 9 (kMaxCompression), or LZMA2
  // (compression = "lzma"; "max" and 10, once the packed streams' optimal parsing, name it
  // too: the smallest setup). Chunks and patches are packed streams at level 9 with LZMA.
  int compression = 9;
  bool lzma = false;
  uint32_t dictionary = kLzmaDefaultDictionary;  // LZMA: bytes a match may reach back
  // LZMA: consecutive files of the same languages share one stream up to this many bytes;
  // 0: each file alone (solid = false).
  uint64_t solid_block = kDefaultSolidBlock;
  SourceLoc compression_at, solid_at, dictionary_at;
  uint64_t volume_size = 0;  // 0: all data in the setup program
  SourceLoc volume_size_at;
  bool remove_previous = false;
  // The progress page installs files in batches of about 50 ms per timer tick
  // (ChunkProgressPacing) rather than one file per tick.
  bool progress_batching = true;
  // For which Windows and for whom the setup installs (ChunkPlatform): `architecture`
  // "x64", `scope` "user", and `shortcuts` "all-users" (the default for the machine's
  // scope) or "current-user".
  bool x64 = false, user_scope = false;
  std::optional<bool> all_users_shortcuts;
  SourceLoc architecture_at, scope_at, shortcuts_at;
  // `digests`: a SHA-256 digest of every file in the program file (ChunkFileDigests).
  // Unset: with a signature or data volumes (WithDigests).
  std::optional<bool> digests;
  SourceLoc digests_at;
  // Uninstall names of earlier installations this setup replaces (removed before it
  // installs, as a reinstall removes the installation of its own name).
  std::vector<Text> replaces;
  std::optional<fs::path> uninstaller;  // nullopt: the kit's; empty path: none
  bool with_uninstaller = true;
  std::string uninstaller_target = "uninstall.exe";
  SourceLoc uninstaller_at;
  SourceLoc uninstaller_name_at;  // none: the default name
  fs::path panel_bitmap;          // empty: the builder's own picture, unless panel_picture is off
  bool panel_picture = true;
  SourceLoc panel_bitmap_at;
  bool background = false;
  fs::path background_bitmap;
  SourceLoc background_bitmap_at;
  std::string title;
  SourceLoc title_at;
  TitleStyleDef title_style;
  std::optional<SinglePageDef> single_page;
  std::map<int, std::pair<fs::path, SourceLoc>> templates;
  std::vector<LanguageDef> languages;
  std::vector<FileDef> files;
  std::vector<IniDef> ini;
  std::vector<RegistryDef> registry;
  std::vector<FileEditDef> file_edits;
  SourceLoc at;  // the file itself
  // Every file the project reads, the project file first, as they were read.
  std::vector<ProjectInput> inputs;
  // What reading the project found that the build reports as its first warnings.
  std::vector<Warning> warnings;
};

// Why `target` ("\"-separated, relative to its base folder) cannot be installed there, or
// "" when it can: what follows "the target '...' " in a message.
std::string TargetFault(std::string_view target);

// True when `file`, the file an INI or file-edit entry names, is the target of one of the
// project's files (the case of A to Z aside): the setup takes that file's path for it,
// and expands nothing in it.
bool NamesFileTarget(const Project& p, const std::string& file);

// Reads and checks a project file; throws ProjectError naming file, line and column.
// Whether the setup records its files' digests: as the project says, else when it is
// signed or has data volumes, whose contents a signature covers only through them.
inline bool WithDigests(const Project& p) {
  return p.digests.value_or(p.signing.has_value() || p.volume_size != 0);
}

// The Platform chunk's flags (core/archive/records.h); 0 writes no chunk: the first
// format's setup, for 32-bit Windows and the whole machine, with the user's shortcuts.
inline uint32_t PlatformOf(const Project& p) {
  bool all_users = p.all_users_shortcuts.value_or(!p.user_scope);
  return (p.x64 ? uint32_t(PlatformX64) : 0u) | (p.user_scope ? uint32_t(PlatformUserScope) : 0u) |
         (all_users ? uint32_t(PlatformAllUsersShortcuts) : 0u);
}

Project LoadProject(const fs::path& file);

}  // namespace sw
