#include "builder/build.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "builder/bytes.h"
#include "builder/case_key.h"
#include "builder/catalogue.h"
#include "builder/codepage.h"
#include "builder/contents.h"
#include "builder/encoder/pack.h"
#include "builder/identity.h"
#include "builder/outputs.h"
#include "builder/patch.h"
#include "builder/pe_image.h"
#include "builder/pe_version.h"
#include "builder/platform.h"
#include "builder/signing.h"
#include "builder/templates.h"
#include "core/archive/archive.h"
#include "core/archive/macros.h"
#include "core/archive/pe_layout.h"
#include "core/archive/records.h"
#include "core/archive/stub_layout.h"
#include "core/archive/texts.h"
#include "core/codec/checksum.h"
#include "core/codec/sha256.h"
#include "core/text/ascii_case.h"
#include "core/uninstall/log_format.h"

namespace sw {
namespace {

constexpr size_t kPathMax = PathBufferSize - 1;  // without the NUL
constexpr size_t kTextMax = TextBufferSize - 1;
// The uninstaller is stored with room behind it for the uninstall log's first header,
// which the setup program writes over.
constexpr uint32_t kUninstallerSpare = UlogHeaderSize;
// What a signature may add to the program file: the padding, the certificate table with
// the signer's chain, and a time stamp with the time stamp server's.
constexpr uint64_t kSignatureRoom = 32768;

// A file of the kit.
Bytes ReadAll(const fs::path& path, const std::string& what) {
  std::string why;
  auto bytes = ReadWholeFile(path, &why);
  if (!bytes) throw std::runtime_error(what + ": " + why);
  return std::move(*bytes);
}

// Checks a bitmap file the way the setup program will draw it.
void CheckBitmap(const Bytes& b, const SourceLoc& at, const fs::path& path) {
  auto fail = [&](const std::string& why) {
    throw ProjectError(at, path.filename().string() + ": " + why);
  };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') fail("not a bitmap (.bmp) file");
  uint32_t hsize = ReadU32(b, 14);
  if (hsize < 40 || hsize > b.size() - 14) fail("the bitmap header is damaged");
  int32_t w = int32_t(ReadU32(b, 18)), h = int32_t(ReadU32(b, 22));
  uint16_t bpp = ReadU16(b, 28);
  uint32_t comp = ReadU32(b, 30), used = ReadU32(b, 46);
  if (w <= 0 || h <= 0)
    fail(
        "the picture must have a positive width and height (a bottom-up bitmap); save it "
        "again as an ordinary .bmp");
  if (comp != 0) fail("the picture is compressed; save it as an uncompressed .bmp");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    fail("the picture has " + std::to_string(bpp) + " bits per pixel; use 1, 4, 8, 16, 24 or 32");
  uint64_t colours = used ? used : (bpp <= 8 ? (1u << bpp) : 0);
  if (bpp <= 8 && colours > (1u << bpp)) fail("the colour table is larger than the picture needs");
  uint64_t stride = ((uint64_t(w) * bpp + 31) / 32) * 4;
  uint64_t need = 14 + uint64_t(hsize) + colours * 4 + stride * uint64_t(h);
  if (need > b.size()) fail("the bitmap file is cut short");
}

struct Ansi {
  const LanguageDef* lang;
  std::string operator()(const std::string& utf8, const SourceLoc& at, const std::string& what,
                         size_t max = kPathMax) const {
    Converted c = ToCodePage(utf8, lang->code_page);
    if (!c.error.empty())
      throw ProjectError(at, what + " in language '" + lang->name + "': " + c.error +
                                 "; change the text or the language's code_page");
    if (c.text.size() > max)
      throw ProjectError(at, what + " in language '" + lang->name + "' is " +
                                 std::to_string(c.text.size()) + " bytes long; the setup program " +
                                 "takes at most " + std::to_string(max));
    return c.text;
  }
};

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
    s.replace(p, from.size(), to);
  return s;
}

std::string Crlf(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out.push_back('\r');
    out.push_back(s[i]);
  }
  return out;
}

// The product name stands in most texts of a catalogue and in the defaults of the
// uninstall name and the folder: a character of it that the language's code page lacks
// is the name's fault, not that of the first text that shows it.
void CheckProductName(const Project& p, const LanguageDef& l) {
  Converted name = ToCodePage(p.name, l.code_page);
  if (name.error.empty()) return;
  bool used = l.uninstall_name.find(p.name) != std::string::npos ||
              l.folder.find(p.name) != std::string::npos;
  for (const TextSlot& slot : TextSlots()) {
    auto own = l.texts.find({slot.list, slot.index});
    const std::string& text =
        own != l.texts.end() ? own->second.text : l.catalogue->lists[slot.list][slot.index];
    if (text.find("{name}") != std::string::npos) used = true;
  }
  if (used)
    throw ProjectError(p.name_at, "the product name, shown in the texts of language '" + l.name +
                                      "': " + name.error +
                                      "; change the name or the language's code_page");
}

// The information file's text in the language's code page; a character the code page
// lacks is named with its line in the file.
std::string InformationInCodePage(const LanguageDef& l, const std::string& text, const Ansi& ansi) {
  Converted c = ToCodePage(text, l.code_page);
  if (c.error.empty() || l.information_file.empty())
    return ansi(text, l.information->at, "the information text", 32000);
  size_t line_start = 0;
  uint32_t line = 1;
  for (size_t end; (end = text.find('\n', line_start)) != std::string::npos; ++line) {
    if (!ToCodePage(text.substr(line_start, end - line_start), l.code_page).error.empty()) break;
    line_start = end + 1;
  }
  throw ProjectError(l.information->at, "the information file " + l.information_file + ", line " +
                                            std::to_string(line) + ", in language '" + l.name +
                                            "': " + c.error +
                                            "; change the file or the language's code_page");
}

// `text` with the product name put in for "{name}", in the project's own texts as in the
// catalogue's. Where the setup formats the text, a "%" of the name is written "%%", so
// that the name shows as it stands and the format reads no argument it is not given.
std::string WithName(const std::string& text, const TextSlot* slot, const std::string& name) {
  if (text.find("{name}") == std::string::npos) return text;
  bool formatted =
      slot && (slot->use == TextFormatString || slot->use == TextFormatNumber ||
               (slot->use == TextErrorMessage && text.find("%s") != std::string::npos));
  return ReplaceAll(text, "{name}", formatted ? ReplaceAll(name, "%", "%%") : name);
}

// The texts of one language: its catalogue, the overrides, the product name put in.
Catalogue LanguageTexts(const Project& p, const LanguageDef& l, const Ansi& ansi) {
  CheckProductName(p, l);
  Catalogue c = *l.catalogue;
  bool info_override = false;
  for (const auto& [key, text] : l.texts) {
    const TextSlot* slot = FindTextSlot(key.first, key.second);
    std::string err = CheckTextUse(*slot, text.text);
    if (!err.empty())
      throw ProjectError(text.at, "text \"" + std::to_string(key.first) + "." +
                                      std::to_string(key.second) + "\": " + err);
    c.lists[key.first][key.second] = text.text;
    if (key.first == ListInformation && key.second >= 1)
      info_override = true;  // not just the title
  }
  for (int list = 0; list < kTextLists; ++list)
    for (size_t i = 0; i < c.lists[list].size(); ++i)
      c.lists[list][i] = WithName(c.lists[list][i], FindTextSlot(list, int(i)), p.name);
  if (l.information) {
    c[TextInformationText] = Crlf(l.information->text);
  } else if (!info_override) {
    c[TextInformationLine1].clear();  // no information: the setup skips its page
  }
  for (int list = 0; list < kTextLists; ++list) {
    for (size_t i = 0; i < c.lists[list].size(); ++i) {
      SourceLoc at = l.at;
      auto it = l.texts.find({list, int(i)});
      if (it != l.texts.end()) at = it->second.at;
      bool information = list == TextInformationText.list && i == TextInformationText.index;
      if (it == l.texts.end() && information && l.information) {
        c.lists[list][i] = InformationInCodePage(l, c.lists[list][i], ansi);
        continue;
      }
      // The information page's text goes into an edit control, not a format buffer.
      c.lists[list][i] = ansi(c.lists[list][i], at,
                              "text \"" + std::to_string(list) + "." + std::to_string(i) + "\"",
                              information ? 32000 : kTextMax);
    }
  }
  return c;
}

Bytes LanguageBlockBytes(const LanguageDef& l, const Catalogue& texts, const Ansi& ansi) {
  ByteWriter w;
  w.Zeros(LanguageBlockSize);
  uint16_t flags = 0;
  if (l.folder_editable) flags |= FolderEditable;
  auto text = [&](size_t field, const std::string& s) {
    w.PatchU32(field, uint32_t(w.Size()));
    w.Text(s);
  };
  if (!l.uninstall_name.empty())
    text(offsetof(LanguageBlock, uninstallName), ansi(l.uninstall_name, l.at, "the uninstall name",
                                                      kPathMax - UlogUninstallKeyPrefixLength));
  text(offsetof(LanguageBlock, languageName), ansi(l.name, l.name_at, "the language name"));
  text(offsetof(LanguageBlock, defaultFolder), ansi(l.folder, l.at, "the default folder"));
  if (l.folder_registry) {
    const FolderRegistry& r = *l.folder_registry;
    w.PatchU32(offsetof(LanguageBlock, folderRootKey), r.root);
    text(offsetof(LanguageBlock, folderKeyPath), ansi(r.key, r.at, "the folder's registry key"));
    text(offsetof(LanguageBlock, folderValueName),
         ansi(r.value, r.at, "the folder's registry value name"));
    if (r.store) flags |= StoreFolderInRegistry;
  }
  if (l.folder_ini) {
    const FolderIni& i = *l.folder_ini;
    text(offsetof(LanguageBlock, folderIniFile), ansi(i.file, i.at, "the folder's INI file"));
    text(offsetof(LanguageBlock, folderIniSection),
         ansi(i.section, i.at, "the folder's INI section"));
    text(offsetof(LanguageBlock, folderIniKey), ansi(i.key, i.at, "the folder's INI key"));
    if (i.store) flags |= StoreFolderInIni;
  }
  w.PatchU16(offsetof(LanguageBlock, flags), flags);
  for (int list = 0; list < kTextLists; ++list) {
    if (texts.lists[list].empty()) continue;  // lists 8 and 10: nothing the program reads
    w.PatchU32(offsetof(LanguageBlock, stringLists) + 4 * size_t(list), uint32_t(w.Size()));
    w.U16(uint16_t(texts.lists[list].size()));
    for (const auto& t : texts.lists[list]) w.Text(t);
  }
  return w.Take();
}

Bytes EntryBytes(const FileEntry& fixed, const Content* c, uint8_t flags,
                 const std::vector<std::string>& strings) {
  ByteWriter w;
  FileEntry e = fixed;
  e.entryFlags = flags;
  w.Zeros(sizeof e);
  std::memcpy(w.Data().data(), &e, sizeof e);
  if (flags & (CheckVersion | CheckLanguage)) {
    VersionBlock v{};
    v.versionMS = c->version.file_ms;
    v.versionLS = c->version.file_ls;
    v.unused[0] = c->version.product_ms;  // not read by the setup program
    v.unused[1] = c->version.product_ls;
    v.versionLanguage = c->version.language;
    w.Raw(std::span(reinterpret_cast<const uint8_t*>(&v), sizeof v));
  }
  if (flags & HasFileTimes)
    for (uint32_t t : c->times) w.U32(t);
  for (const auto& s : strings) w.Text(s);
  w.PatchU32(offsetof(FileEntry, entrySize), uint32_t(w.Size()));
  return w.Take();
}

struct Chunk {
  uint16_t id;
  Bytes payload;
  bool may_pack;
};

// Header and payload; packed when that saves bytes.
void WriteChunk(Bytes& out, const Chunk& c, int level, std::vector<std::string>* names) {
  Bytes body = c.payload;
  uint16_t flags = 0;
  if (c.may_pack && level > 0 && !body.empty()) {
    Bytes packed = PackStream(body, level);
    if (packed.size() + 4 < body.size()) {
      ByteWriter w;
      w.U32(uint32_t(body.size()));
      w.Raw(packed);
      body = w.Take();
      flags = ChunkPacked;
    }
  }
  ByteWriter h;
  h.U16(c.id);
  h.U16(flags);
  h.U32(uint32_t(body.size()));
  out.insert(out.end(), h.Data().begin(), h.Data().end());
  out.insert(out.end(), body.begin(), body.end());
  if (names) names->push_back(std::string(ChunkName(c.id)) + (flags ? " (packed)" : ""));
}

size_t FindMarker(const Bytes& exe) {
  size_t found = std::string::npos;
  const size_t n = StubMarkerSize;
  for (size_t i = 0; i + n + StubWebAddressOffset + StubWebAddressSize <= exe.size() + n; ++i) {
    if (std::memcmp(exe.data() + i, SW_STUB_MARKER, n) != 0) continue;
    if (found != std::string::npos)
      throw std::runtime_error("the kit's setup.exe holds its marker twice");
    found = i;
  }
  if (found == std::string::npos || found + StubFieldsSize > exe.size())
    throw std::runtime_error("the kit's setup.exe holds no stub marker: is it the setup program?");
  return found;
}

fs::path VolumePath(const fs::path& setup, int n) {
  char ext[16];
  std::snprintf(ext, sizeof ext, ".D%02d", n);
  fs::path v = setup;
  v.replace_extension(ext);
  return v;
}

// A name the build writes (the output, a volume) where something other than a file
// stands: a pipe, a device, a folder is never replaced.
void RefuseNoFile(const Project& p, const fs::path& name) {
  std::string odd = NoFileAt(name);
  if (!odd.empty())
    throw ProjectError(p.output_at, name.string() + " is " + odd +
                                        ", not a file: a build replaces only a file it wrote "
                                        "before; choose another output");
}

// Before anything is packed: the output can be written where the project names it (its
// folders are made when the outputs are written).
void CheckOutputPlace(const Project& p) {
  const fs::path& out = p.output;
  std::error_code ec;
  if (fs::is_directory(out, ec))
    throw ProjectError(p.output_at, "the output " + out.string() +
                                        " is a folder; name the setup program to write, such as " +
                                        (out / "setup.exe").string());
  RefuseNoFile(p, out);
  fs::path dir = out.parent_path();
  while (!dir.empty() && !fs::exists(dir, ec) && dir != dir.parent_path()) dir = dir.parent_path();
  if (dir.empty()) return;
  if (!fs::is_directory(dir, ec))
    throw ProjectError(p.output_at, "the output's folder cannot be made: " + dir.string() +
                                        " is a file, not a folder");
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    throw ProjectError(p.output_at, "cannot write into the folder " + dir.string() + " (" +
                                        std::strerror(errno) + "); choose another output");
}

// ---- The kit: the program image and the uninstaller ---------------------------------

// The kit's setup program with the product's version resource and icon, when the
// project gives them; as it is otherwise. Only the resource section, the last one,
// changes: the stub fields keep their place.
Bytes WithIdentity(const Project& p, Bytes stub) {
  Identity id;
  id.has_version_resource = !p.version.empty() || !p.publisher.empty() || !p.description.empty();
  if (!p.icon.empty()) {
    id.icon = ReadProjectFile(p.icon, p.icon_at);
    std::string err = CheckIconFile(id.icon);
    if (!err.empty()) throw ProjectError(p.icon_at, p.icon.filename().string() + ": " + err);
  }
  if (!id.has_version_resource && id.icon.empty()) return stub;
  id.product = p.name;
  if (!p.version.empty()) id.version = *ParseVersion(p.version);
  id.version_text = p.version;
  id.publisher = p.publisher;
  id.description = p.description;
  id.file_name = p.output.filename().string();
  return ApplyIdentity(stub, id);
}

// The image checksum over the whole program file (its head, then the data it holds),
// as the system computes it for files it checks.
void StampChecksum(Bytes* head, const DataSpool& data, uint64_t in_program) {
  std::string error;
  auto h = ReadPeHeaders(*head, &error);
  if (!h) return;  // an image without PE headers has no checksum to keep
  uint64_t field = h->pe + PeChecksumField;
  PeChecksum checksum(field);
  checksum.Add(*head);
  data.Read(0, in_program, [&](std::span<const uint8_t> bytes) { checksum.Add(bytes); });
  uint32_t sum = checksum.Value();
  for (int i = 0; i < 4; ++i) (*head)[field + i] = uint8_t(sum >> (8 * i));
}

// The uninstaller with the product's icon, when the project gives one: the installed
// uninstaller, and with it the installation's entry in the list of installed programs
// (its DisplayIcon), show the product. An uninstaller without resources to take it (one
// a project brings) stays as it is.
Bytes UninstallerWithIcon(const Project& p, Bytes image) {
  if (p.icon.empty() || image.empty()) return image;
  std::string error;
  auto resources = ReadResources(image, &error);
  if (!resources) return image;
  ReplaceIconGroup(&*resources, ReadProjectFile(p.icon, p.icon_at));
  auto replaced = ReplaceResources(image, *resources, &error);
  if (!replaced)
    throw ProjectError(p.icon_at, "the uninstaller cannot take the product's icon: " + error);
  return *replaced;
}

struct Kit {
  Bytes stub;         // the setup program as built
  size_t marker = 0;  // where its stub fields begin
  Bytes uninstaller;  // empty: the setup carries none
};

Kit LoadKit(const Project& p, const fs::path& dir) {
  Kit kit;
  fs::path stub_path = dir / "setup.exe";
  std::error_code ec;
  if (!fs::is_regular_file(stub_path, ec))
    throw std::runtime_error("the kit's setup program " + stub_path.string() +
                             " is missing: setwright looks for setup.exe beside itself "
                             "(or, installed, in ../share/setwright), or where --kit says");
  kit.stub = ReadAll(stub_path, "the kit's setup program");
  kit.marker = FindMarker(kit.stub);
  uint32_t stored = ReadU32(kit.stub, kit.marker + StubSizeOffset);
  if (stored != kit.stub.size())
    throw std::runtime_error("the kit's setup program " + stub_path.string() + " is " +
                             std::to_string(kit.stub.size()) + " bytes long but says " +
                             std::to_string(stored) +
                             ": it is not the program as built (a built setup?)");
  if (p.with_uninstaller) {
    fs::path up = p.uninstaller ? *p.uninstaller : dir / "uninstall.exe";
    if (!fs::is_regular_file(up, ec)) {
      if (p.uninstaller)
        throw ProjectError(p.uninstaller_at, "the uninstaller " + up.string() + " is missing");
      throw ProjectError(p.at, "the kit's uninstaller " + up.string() +
                                   " is missing; give [setup] uninstaller = \"path\", or false");
    }
    kit.uninstaller =
        p.uninstaller ? ReadProjectFile(up, p.uninstaller_at) : ReadAll(up, "the uninstaller");
    if (kit.uninstaller.size() > 0xFFFFFFF0u)
      throw ProjectError(p.uninstaller_at, "the uninstaller is too large");
  }
  kit.stub = WithIdentity(p, std::move(kit.stub));
  kit.uninstaller = UninstallerWithIcon(p, std::move(kit.uninstaller));
  if (p.user_scope) {
    // Both run without asking for an administrator.
    kit.stub = WithInvokerRights(kit.stub, "the kit's setup program " + stub_path.string());
    try {
      if (!kit.uninstaller.empty())
        kit.uninstaller = WithInvokerRights(kit.uninstaller, "the uninstaller");
    } catch (const std::runtime_error& e) {
      throw ProjectError(p.uninstaller ? p.uninstaller_at : p.scope_at, e.what());
    }
  }
  return kit;
}

bool InLanguage(const std::vector<int>& languages, size_t li) {
  return std::find(languages.begin(), languages.end(), int(li)) != languages.end();
}

// ---- Warnings ------------------------------------------------------------------------

void Warn(BuildSummary* sum, const BuildOptions& opt, const SourceLoc& at, std::string text) {
  sum->warnings.push_back({at, std::move(text)});
  if (opt.warn) opt.warn(sum->warnings.back());
}

// Calls `check` with every text the setup expands (a folder, an INI or registry value, a
// file edit's text or the file it names), where it stands and what it is.
void ForEachExpandedText(
    const Project& p,
    const std::function<void(const std::string&, const SourceLoc&, const std::string&)>& check) {
  // A file reference that names an entry's target is that entry's path, not expanded.
  for (const LanguageDef& l : p.languages) check(l.folder, l.folder_at, "the folder");
  for (const IniDef& d : p.ini) {
    if (!NamesFileTarget(p, d.file)) check(d.file, d.at, "the INI file");
    check(d.value, d.at, "the INI value");
  }
  for (const RegistryDef& d : p.registry) check(d.value, d.at, "the registry value");
  for (const FileEditDef& d : p.file_edits) {
    if (!NamesFileTarget(p, d.file)) check(d.file, d.at, "the file to edit");
    check(d.text, d.at, "the text to write");
  }
}

// The macro of `text` found by `test`, as written ("#Name#"); empty when there is none.
std::string FindMacroIn(const std::string& text, const std::function<bool(int)>& test) {
  const char *open, *close;
  for (const char* s = text.c_str(); NextMacro(s, &open, &close); s = close + 1)
    if (test(FindMacro(open + 1, uint32_t(close - open - 1)))) return std::string(open, close + 1);
  return "";
}

// A text with a macro the setup does not know: the setup removes the macro, "#" signs and
// all, so what the publisher meant is not what is written.
void WarnOfUnknownMacros(const Project& p, const BuildOptions& opt, BuildSummary* sum) {
  std::string known;
  for (int m = 0; m < MacroCount; ++m)
    known += (known.empty() ? "#" : ", #") + std::string(MacroText(m)) + "#";
  ForEachExpandedText(
      p, [&](const std::string& text, const SourceLoc& at, const std::string& what) {
        std::string macro = FindMacroIn(text, [](int m) { return m == MacroUnknown; });
        if (!macro.empty())
          Warn(sum, opt, at,
               what + " '" + text + "' holds '" + macro + "', which is no macro the setup knows (" +
                   known + "): the setup removes it, its '#' signs and all; write one of those");
      });
}

// #Common Files# is known only to a setup whose archive carries the Platform chunk.
bool NamesCommonFiles(const Project& p) {
  bool found = false;
  ForEachExpandedText(p, [&](const std::string& text, const SourceLoc&, const std::string&) {
    found = found || !FindMacroIn(text, [](int m) { return m == MacroCommonFiles; }).empty();
  });
  return found;
}

// A setup without files installs only its uninstaller, and registers the installation.
void WarnOfEmptyFileLists(const Project& p, const BuildOptions& opt, BuildSummary* sum) {
  auto has_files = [&](size_t li) {
    return std::any_of(p.files.begin(), p.files.end(), [&](const FileDef& f) {
      return !f.source.empty() && InLanguage(f.languages, li);
    });
  };
  const std::string what = p.with_uninstaller
                               ? ": the setup would install only the uninstaller, and register it"
                               : ": the setup would install nothing";
  size_t without = 0;
  for (size_t li = 0; li < p.languages.size(); ++li) without += has_files(li) ? 0 : 1;
  if (without == p.languages.size()) {
    Warn(sum, opt, p.at, "the project installs no files (no [[file]] with a source)" + what);
    return;
  }
  for (size_t li = 0; li < p.languages.size(); ++li)
    if (!has_files(li))
      Warn(sum, opt, p.languages[li].at,
           "language '" + p.languages[li].name + "' installs no files" + what);
}

// A file or folder is named in the code page of the system it is installed on (and so is
// the installation in the list of installed programs), and the setup writes each name as
// the builder converted it, in the code page of the language that installs it: a name
// outside ASCII gets other letters on a system of another code page. One warning a
// language, naming the first such name and how many there are.
void WarnOfNamesOutsideAscii(const Project& p, const BuildOptions& opt, BuildSummary* sum) {
  auto outside = [](const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return uint8_t(c) >= 0x80; });
  };
  for (size_t li = 0; li < p.languages.size(); ++li) {
    const LanguageDef& l = p.languages[li];
    const std::string* first = nullptr;
    const SourceLoc* first_at = nullptr;
    size_t count = 0;
    auto name = [&](const std::string& text, const SourceLoc& at) {
      if (!outside(text)) return;
      if (!count++) first = &text, first_at = &at;
    };
    name(l.folder, l.folder_at);
    name(l.uninstall_name, l.at);
    for (const FileDef& f : p.files) {
      if (!InLanguage(f.languages, li)) continue;
      name(f.target, f.target_at);
      if (f.start_menu) name(f.start_menu->group, f.start_menu->at);
      if (f.start_menu) name(f.start_menu->name, f.start_menu->at);
      if (f.desktop) name(f.desktop->name, f.desktop->at);
    }
    if (!count) continue;
    // How a system of the Western code page (or, for a Western language, the Central
    // European one) reads the name.
    const uint32_t other = l.code_page == 1252 ? 1250 : 1252;
    Converted stored = ToCodePage(*first, l.code_page);
    if (!stored.error.empty()) continue;  // an error of its own, when the language is built
    Warn(sum, opt, *first_at,
         "the name '" + *first + "'" +
             (count > 1
                  ? " (and " + std::to_string(count - 1) + " more in language '" + l.name + "')"
                  : " in language '" + l.name + "'") +
             " holds letters outside ASCII: the setup writes the names of files, folders, "
             "shortcuts and the installation in the language's code page (" +
             std::to_string(l.code_page) +
             ") and the system reads them in its own, so on a "
             "system of another code page the name comes out otherwise ('" +
             FromCodePage(stored.text, other) + "' on code page " + std::to_string(other) +
             "); names of ASCII letters install the same everywhere");
  }
}

std::string Duration(uint64_t ms) {
  uint64_t s = ms / 1000;
  if (s < 60) return std::to_string(s) + " s";
  std::string out = std::to_string(s / 60) + " min";
  return s % 60 ? out + " " + std::to_string(s % 60) + " s" : out;
}

// Without batched steps (progress_batching = false) the setup program installs one entry
// per tick of its progress timer: 100 ms before the first, 50 ms after each. However fast
// the computer, a list of many small files takes that long. With them (the default) a tick
// takes as many entries as fit in 50 ms, so the timer sets no such bound.
uint64_t TickBoundMilliseconds(uint32_t entries) { return 100 + uint64_t(entries) * 50; }
constexpr uint64_t kSlowInstallMs = 30000;

void WarnOfSlowInstalls(const Project& p, const BuildOptions& opt, BuildSummary* sum) {
  if (p.progress_batching) return;
  for (size_t li = 0; li < p.languages.size(); ++li) {
    const LanguageSummary& l = sum->languages[li];
    uint64_t ms = TickBoundMilliseconds(l.entries);
    if (ms < kSlowInstallMs) continue;
    Warn(sum, opt, p.languages[li].at,
         "language '" + l.name + "' installs " + std::to_string(l.entries) +
             " entries, one per tick of the setup's progress timer (50 ms, progress_batching = "
             "false): the installation takes at least " +
             Duration(ms) +
             ", however fast the computer; fewer, larger files install faster, as do batched "
             "steps (progress_batching = true, the default)");
  }
}

// The builder's own panel picture for a setup that brings none, so that the wizard shows
// no empty box: a plain vertical gradient of `width` x `height` pixels, one shade a row
// (up to 256), 8 bits a pixel with its palette, so that it stays small unpacked too.
Bytes DefaultPanelPicture(int width, int height) {
  const uint32_t stride = (uint32_t(width) + 3) & ~3u;
  const int shades = std::clamp(height, 1, 256);
  const uint32_t bits = 54 + 4 * uint32_t(shades);
  ByteWriter w;
  w.U8('B'), w.U8('M');
  w.U32(bits + stride * uint32_t(height));
  w.U32(0);
  w.U32(bits);
  w.U32(40);  // BITMAPINFOHEADER
  w.U32(uint32_t(width));
  w.U32(uint32_t(height));  // bottom-up
  w.U16(1);
  w.U16(8);
  w.U32(0);  // BI_RGB
  w.U32(stride * uint32_t(height));
  w.U32(2835), w.U32(2835);  // 72 dots per inch
  w.U32(uint32_t(shades)), w.U32(0);
  const int top[3] = {176, 104, 40}, bottom[3] = {80, 32, 8};  // blue, green, red
  for (int i = 0; i < shades; ++i) {
    for (int c = 0; c < 3; ++c)
      w.U8(uint8_t(top[c] + (bottom[c] - top[c]) * i / std::max(1, shades - 1)));
    w.U8(0);
  }
  for (int row = 0; row < height; ++row) {  // the bottom row first
    int from_top = height - 1 - row;
    w.Raw(Bytes(size_t(width), uint8_t(from_top * (shades - 1) / std::max(1, height - 1))));
    w.Zeros(stride - uint32_t(width));
  }
  return w.Take();
}

// The panel picture is drawn at its own size, centred in the frame's picture box and cut
// by it: a larger one loses its edges. Without one of its own the setup gets the
// builder's, at the box's size.
Bytes PanelPicture(const Project& p, const Bytes& frame, const BuildOptions& opt,
                   BuildSummary* sum) {
  constexpr PixelSize kDefaultBox{135, 270};  // the default frame's box
  std::optional<PixelSize> box = ControlPixels(frame, IdPicture);
  if (p.panel_bitmap.empty()) {
    auto info = ParseDialogTemplate(frame, nullptr);
    bool has_box =
        info && std::find(info->ids.begin(), info->ids.end(), IdPicture) != info->ids.end();
    if (!p.panel_picture || !has_box) return {};
    PixelSize size = box.value_or(kDefaultBox);
    return DefaultPanelPicture(size.width, size.height);
  }
  Bytes b = ReadProjectFile(p.panel_bitmap, p.panel_bitmap_at);
  CheckBitmap(b, p.panel_bitmap_at, p.panel_bitmap);
  int width = int32_t(ReadU32(b, 18)), height = int32_t(ReadU32(b, 22));
  if (box && (width > box->width || height > box->height))
    Warn(sum, opt, p.panel_bitmap_at,
         "the panel picture is " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels, larger than its place in the wizard at 96 dpi (" +
             std::to_string(box->width) + " x " + std::to_string(box->height) +
             "): the setup shows its middle part only; make it that size, which the setup "
             "enlarges to fill the box at higher densities");
  return b;
}

// ---- Stage 1: pack the contents (builder/contents.cpp) -------------------------------

// A language's uninstaller data, in front of the spare bytes the log's first header takes
// the place of: the uninstall log's first two chunks. Places gives the install folder as
// the levels above the uninstaller's own folder, Texts the uninstaller's texts in the
// language and their code page (the log reads them as it reads the rest:
// core/uninstall/log_format.h).
Bytes UninstallerTail(const Project& p, const LanguageDef& l) {
  Ansi ansi{&l};
  std::string up = ".";
  for (char c : p.uninstaller_target)
    if (c == '\\') up = up == "." ? ".." : up + "\\..";
  ByteWriter texts;
  const auto& slots = UninstallSlots();
  texts.U16(uint16_t(slots.size() + 1));
  for (size_t i = 0; i < slots.size(); ++i)
    texts.Text(ansi(ReplaceAll(l.catalogue->uninstall[i], "{name}", p.name), l.at,
                    std::string("uninstaller text '") + slots[i].name + "'", kTextMax));
  texts.Text(std::to_string(l.code_page));
  ByteWriter w;
  Bytes places(UlogHeaderSize + 2 + up.size());
  w.Raw(std::span(places.data(),
                  UlogPutPlacesChunk(places.data(), uint32_t(places.size()), up.c_str())));
  w.U16(UlogIdTexts);
  w.U16(0);
  w.U32(uint32_t(texts.Size()));
  w.Raw(texts.Data());
  w.Zeros(kUninstallerSpare);
  return w.Take();
}

// ---- Stage 2: the chunks of each language --------------------------------------------

// Position of every file entry in each language's list (the uninstaller comes first),
// for the base entries that patch entries name.
using EntryPositions = std::vector<std::map<size_t, uint32_t>>;

EntryPositions PositionsOfEntries(const Project& p) {
  EntryPositions position(p.languages.size());
  for (size_t li = 0; li < p.languages.size(); ++li) {
    uint32_t n = p.with_uninstaller ? 1 : 0;
    for (size_t i = 0; i < p.files.size(); ++i)
      if (InLanguage(p.files[i].languages, li)) position[li][i] = n++;
  }
  return position;
}

// One of the lists of INI, registry and file-edit records of language `li`: a u16 count,
// then the records `write` puts down. Added as chunk `id` when the language has any.
template <typename Def, typename Write>
uint16_t AddRecordList(std::vector<Chunk>* chunks, uint16_t id, const std::vector<Def>& defs,
                       size_t li, const char* what, Write write) {
  ByteWriter w;
  w.U16(0);
  uint16_t count = 0;
  for (const Def& d : defs) {
    if (!InLanguage(d.languages, li)) continue;
    write(w, d);
    if (++count == 0xFFFF) throw ProjectError(d.at, std::string("too many ") + what);
  }
  w.PatchU16(0, count);
  if (count) chunks->push_back({id, w.Take(), true});
  return count;
}

// A target's base folder and its name's CaseKey: the same for two targets exactly when they
// name the same file.
std::string TargetKey(uint8_t base, const std::string& target) {
  return std::to_string(base) + ":" + CaseKey(target);
}

// Language `li`'s file list: the uninstaller first (an earlier installation is found
// through it), then the project's files in project order.
uint32_t AddFileList(std::vector<Chunk>* chunks, const Project& p, size_t li, const Kit& kit,
                     const PackedData& packed, const EntryPositions& position, const Ansi& ansi) {
  const LanguageDef& l = p.languages[li];
  ByteWriter list;
  list.U32(0);
  uint32_t count = 0;
  ByteWriter digests;  // one per entry, in the list's order
  struct Claim {
    const SourceLoc* at;
    const std::string* pattern;
    bool uninstaller;
  };
  // Targets as the system compares them (base folder and name, the case of A to Z aside),
  // hashed: a project of many thousand files is checked in one pass.
  std::unordered_map<std::string, Claim> targets;
  const std::string no_pattern;
  auto claim = [&](uint8_t base, const std::string& target, const SourceLoc& at,
                   const std::string& pattern, bool uninstaller = false) {
    auto [it, fresh] =
        targets.try_emplace(TargetKey(base, target), Claim{&at, &pattern, uninstaller});
    if (fresh) return;
    const Claim& c = it->second;
    const std::string& by = pattern.empty() ? *c.pattern : pattern;
    const std::string taker = !c.uninstaller ? "the entry at " + c.at->Str()
                              : c.at->line == 0
                                  ? std::string(
                                        "the uninstaller (its name unless 'uninstaller_name' "
                                        "gives another)")
                                  : "the uninstaller, named at " + c.at->Str();
    throw ProjectError(at, "the target '" + target + "' is already installed by " + taker +
                               " in language '" + l.name + "'" +
                               (by.empty() ? ""
                                           : "; leave the file out of the pattern '" + by +
                                                 "' with 'exclude', or give it another target"));
  };
  if (p.with_uninstaller) {
    FileEntry e{};
    e.baseFolder = BaseInstall;
    e.entryKind = KindLoggedFile;
    const UninstallerData& u = packed.uninstallers[li];
    e.fileSize = uint32_t(kit.uninstaller.size() + u.bytes.size());
    Bytes whole = kit.uninstaller;
    whole.insert(whole.end(), u.bytes.begin(), u.bytes.end());
    e.checksum = ChecksumUpdate(0, whole.data(), whole.size());
    uint8_t digest[Sha256Size];
    Sha256Of(whole.data(), whole.size(), digest);
    digests.Raw(std::span<const uint8_t>(digest, Sha256Size));
    e.dataOffset = u.offset;
    e.packedSize = u.packed;
    std::string target =
        ansi(p.uninstaller_target, p.uninstaller_name_at, "the uninstaller's name");
    claim(BaseInstall, target, p.uninstaller_name_at, no_pattern, true);
    list.Raw(EntryBytes(e, nullptr, IsUninstaller, {target, "", "", "", "", ""}));
    ++count;
  }
  for (size_t i = 0; i < p.files.size(); ++i) {
    const FileDef& f = p.files[i];
    if (!InLanguage(f.languages, li)) continue;
    const Content& c = packed.contents[i];
    FileEntry e{};
    e.baseFolder = f.base;
    e.entryKind = f.kind;
    e.launchRole = f.role;
    e.sharedFile = f.shared ? 1 : 0;
    e.postAction = f.action;
    e.fileSize = c.size;
    e.checksum = c.checksum;
    e.dataOffset = c.offset;
    e.packedSize = c.packed;
    e.languageIndex = uint16_t(li);
    uint8_t flags = 0;
    if (f.check_version) flags |= CheckVersion;
    if (f.check_language) flags |= CheckLanguage;
    if (f.file_times) flags |= HasFileTimes;
    if (c.patch) {
      // The base entry in this language's list, or else in the first list that holds it.
      size_t base = size_t(f.patch_base);
      size_t bl = li;
      if (!position[li].count(base)) bl = size_t(p.files[base].languages.front());
      flags |= IsPatch;
      e.baseEntryIndex = position[bl].at(base);
      e.languageIndex = uint16_t(bl);
    }
    std::vector<std::string> s(EntryStringCount);
    // A folder entry's target ends with "\\": the setup makes the folders of a path up to
    // its last "\\", so without it only the folders above the entry's own would be made.
    const std::string& target = s[StringTargetName] =
        ansi(f.kind == KindFolder ? f.target + "\\" : f.target, f.target_at,
             f.pattern.empty() ? std::string("the target")
                               : "the target '" + f.target + "' of '" + f.source_name + "'");
    if (f.kind != KindSourceFile && f.base != BaseSystem)
      claim(f.base, f.kind == KindFolder ? target.substr(0, target.size() - 1) : target,
            f.target_at, f.pattern);
    if (f.start_menu) {
      s[StringGroupName] = ansi(f.start_menu->group, f.start_menu->at, "the Start-menu group");
      s[StringGroupShortcutName] = ansi(f.start_menu->name, f.start_menu->at, "the shortcut name");
      s[StringGroupShortcutArgs] =
          ansi(f.start_menu->arguments, f.start_menu->at, "the shortcut arguments");
      e.iconIndex = f.start_menu->icon;
    }
    if (f.desktop) {
      s[StringDesktopShortcutName] =
          ansi(f.desktop->name, f.desktop->at, "the desktop shortcut name");
      s[StringDesktopShortcutArgs] =
          ansi(f.desktop->arguments, f.desktop->at, "the desktop shortcut arguments");
    }
    list.Raw(EntryBytes(e, &c, flags, s));
    digests.Raw(std::span<const uint8_t>(c.digest, Sha256Size));
    ++count;
  }
  list.PatchU32(0, count);
  if (!count) return 0;
  chunks->push_back({ChunkFileList, list.Take(), true});
  // Digests do not pack: stored, and so readable in place.
  if (WithDigests(p)) chunks->push_back({ChunkFileDigests, digests.Take(), false});
  return count;
}

// Language `li`'s removal and registration settings: how the uninstaller removes each
// registry value and INI entry, the installations this one replaces (its own uninstall
// name first: a reinstall removes the earlier installation of that name; then those the
// project lists), and what the registration shows.
void AddRemovalChunks(std::vector<Chunk>* chunks, const Project& p, size_t li, const Kit& kit,
                      const PackedData& packed, const Ansi& ansi) {
  const LanguageDef& l = p.languages[li];
  ByteWriter rules;
  rules.U8(l.folder_registry ? l.folder_registry->remove : 0);
  rules.U8(l.folder_ini ? l.folder_ini->remove : 0);
  auto list = [&](const auto& defs) {
    ByteWriter w;
    uint16_t n = 0;
    for (const auto& d : defs)
      if (InLanguage(d.languages, li)) w.U8(d.remove), ++n;
    rules.U16(n);
    rules.Raw(w.Data());
  };
  list(p.registry);
  list(p.ini);
  chunks->push_back({ChunkRemovalRules, rules.Take(), true});

  std::vector<std::string> names;
  auto replace = [&](const std::string& name, const SourceLoc& at) {
    std::string n = ansi(name, at, "the uninstall name", kPathMax - UlogUninstallKeyPrefixLength);
    for (const auto& o : names)
      if (SameText(o.c_str(), n.c_str())) return;
    names.push_back(n);
  };
  if (!l.uninstall_name.empty()) replace(l.uninstall_name, l.at);
  for (const Text& r : p.replaces) replace(r.text, r.at);
  if (!names.empty()) {
    ByteWriter w;
    w.U16(uint16_t(names.size()));
    for (const auto& n : names) w.Text(n);
    chunks->push_back({ChunkReplaces, w.Take(), true});
  }

  if (!p.with_uninstaller) return;
  // The estimated size: what the language installs, in kilobytes rounded up.
  uint64_t bytes = kit.uninstaller.size() + packed.uninstallers[li].bytes.size();
  std::string icon;
  for (size_t i = 0; i < p.files.size(); ++i) {
    const FileDef& f = p.files[i];
    if (!InLanguage(f.languages, li)) continue;
    bytes += packed.contents[i].size;
    // The installed program shows in the list of installed programs with its own icon.
    if (f.role == RoleRunProgram && f.base == BaseInstall)
      icon = "#InstallDir#\\" + ansi(f.target, f.target_at, "the target");
  }
  if (!p.icon.empty()) icon.clear();  // the uninstaller carries the product's icon
  ByteWriter w;
  w.U32(uint32_t(std::min<uint64_t>((bytes + 1023) / 1024, 0xFFFFFFFFu)));
  w.U8(RegistrationNoModify | RegistrationNoRepair);  // the uninstaller offers neither
  w.U16(4);
  w.Text(p.version);
  w.Text(ansi(p.publisher, p.publisher_at, "the publisher"));
  w.Text(p.web_address);
  w.Text(icon);
  chunks->push_back({ChunkRegistration, w.Take(), true});
}

// Every language's chunks, the language block first: the loader files the lists behind
// a language block under that language.
std::vector<Chunk> LanguageChunks(const Project& p, const Kit& kit, const PackedData& packed,
                                  BuildSummary* sum) {
  const EntryPositions position = PositionsOfEntries(p);
  std::vector<Chunk> chunks;
  for (size_t li = 0; li < p.languages.size(); ++li) {
    const LanguageDef& l = p.languages[li];
    Ansi ansi{&l};
    LanguageSummary ls;
    ls.name = l.name;
    ls.code_page = l.code_page;
    Catalogue texts = LanguageTexts(p, l, ansi);
    chunks.push_back({ChunkLanguageBlock, LanguageBlockBytes(l, texts, ansi), true});
    ByteWriter code_page;
    code_page.U16(uint16_t(l.code_page));  // for inspect and extract; the setup skips it
    chunks.push_back({ChunkLanguageCodePage, code_page.Take(), false});
    ls.registry = AddRecordList(&chunks, ChunkRegistryEntryList, p.registry, li, "registry entries",
                                [&](ByteWriter& w, const RegistryDef& r) {
                                  w.U32(r.root);
                                  w.U8(r.only_if_absent ? OnlyIfAbsent : 0);
                                  w.Text(ansi(r.key, r.at, "the registry key"));
                                  w.Text(ansi(r.name, r.at, "the registry value name"));
                                  w.Text(ansi(r.value, r.at, "the registry value", 65499));
                                });
    ls.entries = AddFileList(&chunks, p, li, kit, packed, position, ansi);
    ls.ini = AddRecordList(&chunks, ChunkIniEntryList, p.ini, li, "INI entries",
                           [&](ByteWriter& w, const IniDef& d) {
                             w.U8(d.only_if_absent ? OnlyIfAbsent : 0);
                             w.Text(ansi(d.file, d.at, "the INI file"));
                             w.Text(ansi(d.section, d.at, "the INI section"));
                             w.Text(ansi(d.key, d.at, "the INI key"));
                             w.Text(ansi(d.value, d.at, "the INI value", 65499));
                           });
    ls.file_edits = AddRecordList(&chunks, ChunkFileEditList, p.file_edits, li, "file edits",
                                  [&](ByteWriter& w, const FileEditDef& d) {
                                    w.U32(uint32_t(d.offset));
                                    w.U32(uint32_t(d.pattern.size()));
                                    w.Zeros(5);
                                    w.Text(ansi(d.file, d.at, "the file to edit"));
                                    w.Text(ansi(d.text, d.at, "the text to write", 65499));
                                    w.Raw(d.pattern);
                                  });
    AddRemovalChunks(&chunks, p, li, kit, packed, ansi);
    sum->languages.push_back(ls);
  }
  return chunks;
}

// ---- Stage 3: the archive-wide chunks ------------------------------------------------

// The dialog table: the project's templates, the defaults for the others.
std::vector<Bytes> DialogTemplates(const Project& p) {
  const LanguageDef& first = p.languages[0];
  TemplateContext ctx;
  ctx.product_name = p.name;
  ctx.caption = (*first.catalogue)[TextSetupCaption];
  auto it = first.texts.find({TextSetupCaption.list, TextSetupCaption.index});
  if (it != first.texts.end()) ctx.caption = it->second.text;
  ctx.caption = WithName(ctx.caption, FindTextSlot(TextSetupCaption), p.name);
  for (const auto& l : p.languages) ctx.language_names.push_back(l.name);
  ctx.web_address = p.web_address;
  std::vector<Bytes> templates(kTemplateSlots);
  for (int index : UsedTemplateIndices()) {
    auto t = p.templates.find(index);
    if (t == p.templates.end()) {
      templates[size_t(index)] = DefaultTemplate(index, ctx);
      continue;
    }
    const auto& [path, at] = t->second;
    Bytes b = ReadProjectFile(path, at);
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext == ".res") {
      std::string err;
      auto d = DialogFromResFile(b, &err);
      if (!d) throw ProjectError(at, path.filename().string() + ": " + err);
      b = *d;
    }
    std::string err = CheckTemplate(index, b);
    if (!err.empty()) throw ProjectError(at, path.filename().string() + ": " + err);
    templates[size_t(index)] = b;
  }
  return templates;
}

// The background title's colours and LOGFONTA.
Bytes TitleStyle(const Project& p, const Ansi& ansi) {
  const TitleStyleDef& st = p.title_style;
  auto colorref = [](uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  };
  ByteWriter s;
  s.U32(colorref(st.shadow));
  s.U32(colorref(st.colour));
  s.U32(uint32_t(-st.height));  // negative: character height in pixels
  s.U32(0);                     // width
  s.U32(0);                     // escapement
  s.U32(0);                     // orientation
  s.U32(st.bold ? 700 : 400);
  s.U8(st.italic ? 1 : 0);
  s.U8(0);  // underline
  s.U8(0);  // strike-out
  s.U8(CharSetOfCodePage(ansi.lang->code_page));
  s.U8(0);     // OUT_DEFAULT_PRECIS
  s.U8(0);     // CLIP_DEFAULT_PRECIS
  s.U8(2);     // PROOF_QUALITY
  s.U8(0x12);  // VARIABLE_PITCH | FF_ROMAN
  std::string face = ansi(st.font, p.title_at, "the title font", 31);
  face.resize(32, '\0');
  s.Raw(face);
  return s.Take();
}

// The chunks that hold for every language, in the order the loader expects them.
std::vector<Chunk> ArchiveChunks(const Project& p, const Kit& kit, const BuildOptions& opt,
                                 BuildSummary* sum) {
  std::vector<Chunk> chunks;
  const std::vector<Bytes> templates = DialogTemplates(p);
  chunks.push_back({ChunkDialogTable, BuildDialogTable(templates), true});
  uint32_t setup_flags = (p.background ? uint32_t(SetupBackgroundMode) : 0u) |
                         (p.remove_previous ? uint32_t(SetupRemovePrevious) : 0u);
  {
    ByteWriter w;
    w.U32(setup_flags);
    chunks.push_back({ChunkSetupFlags, w.Take(), false});
  }
  if (uint32_t platform = PlatformOf(p) | (NamesCommonFiles(p) ? PlatformCommonFilesMacro : 0u)) {
    ByteWriter w;
    w.U32(platform);
    chunks.push_back({ChunkPlatform, w.Take(), false});
  }
  if (p.progress_batching) {
    // About 50 ms of files per tick, so that painting and the Cancel question stay as
    // prompt as with one file per tick; then the shortest delay a timer has (10 ms).
    ByteWriter w;
    w.U16(50);
    w.U16(10);
    chunks.push_back({ChunkProgressPacing, w.Take(), false});
  }
  if (p.single_page) {
    ByteWriter w;
    w.U16(p.single_page->page);
    w.U16(0);  // the first language is the default
    chunks.push_back({ChunkSinglePageSelection, w.Take(), false});
  }
  Bytes panel = PanelPicture(
      p, templates[size_t(p.background ? TemplateFrameBackground : TemplateFrame)], opt, sum);
  if (!panel.empty()) chunks.push_back({ChunkPanelBitmap, std::move(panel), true});
  if (p.background) {
    if (!p.background_bitmap.empty()) {
      Bytes b = ReadProjectFile(p.background_bitmap, p.background_bitmap_at);
      CheckBitmap(b, p.background_bitmap_at, p.background_bitmap);
      chunks.push_back({ChunkBackgroundBitmap, b, true});
    }
    if (!p.title.empty()) {
      Ansi first{&p.languages[0]};
      ByteWriter t;
      t.Text(first(p.title, p.title_at, "the background title", kTextMax));
      chunks.push_back({ChunkBackgroundTitle, t.Take(), true});
      chunks.push_back({ChunkTitleStyle, TitleStyle(p, first), true});
    }
  }
  if (p.with_uninstaller) chunks.push_back({ChunkUninstallerImage, kit.uninstaller, true});
  return chunks;
}

// How the files' data is coded, when it is LZMA2: before the languages, stored, so that a
// loader knows it before it meets a file list.
Chunk DataCodecChunk(const PackedData& packed) {
  ByteWriter w;
  w.U8(CodecLzma2);
  w.U32(packed.dictionary);
  return {ChunkDataCodec, w.Take(), false};
}

// ---- Stage 4: the volume layout ------------------------------------------------------

struct VolumeLayout {
  uint64_t in_program = 0;  // data bytes that stay in the program file
  struct Range {
    uint64_t offset, length;  // a volume's part of the data
  };
  std::vector<Range> volumes;
};

// All the data in the program file, or spread over volumes of volume_size bytes each
// (the program file counts as the first).
VolumeLayout LayOutVolumes(const Project& p, uint64_t head_size, uint64_t data_size,
                           const PackedData& packed) {
  VolumeLayout layout;
  layout.in_program = data_size;
  if (!p.volume_size) return layout;
  // A signed program file grows by its signature after the layout: room is kept for it.
  uint64_t kept = head_size + 12 + (p.signing ? kSignatureRoom : 0);
  uint64_t room = kept < p.volume_size ? p.volume_size - kept : 0;
  layout.in_program = std::min<uint64_t>(room, data_size);
  for (uint64_t at = layout.in_program; at < data_size;) {
    uint64_t n = std::min<uint64_t>(p.volume_size - 4, data_size - at);
    layout.volumes.push_back({at, n});
    at += n;
  }
  if (layout.volumes.size() > 999)
    throw ProjectError(p.volume_size_at,
                       "the data would need more than 999 volumes; give a "
                       "larger volume_size");
  // The setup reads the data only forward across volumes; a patch reads its base
  // file's data first, which must not lie in a volume before the data read ahead of it.
  auto volume = [&](uint64_t at) {
    return at < layout.in_program ? uint64_t(0)
                                  : 1 + (at - layout.in_program) / (p.volume_size - 4);
  };
  for (size_t li = 0; li < p.languages.size(); ++li) {
    uint64_t current = 0;
    // The stream the setup reads on from (a solid block's): the file after one of its
    // members goes on where that one ended.
    const Content* reading = nullptr;
    for (size_t i = 0; i < p.files.size(); ++i) {
      const FileDef& f = p.files[i];
      const Content& c = packed.contents[i];
      if (f.source.empty() || !InLanguage(f.languages, li)) continue;
      auto read = [&](const Content& d) {
        bool on = reading && reading->offset == d.offset && reading->packed == d.packed &&
                  &d != packed.contents.data() + f.patch_base;
        reading = d.patch ? nullptr : &d;
        if (on) return;
        if (volume(d.offset) < current)
          throw ProjectError(
              f.patch_from_at,
              "this patch and the file it is patched from have their data in data "
              "volumes " +
                  std::to_string(volume(c.offset)) + " and " +
                  std::to_string(volume(packed.contents[size_t(f.patch_base)].offset)) +
                  ", and the setup reads the data only forward: list this file "
                  "right after the one it is patched from, or give a larger volume_size");
        current = volume(d.offset + d.packed - 1);
      };
      if (c.patch) read(packed.contents[size_t(f.patch_base)]);
      read(c);
    }
  }
  return layout;
}

// The program file's part before its data: the image, the chunks, the data block's
// header, and the stub fields filled in.
// The setup program loads at most ArchiveLoadLimit bytes of chunk contents: a setup that
// needs more is refused here, not at the user's.
void CheckLoadLimit(const Project& p, const std::vector<Chunk>& chunks) {
  uint64_t total = 0;
  const Chunk* largest = nullptr;
  for (const Chunk& c : chunks) {
    total += c.payload.size();
    if (!largest || c.payload.size() > largest->payload.size()) largest = &c;
  }
  if (total <= ArchiveLoadLimit) return;
  auto mib = [](uint64_t n) { return std::to_string((n + (1 << 20) - 1) >> 20) + " MiB"; };
  const SourceLoc& at = largest->id == ChunkPanelBitmap        ? p.panel_bitmap_at
                        : largest->id == ChunkBackgroundBitmap ? p.background_bitmap_at
                                                               : p.at;
  const char* part = largest->id == ChunkPanelBitmap        ? "the panel picture"
                     : largest->id == ChunkBackgroundBitmap ? "the background picture"
                     : largest->id == ChunkFileList         ? "a language's file list"
                     : largest->id == ChunkUninstallerImage ? "the uninstaller"
                     : largest->id == ChunkLanguageBlock    ? "a language's texts"
                                                            : ChunkName(largest->id);
  throw ProjectError(at,
                     "the setup's pictures, texts, templates, file lists and uninstaller "
                     "take " +
                         mib(total) + " unpacked, " + part + " " + mib(largest->payload.size()) +
                         " of it; the setup program loads at " + "most " + mib(ArchiveLoadLimit) +
                         " of them: use smaller pictures or " + "fewer files");
}

Bytes ProgramHead(const Project& p, const Kit& kit, const std::vector<Chunk>& chunks,
                  BuildSummary* sum) {
  CheckLoadLimit(p, chunks);
  Bytes head = kit.stub;
  for (const Chunk& c : chunks) WriteChunk(head, c, p.compression, &sum->chunks);
  if (head.size() > 0xFFFFFFF0u) throw ProjectError(p.at, "the setup program would exceed 4 GB");
  sum->archive_bytes = head.size() - kit.stub.size();
  ByteWriter sz;
  sz.U32(uint32_t(kit.stub.size()));
  std::memcpy(head.data() + kit.marker + StubSizeOffset, sz.Data().data(), 4);
  std::memset(head.data() + kit.marker + StubWebAddressOffset, 0, StubWebAddressSize);
  std::memcpy(head.data() + kit.marker + StubWebAddressOffset, p.web_address.data(),
              p.web_address.size());
  return head;
}

void AddDataBlockHeader(Bytes* head, uint64_t in_program, BuildSummary* sum) {
  // A zero header length would read as an empty data block: with no data in the
  // program file, the header carries the true payload length (the 4-byte L0) instead.
  ByteWriter h;
  h.U16(ChunkDataBlock);
  h.U16(0);
  h.U32(in_program ? uint32_t(in_program) : 4);
  h.U32(uint32_t(in_program));
  head->insert(head->end(), h.Data().begin(), h.Data().end());
  sum->chunks.push_back("DataBlock");
}

// ---- Stage 5: write the outputs ------------------------------------------------------

// Every file the build reads, for the outputs never to be one of them: those the project
// named as it was read, and the kit's.
InputFiles InputsOf(const Project& p, const fs::path& kit_dir) {
  InputFiles in;
  for (const ProjectInput& i : p.inputs) in.Add(i.path, i.Description());
  in.Add(kit_dir / "setup.exe", "the kit's setup program");
  in.Add(kit_dir / "uninstall.exe", "the kit's uninstaller");
  return in;
}

void RefuseInput(const Project& p, const InputFiles& inputs, const fs::path& output) {
  std::string what = inputs.Find(output);
  if (!what.empty())
    throw ProjectError(p.output_at, "the output " + output.string() + " is " + what +
                                        ": a build never writes over what it reads; choose "
                                        "another output");
}

void WriteOutputs(const Project& p, const Bytes& head, const DataSpool& data,
                  const VolumeLayout& layout, const InputFiles& inputs, OutputFiles* outputs,
                  BuildSummary* sum) {
  OutputFiles& files = *outputs;
  const fs::path out = p.output;
  const size_t volumes = layout.volumes.size();
  // Volumes of an earlier, larger build would be mistaken for this one's.
  size_t stale = volumes;
  std::error_code ec;
  while (stale < 999 && fs::exists(fs::symlink_status(VolumePath(out, int(stale + 1)), ec)))
    ++stale;
  for (size_t n = 1; n <= stale; ++n) {
    RefuseNoFile(p, VolumePath(out, int(n)));
    RefuseInput(p, inputs, VolumePath(out, int(n)));
  }
  for (size_t i = 0; i < volumes; ++i) {
    fs::path vp = VolumePath(out, int(i + 1));
    size_t f = files.Create(vp);
    ByteWriter length;
    length.U32(uint32_t(layout.volumes[i].length));
    files.Write(f, length.Data());
    files.CopyFrom(f, data, layout.volumes[i].offset, layout.volumes[i].length);
  }
  // The program file last: until it is renamed, the earlier setup stays whole.
  size_t program = files.Create(out);
  files.Write(program, head);
  files.CopyFrom(program, data, 0, layout.in_program);
  uint64_t program_size = head.size() + layout.in_program;
  // Signed once written in full, before anything takes the final names.
  if (p.signing) {
    SignFile(files.Temporary(program), {*p.signing, p.name, p.web_address});
    program_size = fs::file_size(files.Temporary(program));
    if (p.volume_size && program_size > p.volume_size)
      throw ProjectError(p.volume_size_at,
                         "the signature made the setup program " + std::to_string(program_size) +
                             " bytes long, more than volume_size: the signing certificate's "
                             "chain is unusually long; give a larger volume_size");
  }
  files.Commit();
  sum->outputs.push_back({out, program_size});
  for (size_t i = 0; i < volumes; ++i)
    sum->outputs.push_back({VolumePath(out, int(i + 1)), 4 + layout.volumes[i].length});
  for (size_t n = volumes + 1; n <= stale; ++n) fs::remove(VolumePath(out, int(n)), ec);
}

}  // namespace

fs::path KitDirectory() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  fs::path beside = ec ? fs::current_path() : self.parent_path();
  // Installed (make install, the package), the Windows programs lie in share/setwright
  // beside the bin folder; in a build's kit folder, beside the program.
  fs::path installed = (beside / ".." / "share" / "setwright").lexically_normal();
  if (!fs::is_regular_file(beside / "setup.exe", ec) &&
      fs::is_regular_file(installed / "setup.exe", ec))
    return installed;
  return beside;
}

BuildSummary Build(const Project& p, const BuildOptions& opt) {
  BuildSummary sum;
  const fs::path kit_dir = opt.kit_dir.empty() ? KitDirectory() : opt.kit_dir;
  const Kit kit = LoadKit(p, kit_dir);
  CheckOutputPlace(p);
  const InputFiles inputs = InputsOf(p, kit_dir);
  RefuseInput(p, inputs, p.output);
  for (const Warning& w : p.warnings) Warn(&sum, opt, w.at, w.text);
  WarnOfUnknownMacros(p, opt, &sum);
  WarnOfEmptyFileLists(p, opt, &sum);
  WarnOfMachines(p, [&](const SourceLoc& at, std::string text) { Warn(&sum, opt, at, text); });
  WarnOfNamesOutsideAscii(p, opt, &sum);
  // The output's folder first: the packed data waits there until the outputs are written.
  OutputFiles files(p.output_at);
  if (p.output.has_parent_path()) files.MakeFolder(p.output.parent_path());
  DataSpool data(p.output.parent_path(), p.output_at);
  std::vector<Bytes> uninstallers;
  if (p.with_uninstaller)
    for (const LanguageDef& l : p.languages) uninstallers.push_back(UninstallerTail(p, l));
  const PackedData packed = PackContents(p, opt, uninstallers, &data, &sum);
  std::vector<Chunk> language_chunks = LanguageChunks(p, kit, packed, &sum);
  WarnOfSlowInstalls(p, opt, &sum);
  std::vector<Chunk> chunks = ArchiveChunks(p, kit, opt, &sum);
  if (p.lzma) chunks.push_back(DataCodecChunk(packed));
  for (auto& c : language_chunks) chunks.push_back(std::move(c));
  Bytes head = ProgramHead(p, kit, chunks, &sum);
  const VolumeLayout layout = LayOutVolumes(p, head.size(), data.Size(), packed);
  AddDataBlockHeader(&head, layout.in_program, &sum);
  if (opt.warnings_as_errors && !sum.warnings.empty()) {
    const Warning& w = sum.warnings.front();
    size_t more = sum.warnings.size() - 1;
    throw ProjectError(w.at, w.text + " (a warning, treated as an error" +
                                 (more ? "; " + std::to_string(more) + " more warning(s)" : "") +
                                 "); nothing is written");
  }
  StampChecksum(&head, data, layout.in_program);
  WriteOutputs(p, head, data, layout, inputs, &files, &sum);
  return sum;
}

}  // namespace sw
