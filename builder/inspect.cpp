/*
 * Reports what a built setup program carries, as JSON or as text. RunInspect opens the file as a
 * SetupFile and drives a Report in a fixed order: head, chunks, the middle part, then each
 * language with its files and lists, and the end. The functions ending in Json turn records into
 * ordered_json pieces, which JsonReport prints as they come and TextReport rewrites as lines. One
 * flag, cleared by whatever check fails, travels through the signature and file checks and decides
 * the exit status. AddInspectCommands ties this, the size report and the extraction to the command
 * line.
 */
#include "builder/inspect.h"

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "builder/archive_reader.h"
#include "builder/codepage.h"
#include "builder/identity.h"
#include "builder/inspect_sizes.h"
#include "builder/pe_image.h"
#include "builder/pe_version.h"
#include "builder/platform.h"
#include "builder/signature.h"
#include "core/archive/value_names.h"
#include "core/codec/sha256.h"

namespace sw {

// Archive texts are ANSI bytes of their language's code page. Setups that do not record
// it show them byte for byte as Latin-1, so nothing is lost and any byte value survives.
std::string ArchiveTextUtf8(const char* text, uint32_t code_page) {
  // A null text becomes an empty string; where absent and empty must differ, Texts::OrNull is used
  // instead.
  return text ? FromCodePage(text, code_page) : std::string();
}

namespace {

using nlohmann::ordered_json;

// The texts of one language in UTF-8, from its code page.
struct Texts {
  // Zero when the setup does not record one; the report then shows the code page as null.
  uint32_t codePage;
  std::string operator()(const char* text) const { return ArchiveTextUtf8(text, codePage); }
  ordered_json OrNull(const char* text) const {
    return text ? ordered_json((*this)(text)) : ordered_json(nullptr);
  }
};

std::string Hex(uint32_t v, int width = 8) {
  char b[16];
  // Padded with zeros up to `width`, but never cut: Hex(0x1F, 4) gives "0x001F", and the widest
  // result, ten characters, fits the buffer.
  std::snprintf(b, sizeof b, "0x%0*X", width, v);
  return b;
}

ordered_json EntryJson(const FileEntry* e, const Texts& t) {
  ordered_json j;
  j["entrySize"] = uint32_t(e->entrySize);
  j["installStatus"] = uint16_t(e->installStatus);
  j["iconIndex"] = uint16_t(e->iconIndex);
  // Enumerated fields show the stored number beside its label, so the raw value can be read
  // whatever the label says.
  j["baseFolder"] = {{"value", uint8_t(e->baseFolder)},
                     {"name", ValueLabel(BaseFolderNames, e->baseFolder)}};
  j["launchRole"] = {{"value", uint8_t(e->launchRole)},
                     {"name", ValueLabel(LaunchRoleNames, e->launchRole)}};
  j["sharedFile"] = uint8_t(e->sharedFile);
  j["entryKind"] = {{"value", uint8_t(e->entryKind)},
                    {"name", ValueLabel(EntryKindNames, e->entryKind)}};
  j["postAction"] = {{"value", uint8_t(e->postAction)},
                     {"name", ValueLabel(PostActionNames, e->postAction)}};
  // Only the bits tested here get a name; any other bit still shows in "value".
  ordered_json flags = ordered_json::array();
  if (e->entryFlags & IsUninstaller) flags.push_back("IsUninstaller");
  if (e->entryFlags & CheckVersion) flags.push_back("CheckVersion");
  if (e->entryFlags & CheckLanguage) flags.push_back("CheckLanguage");
  if (e->entryFlags & HasFileTimes) flags.push_back("HasFileTimes");
  if (e->entryFlags & IsPatch) flags.push_back("IsPatch");
  j["entryFlags"] = {{"value", uint8_t(e->entryFlags)}, {"names", flags}};
  j["checksum"] = Hex(e->checksum);
  j["fileSize"] = uint32_t(e->fileSize);
  j["dataOffset"] = uint32_t(e->dataOffset);
  j["packedSize"] = uint32_t(e->packedSize);
  j["baseEntryIndex"] = uint32_t(e->baseEntryIndex);
  j["languageIndex"] = uint16_t(e->languageIndex);
  // The key is left out when the entry has no version block.
  if (const VersionBlock* v = EntryVersion(e)) {
    char ver[64];
    std::snprintf(ver, sizeof ver, "%u.%u.%u.%u", v->versionMS >> 16, v->versionMS & 0xFFFF,
                  v->versionLS >> 16, v->versionLS & 0xFFFF);
    j["version"] = {{"versionMS", Hex(v->versionMS)},
                    {"versionLS", Hex(v->versionLS)},
                    {"text", ver},
                    {"versionLanguage", Hex(v->versionLanguage, 4)}};
  }
  // Inside this block `t` is the file times and hides the Texts parameter, which is needed again
  // further down.
  if (const FileTimesBlock* t = EntryFileTimes(e)) {
    auto ft = [](const EntryTime& x) { return Hex(x.high) + ":" + Hex(x.low); };
    j["fileTimes"] = {{"creation", ft(t->creation)},
                      {"lastAccess", ft(t->lastAccess)},
                      {"lastWrite", ft(t->lastWrite)}};
  }
  // Indexed by the string's number, so the order must follow the entry's strings, and
  // EntryStringCount must not grow past these six names without a new one here.
  static const char* names[] = {"targetName",        "groupName",           "groupShortcutName",
                                "groupShortcutArgs", "desktopShortcutName", "desktopShortcutArgs"};
  for (int n = 0; n < EntryStringCount; ++n) j[names[n]] = t(GetEntryString(e, n));
  return j;
}

// The part of a language before its lists: the record's fields and its texts. Texts are
// walked in order, each found from the one before (not from the list's start).
ordered_json LanguageHeadJson(const ArchiveLanguage& l, int i, const Texts& t) {
  const Language& r = l.record;
  ordered_json j;
  j["index"] = i;
  j["flags"] = r.flags;
  ordered_json fl = ordered_json::array();
  if (r.flags & FolderEditable) fl.push_back("FolderEditable");
  if (r.flags & StoreFolderInRegistry) fl.push_back("StoreFolderInRegistry");
  if (r.flags & StoreFolderInIni) fl.push_back("StoreFolderInIni");
  j["flagNames"] = fl;
  j["languageName"] = t.OrNull(r.languageName);
  j["codePage"] = t.codePage ? ordered_json(t.codePage) : ordered_json(nullptr);
  j["uninstallName"] = t.OrNull(r.uninstallName);
  j["defaultFolder"] = t.OrNull(r.defaultFolder);
  j["folderRootKey"] = r.folderRootKey;
  j["folderKeyPath"] = t.OrNull(r.folderKeyPath);
  j["folderValueName"] = t.OrNull(r.folderValueName);
  j["folderIniFile"] = t.OrNull(r.folderIniFile);
  j["folderIniSection"] = t.OrNull(r.folderIniSection);
  j["folderIniKey"] = t.OrNull(r.folderIniKey);
  ordered_json lists = ordered_json::array();
  for (uint32_t n = 0; n < StringListCount; ++n) {
    ordered_json list;
    list["list"] = n;
    // An absent list keeps its number and says so, which differs from a list that is present with
    // no texts.
    if (!r.stringLists[n]) {
      list["present"] = false;
      lists.push_back(list);
      continue;
    }
    // `stored` is the count the list claims; `held` is how many texts really lie before the end of
    // the record. "textsInRecord" appears only when they differ.
    uint32_t stored = ReadU16(r.stringLists[n]);
    uint32_t held = StringListSize(r.stringLists[n], r.end);
    list["present"] = true;
    list["count"] = stored;
    if (held != stored) list["textsInRecord"] = held;
    ordered_json texts = ordered_json::array();
    const char* text = reinterpret_cast<const char*>(r.stringLists[n] + 2);
    // Bounded by `held`: if the list claims ten texts and the record holds three, a walk to ten
    // would run strlen past the record's end.
    for (uint32_t n = 0; n < held; ++n, text += std::strlen(text) + 1) texts.push_back(t(text));
    list["texts"] = texts;
    lists.push_back(list);
  }
  j["stringLists"] = lists;
  return j;
}

ordered_json IniJson(const IniEntry& e, const Texts& t) {
  return {{"onlyIfAbsent", bool(e.flags & OnlyIfAbsent)},
          {"flags", e.flags},
          {"file", t(e.file)},
          {"section", t(e.section)},
          {"key", t(e.key)},
          {"value", t(e.value)}};
}

ordered_json RegistryJson(const RegistryEntry& e, const Texts& t) {
  // A negative slot means the root has no name here; it must be caught before the cast, which
  // would turn it into a huge index.
  int slot = RootKeySlot(e.root);
  return {{"root", e.root},
          {"rootKey", slot < 0 ? "none" : ValueLabel(RootKeyNames, uint32_t(slot))},
          {"onlyIfAbsent", bool(e.flags & OnlyIfAbsent)},
          {"flags", e.flags},
          {"key", t(e.key)},
          {"name", t(e.name)},
          {"value", t(e.value)}};
}

ordered_json FileEditJson(const FileEditEntry& e, const Texts& t) {
  std::string pattern;
  // Two hex digits per byte without separators: the bytes 0A and FF give "0AFF".
  for (uint32_t k = 0; k < e.patternLength; ++k) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", e.pattern[k]);
    pattern += b;
  }
  return {{"offset", e.offset},
          {"patternLength", e.patternLength},
          {"file", t(e.file)},
          {"text", t(e.text)},
          {"pattern", pattern}};
}

std::string Verdict(const SetupFile& f) {
  // The status comes first because the fields tested below describe an archive that was read.
  if (f.status() != ArchiveOk) return std::string("unreadable: ") + ArchiveStatusText(f.status());
  if (!f.archive().complete) {
    // A header length of 0 is told apart from a file cut short, for which the two sizes are
    // compared. With the block at 1000 and a length of 500, the data ends at 1504; the sum is made
    // in 64 bits so it cannot wrap.
    if (!f.archive().hasDataBlock) return "incomplete: the data block header has length 0";
    return "incomplete: the file is " + std::to_string(f.archive().fileSize) +
           " bytes, the data block ends at " +
           std::to_string(uint64_t(f.archive().dataStart) + 4 + f.archive().dataLength);
  }
  return "complete";
}

// A packed chunk the walk decoded: "ok" when its stream ends at the chunk's end. Bytes
// after the stream are a warning, not a fault: every loader reads the stream, then goes
// on at the end the chunk's header gives.
std::string ChunkVerdict(const SetupFile::ChunkInfo& c) {
  // A negative `packedUsed` leaves nothing to compare. The 4 bytes taken off are the unpacked size
  // in front of the stream: a length of 104 with 100 bytes used is ok, with 90 used it warns of 10
  // bytes. Signed 64-bit arithmetic keeps a length below 4 from wrapping.
  if (c.packedUsed < 0 || c.packedUsed == int64_t(c.header.length) - 4) return "ok";
  return "warning: its packed stream ends after " + std::to_string(c.packedUsed) + " bytes, " +
         std::to_string(int64_t(c.header.length) - 4 - c.packedUsed) +
         " bytes before the chunk's end (the loaders go on at the chunk's end)";
}

ordered_json ChunkJson(SetupFile& f, const SetupFile::ChunkInfo& c, bool verify) {
  ordered_json cj;
  cj["offset"] = c.position;
  cj["id"] = Hex(c.header.id, 4);
  // An id without a name is shown as skipped, and no unpacked size is read from it.
  const char* name = ChunkName(c.header.id);
  cj["name"] = name ? name : "(skipped)";
  cj["flags"] = Hex(c.header.flags, 4);
  cj["length"] = c.header.length;
  uint8_t unpacked[4];
  // The read from the file stands last, so it happens only for a packed, named chunk with room for
  // the 4 bytes and not of the three excluded kinds. If it fails, the key is left out.
  if ((c.header.flags & ChunkPacked) && c.header.length >= 4 && name &&
      c.header.id != ChunkSetupFlags && c.header.id != ChunkSinglePageSelection &&
      c.header.id != ChunkDataBlock &&
      f.ReadProgram(uint64_t(c.position) + ChunkHeaderSize, unpacked, 4))
    cj["unpackedSize"] = ReadU32(unpacked);
  // A warning here stays in the text: unlike a failed file, it does not change the exit status.
  if (verify) cj["verify"] = ChunkVerdict(c);
  return cj;
}

// What stands between the chunks and the languages.
ordered_json MiddleJson(SetupFile& f) {
  const LoadedArchive& a = f.archive();
  ordered_json j;
  j["setupFlags"] = Hex(a.setupFlags);
  // A budget of 0 means no pacing was set, which the text report words as one file per tick.
  j["progressPacing"] = a.pacing.budgetMs ? ordered_json{{"budgetMs", a.pacing.budgetMs},
                                                         {"delayMs", a.pacing.delayMs}}
                                          : ordered_json(nullptr);
  // Without the Platform chunk: the first format's setup.
  j["platform"] = {
      {"architecture", a.platform & PlatformX64 ? "x64" : "x86"},
      {"scope", a.platform & PlatformUserScope ? "user" : "machine"},
      {"shortcuts", a.platform & PlatformAllUsersShortcuts ? "all-users" : "current-user"}};
  j["startPage"] = a.startPage;
  j["defaultLanguage"] = a.defaultLanguage;
  j["singlePageSelection"] = a.singlePageSelection;
  j["dataCodec"] = a.codec.codec == CodecLzma2
                       ? ordered_json{{"codec", "LZMA2"}, {"dictionary", a.codec.dictionary}}
                       : ordered_json{{"codec", "packed streams"}};
  // Null for an absent block, so that it differs from a block of size 0.
  auto block = [](const ArchiveBlock& b) {
    return b.data ? ordered_json(b.size) : ordered_json(nullptr);
  };
  j["blocks"] = {{"dialogTable", block(a.dialogTable)},
                 {"panelBitmap", block(a.panelBitmap)},
                 {"backgroundBitmap", block(a.backgroundBitmap)},
                 {"backgroundTitle", block(a.backgroundTitle)},
                 {"titleStyle", block(a.titleStyle)},
                 {"uninstallerImage", block(a.uninstallerImage)}};
  if (a.uninstallerImage.data) {
    const uint8_t* u = static_cast<const uint8_t*>(a.uninstallerImage.data);
    std::string level = ExecutionLevel({u, a.uninstallerImage.size});
    j["uninstallerExecutionLevel"] = level.empty() ? ordered_json(nullptr) : ordered_json(level);
  }
  if (a.dialogTable.data) {
    ordered_json templates = ordered_json::array();
    // Three limits hold the walk in check: the number of offsets the block has room for, 32
    // entries, and the first template that does not lie inside the block.
    for (uint32_t i = 0; i < a.dialogTable.size / 4 && i < 32; ++i) {
      uint32_t off, len;
      if (!DialogTemplateSpan(a.dialogTable.data, a.dialogTable.size, i, &off, &len)) break;
      templates.push_back({{"index", i}, {"offset", off}});
      // The table ends where the first template begins.
      uint32_t first = ReadU32(a.dialogTable.data);
      // With a first offset of 12, the table has three entries: after index 2, 4 * 3 reaches 12
      // and the loop stops before it would read template bytes as offsets.
      if (4 * (i + 1) >= first) break;
    }
    j["dialogTemplates"] = templates;
  }
  if (a.backgroundTitle.data) {
    // The block need not end with a zero byte; strnlen stops at its size, and the copy adds the
    // terminator that ArchiveTextUtf8 relies on.
    std::string t(
        static_cast<const char*>(a.backgroundTitle.data),
        strnlen(static_cast<const char*>(a.backgroundTitle.data), a.backgroundTitle.size));
    // In the first language's code page, as the builder writes it.
    j["backgroundTitleText"] = ArchiveTextUtf8(t.c_str(), f.CodePage(0));
  }
  ordered_json data;
  data["present"] = a.hasDataBlock;
  // The position, length and volumes are set only when there is a data block, so readers must look
  // at "present" first.
  if (a.hasDataBlock) {
    data["dataStart"] = a.dataStart;
    data["length"] = a.dataLength;
    ordered_json volumes = ordered_json::array();
    const std::vector<std::filesystem::path> found = f.Volumes();
    for (size_t i = 0; i < found.size(); ++i) {
      std::error_code ec;
      // Volumes are numbered from 1. The error_code form of file_size does not throw, so one that
      // cannot be measured does not end the report.
      volumes.push_back({{"volume", i + 1},
                         {"path", found[i].string()},
                         {"size", std::filesystem::file_size(found[i], ec)}});
    }
    data["volumes"] = volumes;
  }
  j["data"] = data;
  j["languageCount"] = a.languageCount;
  return j;
}

// Archive texts as a terminal shows them: control characters (C0, DEL and C1, which a
// terminal would act on) and quotes as escapes, the rest as it stands.
std::string Escaped(const std::string& utf8) {
  std::string s;
  // Quotes are escaped after the control characters, so EscapeControls never sees the backslashes
  // added here.
  for (char c : EscapeControls(utf8)) {
    if (c == '"') s += '\\';
    s += c;
  }
  return s;
}

}  // namespace

std::string QuotedArchiveText(const char* text, uint32_t code_page) {
  // Null and empty texts both come out as a pair of quotes.
  return "\"" + Escaped(ArchiveTextUtf8(text, code_page)) + "\"";
}

namespace {

std::string Show(const ordered_json& v) {
  // Only null reads "(absent)"; an empty string shows as two quotes. Numbers, booleans and arrays
  // appear in their JSON form.
  if (v.is_null()) return "(absent)";
  if (!v.is_string()) return v.dump();
  return "\"" + Escaped(v.get<std::string>()) + "\"";
}

std::string Fields(const ordered_json& j, const std::string& indent) {
  std::string out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    // An object is flattened to one line, as in version: versionMS="0x00010002" and so on; only
    // one level is unfolded, and anything deeper would come out as JSON.
    if (it.value().is_object()) {
      out += indent + it.key() + ":";
      for (auto in = it.value().begin(); in != it.value().end(); ++in)
        out += " " + in.key() + "=" + Show(in.value());
      out += "\n";
    } else {
      out += indent + it.key() + ": " + Show(it.value()) + "\n";
    }
  }
  return out;
}

// Where the report goes as it is made: JSON or text. The pieces come in document order.
class Report {
 public:
  virtual ~Report() = default;
  // Called once and first. After it come the chunks, Middle, and for each language LanguageHead,
  // its files, its lists and LanguageEnd, with End last. JsonReport opens and closes brackets on
  // that order, so a call left out or moved breaks the document.
  virtual void Head(const ordered_json& j) = 0;  // file, stubSize, verdict, signature, identity
  virtual void Chunk(const ordered_json& c) = 0;
  virtual void Middle(const ordered_json& j) = 0;  // after the chunks, before the languages
  virtual void LanguageHead(const ordered_json& l, uint32_t fileCount) = 0;
  virtual void File(const ordered_json& e) = 0;
  // A list of the language: `count` records follow, or none when the list is absent.
  virtual void List(const char* key, bool present, uint32_t count) = 0;
  // Belongs to the latest List, and may follow only if that list was present.
  virtual void Record(const ordered_json& r) = 0;
  virtual void LanguageEnd() = 0;
  virtual void End(bool verify, bool verified) = 0;
};

// JSON written as it is made, laid out as nlohmann's dump(2) lays out the whole document.
class JsonReport : public Report {
 public:
  // Keeps a reference, so the Print must outlive the report.
  explicit JsonReport(const Print& print) : print_(print) {}
  void Head(const ordered_json& j) override {
    // The outermost object is pushed directly: Open would call Next, which needs a container
    // around it.
    levels_.push_back({'{', true});
    Members(j);
    Open('[', "chunks");
  }
  void Chunk(const ordered_json& c) override { Value(nullptr, c); }
  void Middle(const ordered_json& j) override {
    // Ends "chunks", and so is needed even when the setup has no chunk.
    Close();
    Members(j);
    Open('[', "languages");
  }
  void LanguageHead(const ordered_json& l, uint32_t) override {
    Open('{', nullptr);
    Members(l);
    Open('[', "files");
  }
  void File(const ordered_json& e) override { Value(nullptr, e); }
  void List(const char* key, bool present, uint32_t) override {
    // The first List of a language closes "files", a later one closes the list before it.
    Close();  // the files or the list before
    if (present) {
      Open('[', key);
    } else {
      // Prints the key with null, then pushes a level that prints nothing, so that the Close in
      // the next List or in LanguageEnd has something to take off the stack.
      Value(key, nullptr);
      Open('[', nullptr, true);  // closed with the language, printing nothing
    }
  }
  void Record(const ordered_json& r) override { Value(nullptr, r); }
  void LanguageEnd() override {
    Close();  // the last list
    Close();  // the language
  }
  void End(bool verify, bool verified) override {
    // Ends "languages", which Middle opened; the last Close below ends the document itself.
    Close();  // the languages
    if (verify) Value("verified", verified);
    Close();
    print_("\n");
  }

 private:
  struct Level {
    char open;
    // True until the first member is printed. The opening bracket waits for it, which lets an
    // empty container come out as "[]" on one line.
    bool empty;
    bool silent = false;  // stands for nothing in the output (an absent list)
  };
  std::string Indent(size_t depth) const { return std::string(2 * depth, ' '); }
  // Starts the next member or element of the innermost container.
  void Next(const char* key) {
    Level& l = levels_.back();
    // The first member brings out the pending bracket, each later one a comma. Elements of an
    // array pass a null key.
    print_(l.empty ? std::string(1, l.open) + "\n" : std::string(",\n"));
    l.empty = false;
    print_(Indent(levels_.size()));
    // Dumped as a JSON string to get its quotes and escapes.
    if (key) print_(ordered_json(key).dump() + ": ");
  }
  void Value(const char* key, const ordered_json& v) {
    Next(key);
    std::string text = v.dump(2);
    std::string indent = "\n" + Indent(levels_.size());
    // dump(2) lays the value out from column 0, so each line break is followed by the current
    // depth's indent. Stepping over the inserted text keeps the same break from being found again.
    // Breaks inside strings are already escaped and are not met.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += indent.size())
      text.replace(at, 1, indent);
    print_(text);
  }
  void Members(const ordered_json& j) {
    for (auto it = j.begin(); it != j.end(); ++it) Value(it.key().c_str(), it.value());
  }
  void Open(char bracket, const char* key, bool silent = false) {
    // A silent level skips this and leaves the parent's state alone. No value may be printed
    // inside it, as Next would bring out its bracket.
    if (!silent) Next(key);
    levels_.push_back({bracket, true, silent});
  }
  void Close() {
    Level l = levels_.back();
    // Popped before printing, so the indent of the closing bracket is that of the enclosing level.
    levels_.pop_back();
    if (l.silent) return;
    char close = l.open == '{' ? '}' : ']';
    // Nothing was printed inside, so the opening bracket is still due and both go out together.
    if (l.empty)
      print_(std::string(1, l.open) + close);
    else
      print_("\n" + Indent(levels_.size()) + close);
  }

  const Print& print_;
  std::vector<Level> levels_;
};

// The program image's own identity: its version resource, icon group and manifest.
ordered_json IdentityJson(const SetupFile& f) {
  ordered_json j;
  std::vector<uint8_t> image(f.stubSize());
  std::string error;
  // The whole image is read into memory, as the resource readers below work on a complete image. A
  // failure leaves "error" as the only key, and TextReport tests for it first.
  if (!f.ReadProgram(0, image.data(), uint32_t(image.size()))) {
    j["error"] = "the program image cannot be read";
    return j;
  }
  auto resources = ReadResources(image, &error);
  if (!resources) {
    j["error"] = error;
    return j;
  }
  // A missing version is not an error of the image: it gives null, and "strings" is left out.
  if (auto version = ReadFileVersion(image, &error)) {
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", version->file_ms >> 16,
                  version->file_ms & 0xFFFF, version->file_ls >> 16, version->file_ls & 0xFFFF);
    j["version"] = text;
    j["strings"] = version->strings;
  } else {
    j["version"] = nullptr;
  }
  const ResourceId group{kSetupIconGroup, {}};
  const Resource* icon = FindResource(*resources, kResourceGroupIcon, &group);
  // The image count is the 16-bit number at byte 4 of the group, so a resource shorter than 6
  // bytes has none to read and gives null.
  j["iconImages"] = icon && icon->data.size() >= 6 ? ordered_json(ReadU16(icon->data.data() + 4))
                                                   : ordered_json(nullptr);
  const ResourceId first{1, {}};
  const Resource* manifest = FindResource(*resources, kResourceManifest, &first);
  j["manifestBytes"] = manifest ? ordered_json(manifest->data.size()) : ordered_json(nullptr);
  std::string level = ExecutionLevel(image);
  j["executionLevel"] = level.empty() ? ordered_json(nullptr) : ordered_json(level);
  return j;
}

// Who signed the setup program; with `verify`, whether the signature still covers it.
ordered_json SignatureJson(const SetupFile& f, bool verify, bool* allSound) {
  SignatureInfo s = ReadSignature(f.path());
  ordered_json j;
  j["signed"] = s.present;
  // An unsigned setup has just this one key and leaves *allSound alone: the lack of a signature
  // does not fail a verification.
  if (!s.present) return j;
  j["tableStart"] = s.table_start;
  j["tableSize"] = s.table_size;
  j["endsFile"] = s.ends_file;
  if (!s.error.empty()) j["error"] = s.error;
  if (!s.unsigned_bytes.empty()) j["unsignedBytes"] = s.unsigned_bytes;
  j["signer"] = s.signer;
  j["issuer"] = s.issuer;
  j["serial"] = s.serial;
  j["digest"] = s.digest;
  j["timestamped"] = s.timestamped;
  // The "verified" keys exist only after a check, so a plain inspection does not seem to have made
  // one.
  if (verify) {
    SignatureCheck c = VerifySignature(f.path());
    j["verified"] = c.ok;
    j["verifyDetail"] = c.detail;
    if (!c.ok) *allSound = false;
    // The signature covers the program file; files in the data volumes only through the
    // digests it records.
    if (uint32_t outside = f.FilesOutsideSignature()) {
      // Counts as a failure even when the signature itself checks out.
      j["filesOutsideSignature"] = outside;
      *allSound = false;
    }
  }
  return j;
}

// get throws when the value is not a string, so this is for keys that are known to hold one; Show
// takes any value.
std::string Quoted(const ordered_json& v) { return "\"" + v.get<std::string>() + "\""; }

// Holds no state between calls, unlike JsonReport: each call prints whole lines of its own.
class TextReport : public Report {
 public:
  explicit TextReport(const Print& print) : print_(print) {}
  void Head(const ordered_json& j) override {
    print_("file: " + j["file"].get<std::string>() + "\n");
    print_("stub size: " + j["stubSize"].dump() + "\n");
    print_("verdict: " + j["verdict"].get<std::string>() + "\n");
    const auto& s = j["signature"];
    // The other keys are there only for a signed setup, so nothing more may be read in this case.
    if (!s["signed"].get<bool>()) {
      print_("signature: none\n");
    } else {
      print_("signature: signed by " + Quoted(s["signer"]) + ", issued by " + Quoted(s["issuer"]) +
             ", serial " + s["serial"].get<std::string>() + ", " + s["digest"].get<std::string>() +
             (s["timestamped"].get<bool>() ? ", time-stamped" : ", no time stamp") +
             "; certificate table at " + s["tableStart"].dump() + ", " + s["tableSize"].dump() +
             " bytes" + (s["endsFile"].get<bool>() ? "" : ", not at the end of the file") + "\n");
      // The json is const here, and operator[] on a missing key of a const object is undefined;
      // optional keys are therefore asked for with contains first.
      if (s.contains("error")) print_("signature: " + s["error"].get<std::string>() + "\n");
      if (s.contains("unsignedBytes"))
        print_("signature: " + s["unsignedBytes"].get<std::string>() + "\n");
      if (s.contains("verified"))
        print_(std::string("signature check: ") +
               (s["verified"].get<bool>() ? "ok, " : "FAILED, ") +
               s["verifyDetail"].get<std::string>() + "\n");
      if (s.contains("filesOutsideSignature"))
        print_("signature check: FAILED, " + s["filesOutsideSignature"].dump() +
               " file(s) lie in the data volumes without a digest in the program file: the "
               "signature does not cover them\n");
    }
    const auto& id = j["identity"];
    // With an error, the version, icon and manifest keys were never set.
    if (id.contains("error")) {
      print_("identity: " + id["error"].get<std::string>() + "\n");
    } else {
      std::string o =
          "identity: version " +
          (id["version"].is_null() ? std::string("none") : id["version"].get<std::string>());
      if (id.contains("strings"))
        for (auto it = id["strings"].begin(); it != id["strings"].end(); ++it)
          o += ", " + it.key() + " " + Quoted(it.value());
      o += "; icon " + (id["iconImages"].is_null() ? std::string("none")
                                                   : id["iconImages"].dump() + " image(s)");
      o += "; manifest " + (id["manifestBytes"].is_null() ? std::string("none")
                                                          : id["manifestBytes"].dump() + " bytes");
      if (!id["executionLevel"].is_null()) o += ", " + id["executionLevel"].get<std::string>();
      print_(o + "\n");
    }
    print_("chunks:\n");
  }
  void Chunk(const ordered_json& c) override {
    std::string o = "  at " + c["offset"].dump() + ": " + c["id"].get<std::string>() + " " +
                    c["name"].get<std::string>() + " flags " + c["flags"].get<std::string>() +
                    " length " + c["length"].dump();
    if (c.contains("unpackedSize"))
      o += " (packed, " + c["unpackedSize"].dump() + " bytes unpacked)";
    // A chunk that is "ok" adds nothing to its line; only warnings are shown.
    if (c.contains("verify") && c["verify"] != "ok") o += ": " + c["verify"].get<std::string>();
    print_(o + "\n");
  }
  void Middle(const ordered_json& j) override {
    // Gathered in one string and printed once at the end.
    std::string o;
    o += "setup flags: " + j["setupFlags"].get<std::string>() + "\n";
    const auto& pacing = j["progressPacing"];
    o += pacing.is_null() ? std::string("progress: one file per tick\n")
                          : "progress: files for " + pacing["budgetMs"].dump() +
                                " ms per tick, then " + pacing["delayMs"].dump() + " ms\n";
    const auto& platform = j["platform"];
    o += "platform: " + platform["architecture"].get<std::string>() + ", scope " +
         platform["scope"].get<std::string>() + ", shortcuts " +
         platform["shortcuts"].get<std::string>() + "\n";
    const auto& codec = j["dataCodec"];
    // Only LZMA2 data has a dictionary.
    o += "data codec: " + codec["codec"].get<std::string>() +
         (codec.contains("dictionary") ? ", dictionary " + codec["dictionary"].dump() + " bytes"
                                       : std::string()) +
         "\n";
    o += "start page: " + j["startPage"].dump() +
         ", default language: " + j["defaultLanguage"].dump() + "\n";
    o += "blocks:";
    for (auto it = j["blocks"].begin(); it != j["blocks"].end(); ++it)
      o += " " + it.key() + "=" + (it.value().is_null() ? "absent" : it.value().dump() + " bytes");
    o += "\n";
    // The key is missing without an uninstaller image, and null when the image gives no level;
    // both cases print nothing.
    if (j.contains("uninstallerExecutionLevel") && !j["uninstallerExecutionLevel"].is_null())
      o += "uninstaller manifest: " + j["uninstallerExecutionLevel"].get<std::string>() + "\n";
    if (j.contains("dialogTemplates")) {
      o += "dialog templates:";
      for (const auto& t : j["dialogTemplates"])
        o += " " + t["index"].dump() + "@" + t["offset"].dump();
      o += "\n";
    }
    if (j.contains("backgroundTitleText"))
      o += "background title: " + Show(j["backgroundTitleText"]) + "\n";
    const auto& d = j["data"];
    if (d["present"].get<bool>()) {
      o += "data: L0 " + d["length"].dump() + " bytes at " + d["dataStart"].dump() + "\n";
      for (const auto& v : d["volumes"])
        o += "  volume " + v["volume"].dump() + ": " + v["path"].get<std::string>() + " (" +
             v["size"].dump() + " bytes)\n";
    } else {
      o += "data: none\n";
    }
    o += "languages: " + j["languageCount"].dump() + "\n";
    print_(o);
  }
  void LanguageHead(const ordered_json& l, uint32_t fileCount) override {
    std::string o = "language " + l["index"].dump() + ":\n";
    o += "  languageName: " + Show(l["languageName"]) + "\n";
    o += "  code page: " + (l["codePage"].is_null() ? "not recorded" : l["codePage"].dump()) + "\n";
    // Every name here must be a key that LanguageHeadJson sets, because a missing one cannot be
    // looked up in a const object.
    for (const char* k :
         {"uninstallName", "defaultFolder", "flags", "flagNames", "folderRootKey", "folderKeyPath",
          "folderValueName", "folderIniFile", "folderIniSection", "folderIniKey"})
      o += std::string("  ") + k + ": " + Show(l[k]) + "\n";
    o += "  texts:\n";
    for (const auto& list : l["stringLists"]) {
      if (!list["present"].get<bool>()) {
        o += "    list " + list["list"].dump() + ": absent\n";
        continue;
      }
      // Printed only when the count claims something other than the texts found.
      if (list.contains("textsInRecord"))
        o += "    list " + list["list"].dump() + ": count " + list["count"].dump() + ", only " +
             list["textsInRecord"].dump() + " texts in the record\n";
      // Numbers the texts within their list, so "(2, 0)" is the first text of list 2.
      int t = 0;
      for (const auto& text : list["texts"])
        o += "    (" + list["list"].dump() + ", " + std::to_string(t++) + ") " + Show(text) + "\n";
    }
    o += "  files: " + std::to_string(fileCount) + "\n";
    print_(o);
  }
  void File(const ordered_json& e) override {
    // A copy, because the index and the target name already stand in the entry's first line and
    // must not be repeated among its fields.
    ordered_json rest = e;
    rest.erase("index");
    rest.erase("targetName");
    print_("    [" + e["index"].dump() + "] " + Show(e["targetName"]) + "\n" +
           Fields(rest, "        "));
  }
  void List(const char* key, bool present, uint32_t count) override {
    print_(std::string("  ") + key + ": " + (present ? std::to_string(count) : "absent") + "\n");
  }
  void Record(const ordered_json& r) override {
    std::string o = "    -";
    for (auto it = r.begin(); it != r.end(); ++it) o += " " + it.key() + "=" + Show(it.value());
    print_(o + "\n");
  }
  // The text has no brackets to close; the next heading ends the language.
  void LanguageEnd() override {}
  void End(bool verify, bool verified) override {
    // Without --verify no verdict is printed, though the exit status still reflects what was
    // found.
    if (verify) print_(verified ? "verify: every file is sound\n" : "verify: FAILED\n");
  }

 private:
  const Print& print_;
};

// The records a list announces that really lie in its block.
template <class Record, class Next>
uint32_t CountRecords(const ArchiveBlock& b, Next next) {
  // Walks the list with a cursor of its own, so counting does not disturb the caller's.
  RecordCursor c = OpenRecordList(b.data, b.size);
  Record r;
  uint32_t n = 0;
  while (next(&c, &r)) ++n;
  return n;
}

template <class Record, class Next, class ToJson>
void Records(Report& report, const char* key, const ArchiveBlock& b, Next next, ToJson json) {
  // The count has to be known before the first record is printed, so a present list is walked
  // twice: once to count, once to report.
  report.List(key, b.data != nullptr, b.data ? CountRecords<Record>(b, next) : 0);
  // Starts again from the front of the list.
  RecordCursor c = OpenRecordList(b.data, b.size);
  Record r;
  while (next(&c, &r)) report.Record(json(r));
}

// What the uninstaller removes of each registry value and INI entry, the installations
// the language replaces, and its registration (absent in setups of the first format).
void RemovalSettings(Report& report, const ArchiveLanguage& l, const Texts& t) {
  const ArchiveBlock& rules = l.removalRules;
  report.List("removalRules", rules.data != nullptr, rules.data ? 1 : 0);
  if (rules.data) {
    // Registry and INI rules have separate label tables; `ini` picks the one that fits the list.
    auto rule = [&](RemovalRuleList which, uint32_t i, bool ini) {
      uint8_t r = RemovalRule(rules.data, rules.size, which, i);
      return ini ? ValueLabel(IniRemovalNames, r) : ValueLabel(RegistryRemovalNames, r);
    };
    ordered_json registry = ordered_json::array(), ini = ordered_json::array();
    // Rule i belongs to record i of the registry list, so as many rules are shown as there are
    // records, and the same holds for the INI list below.
    for (uint32_t i = 0; i < CountRecords<RegistryEntry>(l.registryList, NextRegistryEntry); ++i)
      registry.push_back(rule(RulesRegistry, i, false));
    for (uint32_t i = 0; i < CountRecords<IniEntry>(l.iniList, NextIniEntry); ++i)
      ini.push_back(rule(RulesIni, i, true));
    report.Record({{"folderRegistryValue", rule(RulesFolderRegistry, 0, false)},
                   {"folderIniEntry", rule(RulesFolderIni, 0, true)},
                   {"registryEntries", registry},
                   {"iniEntries", ini}});
  }
  const uint8_t* names = static_cast<const uint8_t*>(l.replaces.data);
  // Stays null together with `names`, so no offset is added to a null pointer.
  const uint8_t* namesEnd = names ? names + l.replaces.size : nullptr;
  report.List("replaces", names != nullptr, StringListSize(names, namesEnd));
  for (uint32_t i = 0; i < StringListSize(names, namesEnd); ++i)
    report.Record({{"uninstallName", t.OrNull(ListText(names, namesEnd, i))}});
  const uint8_t* reg = static_cast<const uint8_t*>(l.registration.data);
  // A block shorter than its fixed part counts as absent; the reads of the size, the flags and the
  // texts below would pass its end.
  bool registration = reg && l.registration.size >= RegistrationFixedSize;
  report.List("registration", registration, registration ? 1 : 0);
  if (!registration) return;
  const uint8_t* texts = reg + RegistrationFixedSize;
  const uint8_t* end = reg + l.registration.size;
  // The fixed part begins with a 4-byte size and a flags byte at offset 4; the texts follow after
  // RegistrationFixedSize bytes, each bounded by `end`.
  report.Record({{"estimatedSizeKb", ReadU32(reg)},
                 {"noModify", bool(reg[4] & RegistrationNoModify)},
                 {"noRepair", bool(reg[4] & RegistrationNoRepair)},
                 {"displayVersion", t.OrNull(ListText(texts, end, RegistrationVersion))},
                 {"publisher", t.OrNull(ListText(texts, end, RegistrationPublisher))},
                 {"urlInfoAbout", t.OrNull(ListText(texts, end, RegistrationAddress))},
                 {"displayIcon", t.OrNull(ListText(texts, end, RegistrationIcon))}});
}

void Language(Report& report, SetupFile& f, int i, bool verify, bool* allSound, ProgressFigures* at,
              const OnProgress& progress) {
  const ArchiveLanguage& l = f.archive().languages[i];
  const Texts t{f.CodePage(i)};
  FileListView files = FileListOf(l.fileList.data);
  report.LanguageHead(LanguageHeadJson(l, i, t), files.count);
  const FileEntry* e = files.first;
  // Carried through the whole file list: an entry's place in the stream depends on the ones before
  // it, so entries must be visited in order and none that shares the stream skipped.
  StreamCursor cursor{};
  for (uint32_t n = 0; n < files.count; ++n, e = NextEntry(e)) {
    ordered_json ej = EntryJson(e, t);
    ej["index"] = n;
    if (const uint8_t* digest = f.Digest(e)) {
      char hex[2 * Sha256Size + 1];
      // Two digits per byte. Each call also writes a zero, which the next call overwrites; the
      // last one lands in the extra byte of the buffer.
      for (uint32_t k = 0; k < Sha256Size; ++k) std::snprintf(hex + 2 * k, 3, "%02x", digest[k]);
      ej["sha256"] = hex;
    }
    // LZMA: where the contents begin in the stream (a solid block's files share it).
    if (f.archive().codec.codec == CodecLzma2 && SharesStream(e))
      ej["streamAt"] = AdvanceStreamCursor(&cursor, e);
    if (verify) {
      std::string error;
      // These kinds carry no contents in the setup, so there is nothing to decode, and RunInspect
      // leaves them out of the totals too.
      if (e->entryKind == KindFolder || e->entryKind == KindSourceFile) {
        ej["verify"] = "no data";
      } else {
        // Stays empty when nobody asked for progress; ReadEntry then just decodes and checks.
        ContentWrite counted;
        if (progress) {
          at->name = t(GetEntryString(e, StringTargetName));
          // Keeps none of the contents: it adds up the unpacked bytes, which count towards the
          // total of the entries' file sizes.
          counted = [&](const uint8_t*, size_t n, std::string*) {
            at->bytes_done += n;
            progress(*at);
            return true;
          };
        }
        if (f.ReadEntry(e, counted, &error)) {
          ej["verify"] = "ok";
        } else {
          ej["verify"] = "failed: " + error;
          *allSound = false;
        }
        // Counts a failed file as well, so the figures reach the total.
        ++at->files_done;
      }
    }
    report.File(ej);
  }
  // The lists follow the files in a fixed order, which is the order of the keys in the JSON.
  // RemovalSettings adds the last three before the language is closed.
  Records<IniEntry>(report, "iniEntries", l.iniList, NextIniEntry,
                    [&t](const IniEntry& e) { return IniJson(e, t); });
  Records<RegistryEntry>(report, "registryEntries", l.registryList, NextRegistryEntry,
                         [&t](const RegistryEntry& e) { return RegistryJson(e, t); });
  Records<FileEditEntry>(report, "fileEdits", l.fileEditList, NextFileEditEntry,
                         [&t](const FileEditEntry& e) { return FileEditJson(e, t); });
  RemovalSettings(report, l, t);
  report.LanguageEnd();
}

}  // namespace

int RunInspect(const std::filesystem::path& setup, bool json, bool verify, const Print& print,
               std::string* error, const OnProgress& progress) {
  SetupFile f;
  // Status 2 is kept for a file that cannot be opened; nothing has been printed by then.
  if (!f.Open(setup, error)) return 2;
  bool sound = true;
  // Both are built, but their constructors print nothing; only the chosen one is called.
  JsonReport asJson(print);
  TextReport asText(print);
  Report& report = json ? static_cast<Report&>(asJson) : asText;
  // The signature is checked while this piece is made, so `sound` may already be false before the
  // first file is read.
  report.Head({{"file", f.path().string()},
               {"stubSize", f.stubSize()},
               {"verdict", Verdict(f)},
               {"signature", SignatureJson(f, verify, &sound)},
               {"identity", IdentityJson(f)}});
  for (const auto& c : f.chunks()) report.Chunk(ChunkJson(f, c, verify));
  report.Middle(MiddleJson(f));
  ProgressFigures at;
  // A first pass adds up files and bytes, so that progress has its totals before the first file is
  // decoded. It must leave out the same kinds as Language does.
  if (f.status() == ArchiveOk && verify && progress)
    for (int i = 0; i < f.archive().languageCount; ++i) {
      FileListView files = LanguageFiles(&f.archive(), i);
      const FileEntry* e = files.first;
      for (uint32_t n = 0; n < files.count; ++n, e = NextEntry(e))
        if (e->entryKind != KindFolder && e->entryKind != KindSourceFile) {
          at.bytes_total += e->fileSize;
          ++at.files_total;
        }
    }
  if (f.status() == ArchiveOk)  // lists of a refused archive may not be walked
    for (int i = 0; i < f.archive().languageCount; ++i)
      Language(report, f, i, verify, &sound, &at, progress);
  // Whatever failed (the archive, its completeness, a file, the signature), the last
  // line says so.
  sound = sound && f.status() == ArchiveOk && f.archive().complete;
  report.End(verify, sound);
  // Without --verify too, a refused or incomplete archive gives 1.
  return sound ? 0 : 1;
}

int RunInspect(const std::filesystem::path& setup, bool json, bool verify, std::string* out) {
  out->clear();
  std::string error;
  int code = RunInspect(
      setup, json, verify, [out](std::string_view s) { out->append(s); }, &error);
  // Replaces whatever was collected with the error line; for status 1 the report is kept, as it
  // tells what failed.
  if (code == 2) *out = "error: " + error + "\n";
  return code;
}

void AddInspectCommands(CLI::App& app) {
  auto* inspect = app.add_subcommand("inspect", "List what a built setup program carries");
  // Static because CLI11 stores into these while parsing, after this function has returned. It
  // also lets the callbacks go without captures. Both commands share `setupPath` and `quiet`.
  static std::string setupPath, outDir;
  static bool json = false, verify = false, quiet = false, sizes = false;
  static std::string language;
  inspect->add_option("setup", setupPath, "the setup program (SETUP.exe)")->required();
  inspect->add_flag("--json", json, "print JSON");
  inspect->add_flag("--verify", verify,
                    "decode every file (across data volumes) and check its checksum, and check "
                    "the code signature against the file");
  inspect
      ->add_flag("--sizes", sizes,
                 "show where the setup's bytes go: the program image, each kind of chunk, "
                 "each language, the data by file, the volumes")
      ->excludes("--verify");
  inspect->add_flag("-q,--quiet", quiet, "show no progress while --verify checks the files");
  inspect->callback([] {
    std::string error;
    // Progress is shown only for a text report that verifies; otherwise the line is created
    // silent.
    ProgressLine line("checking", quiet || json || !verify);
    auto print = [&line](std::string_view s) {
      // The progress line is wiped before each piece of the report, and the flush below puts the
      // piece out before the line is drawn again.
      line.Clear();
      std::fwrite(s.data(), 1, s.size(), stdout);
      std::fflush(stdout);
    };
    int code = sizes ? RunInspectSizes(setupPath, json, print, &error)
                     : RunInspect(setupPath, json, verify, print, &error, line.Callback());
    line.Clear();
    // The size report can also fail with status 1 and a message; for an inspection, status 1 means
    // the report itself tells what is wrong.
    if (code == 2 || (sizes && code == 1 && !error.empty()))
      std::fprintf(stderr, "error: %s\n", error.c_str());
    std::fflush(stdout);
    // Carries the status out of the parse to the caller, which turns it into the program's exit
    // code.
    if (code) throw CLI::RuntimeError(code);
  });
  auto* extract = app.add_subcommand("extract", "Write a language's files into a folder");
  extract->add_option("setup", setupPath, "the setup program (SETUP.exe)")->required();
  extract->add_option("-o,--output", outDir, "output folder")->required();
  extract->add_option(
      "--language", language,
      "the language: its name or its number (default: the archive's default language)");
  extract->add_flag("-q,--quiet", quiet, "show no progress while the files are written");
  extract->callback([] {
    std::string out;
    ProgressLine line("extracting", quiet);
    int code = RunExtract(setupPath, outDir, language, &out, line.Callback());
    line.Clear();
    // One text serves both outcomes: a summary on stdout, or on stderr when the extraction failed.
    std::fputs(out.c_str(), code ? stderr : stdout);
    if (code) throw CLI::RuntimeError(code);
  });
}

}  // namespace sw
