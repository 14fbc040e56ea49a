#include "builder/inspect.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "builder/archive_reader.h"
#include "core/archive/value_names.h"

namespace sw {

// Archive texts are ANSI bytes: shown byte for byte as Latin-1 in UTF-8, so nothing is
// lost and any byte value survives.
std::string ArchiveTextUtf8(const char* text) {
  std::string s;
  if (!text) return s;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x80) {
      s += char(*p);
    } else {
      s += char(0xC0 | (*p >> 6));
      s += char(0x80 | (*p & 0x3F));
    }
  }
  return s;
}

namespace {

using nlohmann::ordered_json;

std::string Utf8(const char* text) { return ArchiveTextUtf8(text); }

ordered_json Text(const char* text) { return text ? ordered_json(Utf8(text)) : ordered_json(nullptr); }

std::string Hex(uint32_t v, int width = 8) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%0*X", width, v);
  return b;
}

ordered_json EntryJson(const FileEntry* e) {
  ordered_json j;
  j["entrySize"] = uint32_t(e->entrySize);
  j["installStatus"] = uint16_t(e->installStatus);
  j["iconIndex"] = uint16_t(e->iconIndex);
  j["baseFolder"] = {{"value", uint8_t(e->baseFolder)}, {"name", ValueLabel(BaseFolderNames, e->baseFolder)}};
  j["launchRole"] = {{"value", uint8_t(e->launchRole)}, {"name", ValueLabel(LaunchRoleNames, e->launchRole)}};
  j["sharedFile"] = uint8_t(e->sharedFile);
  j["entryKind"] = {{"value", uint8_t(e->entryKind)}, {"name", ValueLabel(EntryKindNames, e->entryKind)}};
  j["postAction"] = {{"value", uint8_t(e->postAction)}, {"name", ValueLabel(PostActionNames, e->postAction)}};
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
  if (const VersionBlock* v = EntryVersion(e)) {
    char ver[64];
    std::snprintf(ver, sizeof ver, "%u.%u.%u.%u", v->versionMS >> 16, v->versionMS & 0xFFFF,
                  v->versionLS >> 16, v->versionLS & 0xFFFF);
    j["version"] = {{"versionMS", Hex(v->versionMS)}, {"versionLS", Hex(v->versionLS)},
                    {"text", ver}, {"versionLanguage", Hex(v->versionLanguage, 4)}};
  }
  if (const FileTimesBlock* t = EntryFileTimes(e)) {
    auto ft = [](const EntryTime& x) { return Hex(x.high) + ":" + Hex(x.low); };
    j["fileTimes"] = {{"creation", ft(t->creation)}, {"lastAccess", ft(t->lastAccess)},
                      {"lastWrite", ft(t->lastWrite)}};
  }
  static const char* names[] = {"targetName", "groupName", "groupShortcutName",
                                "groupShortcutArgs", "desktopShortcutName", "desktopShortcutArgs"};
  for (int n = 0; n < EntryStringCount; ++n) j[names[n]] = Utf8(GetEntryString(e, n));
  return j;
}

ordered_json LanguageJson(SetupFile& f, int i, bool verify, bool* allSound) {
  const ArchiveLanguage& l = f.archive().languages[i];
  const Language& r = l.record;
  ordered_json j;
  j["index"] = i;
  j["flags"] = r.flags;
  ordered_json fl = ordered_json::array();
  if (r.flags & FolderEditable) fl.push_back("FolderEditable");
  if (r.flags & StoreFolderInRegistry) fl.push_back("StoreFolderInRegistry");
  if (r.flags & StoreFolderInIni) fl.push_back("StoreFolderInIni");
  j["flagNames"] = fl;
  j["languageName"] = Text(r.languageName);
  j["uninstallName"] = Text(r.uninstallName);
  j["defaultFolder"] = Text(r.defaultFolder);
  j["folderRootKey"] = r.folderRootKey;
  j["folderKeyPath"] = Text(r.folderKeyPath);
  j["folderValueName"] = Text(r.folderValueName);
  j["folderIniFile"] = Text(r.folderIniFile);
  j["folderIniSection"] = Text(r.folderIniSection);
  j["folderIniKey"] = Text(r.folderIniKey);
  ordered_json lists = ordered_json::array();
  for (uint32_t n = 0; n < StringListCount; ++n) {
    ordered_json list;
    list["list"] = n;
    if (!r.stringLists[n]) {
      list["present"] = false;
      lists.push_back(list);
      continue;
    }
    uint32_t stored = ReadU16(r.stringLists[n]);
    uint32_t held = StringListSize(r.stringLists[n], r.end);
    list["present"] = true;
    list["count"] = stored;
    if (held != stored) list["textsInRecord"] = held;
    ordered_json texts = ordered_json::array();
    for (uint32_t t = 0; t < held; ++t) texts.push_back(Utf8(LanguageText(&r, n, uint16_t(t))));
    list["texts"] = texts;
    lists.push_back(list);
  }
  j["stringLists"] = lists;

  FileListView files = FileListOf(l.fileList.data);
  ordered_json entries = ordered_json::array();
  const FileEntry* e = files.first;
  for (uint32_t n = 0; n < files.count; ++n, e = NextEntry(e)) {
    ordered_json ej = EntryJson(e);
    ej["index"] = n;
    if (verify) {
      if (e->entryKind == KindFolder || e->entryKind == KindSourceFile) {
        ej["verify"] = "no data";
      } else {
        std::vector<uint8_t> contents;
        std::string error;
        if (f.EntryContents(e, &contents, &error)) {
          ej["verify"] = e->entryFlags & IsUninstaller ? "decoded (the uninstaller carries no checksum)" : "ok";
        } else {
          ej["verify"] = "failed: " + error;
          *allSound = false;
        }
      }
    }
    entries.push_back(ej);
  }
  j["files"] = entries;

  ordered_json ini = ordered_json::array();
  RecordCursor c = OpenRecordList(l.iniList.data, l.iniList.size);
  IniEntry ie;
  while (NextIniEntry(&c, &ie))
    ini.push_back({{"onlyIfAbsent", bool(ie.flags & OnlyIfAbsent)}, {"flags", ie.flags},
                   {"file", Utf8(ie.file)}, {"section", Utf8(ie.section)},
                   {"key", Utf8(ie.key)}, {"value", Utf8(ie.value)}});
  j["iniEntries"] = l.iniList.data ? ini : ordered_json(nullptr);
  ordered_json reg = ordered_json::array();
  c = OpenRecordList(l.registryList.data, l.registryList.size);
  RegistryEntry re;
  while (NextRegistryEntry(&c, &re)) {
    int slot = RootKeySlot(re.root);
    reg.push_back({{"root", re.root},
                   {"rootKey", slot < 0 ? "none" : ValueLabel(RootKeyNames, uint32_t(slot))},
                   {"onlyIfAbsent", bool(re.flags & OnlyIfAbsent)}, {"flags", re.flags},
                   {"key", Utf8(re.key)}, {"name", Utf8(re.name)}, {"value", Utf8(re.value)}});
  }
  j["registryEntries"] = l.registryList.data ? reg : ordered_json(nullptr);
  ordered_json edits = ordered_json::array();
  c = OpenRecordList(l.fileEditList.data, l.fileEditList.size);
  FileEditEntry fe;
  while (NextFileEditEntry(&c, &fe)) {
    std::string pattern;
    for (uint32_t k = 0; k < fe.patternLength; ++k) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X", fe.pattern[k]);
      pattern += b;
    }
    edits.push_back({{"offset", fe.offset}, {"patternLength", fe.patternLength},
                     {"file", Utf8(fe.file)}, {"text", Utf8(fe.text)}, {"pattern", pattern}});
  }
  j["fileEdits"] = l.fileEditList.data ? edits : ordered_json(nullptr);
  return j;
}

std::string Verdict(const SetupFile& f) {
  if (f.status() != ArchiveOk) return std::string("unreadable: ") + ArchiveStatusText(f.status());
  if (!f.archive().complete) {
    if (!f.archive().hasDataBlock) return "incomplete: the data block header has length 0";
    return "incomplete: the file is " + std::to_string(f.archive().fileSize) +
           " bytes, the data block ends at " +
           std::to_string(uint64_t(f.archive().dataStart) + 4 + f.archive().dataLength);
  }
  return "complete";
}

ordered_json Document(SetupFile& f, bool verify, bool* allSound) {
  const LoadedArchive& a = f.archive();
  ordered_json j;
  j["file"] = f.path().string();
  j["stubSize"] = f.stubSize();
  j["verdict"] = Verdict(f);
  ordered_json chunks = ordered_json::array();
  for (const auto& c : f.chunks()) {
    ordered_json cj;
    cj["offset"] = c.position;
    cj["id"] = Hex(c.header.id, 4);
    const char* name = ChunkName(c.header.id);
    cj["name"] = name ? name : "(skipped)";
    cj["flags"] = Hex(c.header.flags, 4);
    cj["length"] = c.header.length;
    uint64_t payload = uint64_t(c.position) + ChunkHeaderSize;
    if ((c.header.flags & ChunkPacked) && c.header.length >= 4 && name &&
        c.header.id != ChunkSetupFlags && c.header.id != ChunkSinglePageSelection &&
        c.header.id != ChunkDataBlock && payload + 4 <= f.bytes().size())
      cj["unpackedSize"] = ReadU32(f.bytes().data() + payload);
    chunks.push_back(cj);
  }
  j["chunks"] = chunks;
  j["setupFlags"] = Hex(a.setupFlags);
  j["startPage"] = a.startPage;
  j["defaultLanguage"] = a.defaultLanguage;
  j["singlePageSelection"] = a.singlePageSelection;
  auto block = [](const ArchiveBlock& b) { return b.data ? ordered_json(b.size) : ordered_json(nullptr); };
  j["blocks"] = {{"dialogTable", block(a.dialogTable)},       {"panelBitmap", block(a.panelBitmap)},
                 {"backgroundBitmap", block(a.backgroundBitmap)}, {"backgroundTitle", block(a.backgroundTitle)},
                 {"titleStyle", block(a.titleStyle)},         {"uninstallerImage", block(a.uninstallerImage)}};
  if (a.dialogTable.data) {
    ordered_json templates = ordered_json::array();
    for (uint32_t i = 0; i < a.dialogTable.size / 4 && i < 32; ++i) {
      uint32_t off, len;
      if (!DialogTemplateSpan(a.dialogTable.data, a.dialogTable.size, i, &off, &len)) break;
      templates.push_back({{"index", i}, {"offset", off}});
      // The table ends where the first template begins.
      uint32_t first = ReadU32(a.dialogTable.data);
      if (4 * (i + 1) >= first) break;
    }
    j["dialogTemplates"] = templates;
  }
  if (a.backgroundTitle.data) {
    std::string t(static_cast<const char*>(a.backgroundTitle.data),
                  strnlen(static_cast<const char*>(a.backgroundTitle.data), a.backgroundTitle.size));
    j["backgroundTitleText"] = Utf8(t.c_str());
  }
  ordered_json data;
  data["present"] = a.hasDataBlock;
  if (a.hasDataBlock) {
    data["dataStart"] = a.dataStart;
    data["length"] = a.dataLength;
    ordered_json volumes = ordered_json::array();
    for (int n = 1; n < 1000; ++n) {
      std::filesystem::path p = f.VolumePath(n);
      std::error_code ec;
      if (!std::filesystem::exists(p, ec)) break;
      volumes.push_back({{"volume", n}, {"path", p.string()}, {"size", std::filesystem::file_size(p, ec)}});
    }
    data["volumes"] = volumes;
  }
  j["data"] = data;
  j["languageCount"] = a.languageCount;
  ordered_json langs = ordered_json::array();
  if (f.status() == ArchiveOk)  // lists of a refused archive may not be walked
    for (int i = 0; i < a.languageCount; ++i) langs.push_back(LanguageJson(f, i, verify, allSound));
  j["languages"] = langs;
  return j;
}

std::string Show(const ordered_json& v) {
  if (v.is_null()) return "(absent)";
  if (!v.is_string()) return v.dump();
  std::string s = "\"";
  for (char c : v.get<std::string>()) {
    if (c == '\n') s += "\\n";
    else if (c == '\r') s += "\\r";
    else if (c == '\t') s += "\\t";
    else if (c == '"') s += "\\\"";
    else if (static_cast<unsigned char>(c) < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      s += b;
    } else s += c;
  }
  return s + "\"";
}

void Fields(std::string* out, const ordered_json& j, const std::string& indent) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.value().is_object()) {
      *out += indent + it.key() + ":";
      for (auto in = it.value().begin(); in != it.value().end(); ++in)
        *out += " " + in.key() + "=" + Show(in.value());
      *out += "\n";
    } else {
      *out += indent + it.key() + ": " + Show(it.value()) + "\n";
    }
  }
}

std::string TextReport(const ordered_json& j) {
  std::string o;
  o += "file: " + j["file"].get<std::string>() + "\n";
  o += "stub size: " + j["stubSize"].dump() + "\n";
  o += "verdict: " + j["verdict"].get<std::string>() + "\n";
  o += "chunks:\n";
  for (const auto& c : j["chunks"]) {
    o += "  at " + c["offset"].dump() + ": " + c["id"].get<std::string>() + " " +
         c["name"].get<std::string>() + " flags " + c["flags"].get<std::string>() + " length " +
         c["length"].dump();
    if (c.contains("unpackedSize")) o += " (packed, " + c["unpackedSize"].dump() + " bytes unpacked)";
    o += "\n";
  }
  o += "setup flags: " + j["setupFlags"].get<std::string>() + "\n";
  o += "start page: " + j["startPage"].dump() + ", default language: " + j["defaultLanguage"].dump() + "\n";
  o += "blocks:";
  for (auto it = j["blocks"].begin(); it != j["blocks"].end(); ++it)
    o += " " + it.key() + "=" + (it.value().is_null() ? "absent" : it.value().dump() + " bytes");
  o += "\n";
  if (j.contains("dialogTemplates")) {
    o += "dialog templates:";
    for (const auto& t : j["dialogTemplates"]) o += " " + t["index"].dump() + "@" + t["offset"].dump();
    o += "\n";
  }
  if (j.contains("backgroundTitleText")) o += "background title: " + Show(j["backgroundTitleText"]) + "\n";
  const auto& d = j["data"];
  if (d["present"].get<bool>()) {
    o += "data: L0 " + d["length"].dump() + " bytes at " + d["dataStart"].dump() + "\n";
    for (const auto& v : d["volumes"])
      o += "  volume " + v["volume"].dump() + ": " + v["path"].get<std::string>() + " (" + v["size"].dump() + " bytes)\n";
  } else {
    o += "data: none\n";
  }
  o += "languages: " + j["languageCount"].dump() + "\n";
  for (const auto& l : j["languages"]) {
    o += "language " + l["index"].dump() + ":\n";
    for (const char* k : {"languageName", "uninstallName", "defaultFolder", "flags", "flagNames",
                          "folderRootKey", "folderKeyPath", "folderValueName", "folderIniFile",
                          "folderIniSection", "folderIniKey"})
      o += std::string("  ") + k + ": " + Show(l[k]) + "\n";
    o += "  texts:\n";
    for (const auto& list : l["stringLists"]) {
      if (!list["present"].get<bool>()) {
        o += "    list " + list["list"].dump() + ": absent\n";
        continue;
      }
      if (list.contains("textsInRecord"))
        o += "    list " + list["list"].dump() + ": count " + list["count"].dump() + ", only " +
             list["textsInRecord"].dump() + " texts in the record\n";
      int t = 0;
      for (const auto& text : list["texts"])
        o += "    (" + list["list"].dump() + ", " + std::to_string(t++) + ") " + Show(text) + "\n";
    }
    o += "  files: " + std::to_string(l["files"].size()) + "\n";
    for (const auto& e : l["files"]) {
      o += "    [" + e["index"].dump() + "] " + Show(e["targetName"]) + "\n";
      ordered_json rest = e;
      rest.erase("index");
      rest.erase("targetName");
      Fields(&o, rest, "        ");
    }
    for (const char* k : {"iniEntries", "registryEntries", "fileEdits"}) {
      if (l[k].is_null()) {
        o += std::string("  ") + k + ": absent\n";
        continue;
      }
      o += std::string("  ") + k + ": " + std::to_string(l[k].size()) + "\n";
      for (const auto& r : l[k]) {
        o += "    -";
        for (auto it = r.begin(); it != r.end(); ++it) o += " " + it.key() + "=" + Show(it.value());
        o += "\n";
      }
    }
  }
  return o;
}

}  // namespace

int RunInspect(const std::filesystem::path& setup, bool json, bool verify, std::string* out) {
  SetupFile f;
  std::string error;
  if (!f.Open(setup, &error)) {
    *out = "error: " + error + "\n";
    return 2;
  }
  bool sound = true;
  ordered_json doc = Document(f, verify, &sound);
  if (verify) doc["verified"] = sound && f.status() == ArchiveOk;
  if (json) {
    *out = doc.dump(2) + "\n";
  } else {
    *out = TextReport(doc);
    if (verify) *out += sound && f.status() == ArchiveOk ? "verify: every file is sound\n" : "verify: FAILED\n";
  }
  bool ok = f.status() == ArchiveOk && f.archive().complete && sound;
  return ok ? 0 : 1;
}

void AddInspectCommands(CLI::App& app) {
  auto* inspect = app.add_subcommand("inspect", "List what a built setup program carries");
  static std::string setupPath, outDir;
  static bool json = false, verify = false;
  static std::string language;
  inspect->add_option("setup", setupPath, "the setup program (SETUP.exe)")->required();
  inspect->add_flag("--json", json, "print JSON");
  inspect->add_flag("--verify", verify, "decode every file (across data volumes) and check its checksum");
  inspect->callback([] {
    std::string out;
    int code = RunInspect(setupPath, json, verify, &out);
    std::fputs(out.c_str(), code == 2 ? stderr : stdout);
    if (code) throw CLI::RuntimeError(code);
  });
  auto* extract = app.add_subcommand("extract", "Write a language's files into a folder");
  extract->add_option("setup", setupPath, "the setup program (SETUP.exe)")->required();
  extract->add_option("-o,--output", outDir, "output folder")->required();
  extract->add_option("--language", language,
                       "the language: its name or its number (default: the archive's default language)");
  extract->callback([] {
    std::string out;
    int code = RunExtract(setupPath, outDir, language, &out);
    std::fputs(out.c_str(), code ? stderr : stdout);
    if (code) throw CLI::RuntimeError(code);
  });
}

}  // namespace sw
