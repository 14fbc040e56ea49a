// `setwright uninstall-log FILE [--json]`: shows the uninstall log appended to an
// installed uninstaller, for publishers checking an installation and for tests.
#include "builder/uninstall_log_cmd.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "builder/codepage.h"
#include "builder/project.h"
#include "core/archive/value_names.h"
#include "core/uninstall/log_format.h"
#include "core/uninstall/texts.h"

namespace {

// Log texts are in the installing system's ANSI code page; shown as Latin-1 so that
// every byte stays visible and the JSON stays valid UTF-8.
std::string Utf8(UlogText t) {
  std::string s;
  // The text is counted, not ended by a zero byte, so a zero inside it is kept as a character.
  for (uint32_t i = 0; i < t.length; ++i) {
    unsigned char c = static_cast<unsigned char>(t.text[i]);
    if (c < 0x80) {
      s += char(c);
    } else {
      // U+0080 to U+00FF take two bytes in UTF-8: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
      // 0x29).
      s += char(0xC0 | (c >> 6));
      s += char(0x80 | (c & 0x3F));
    }
  }
  return s;
}

// "HKCR" to "HKU" for 0x80000000 to 0x80000003 (the table's index in the low bits), else
// the number.
std::string RootName(uint32_t root) {
  // The subtraction is unsigned, so one comparison tests both ends: 0x80000002 gives 2, while 5
  // wraps to 0x80000005 and falls through to the number.
  if (root - 0x80000000u < 4) return RootKeyNames[root & 3].key;
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", root);
  return b;
}

const char* RuleName(uint8_t rule) {
  return rule == RemoveValue           ? "value"
         : rule == RemoveValueAndEmpty ? "value_and_empty"
         : rule == RemoveWhole         ? "whole"
                                       : "unknown";
}

// Each name brings its own trailing space and the last space is cut off, so shared and font give
// "shared font" and no flags give an empty string. Bits without a name here show as a single
// "other", however many are set.
std::string FlagNames(uint8_t f) {
  std::string s;
  if (f & LogShared) s += "shared ";
  if (f & LogFont) s += "font ";
  if (f & LogSelfRegistered) s += "selfreg ";
  if (f & ~(LogShared | LogFont | LogSelfRegistered)) s += "other ";
  if (!s.empty()) s.pop_back();
  return s;
}

// JSON written as it is made: one member or array element at a time, so that memory stays
// with the log's size however many records it holds.
class JsonOut {
 public:
  // The closing brace is written on destruction, so nothing else may go to stdout while the object
  // lives. Without any member the result is "{}".
  ~JsonOut() { std::fputs(open_ ? "\n}\n" : "{}\n", stdout); }
  void Member(const char* key, const nlohmann::ordered_json& value) {
    Next();
    // dump() throws on a string that is not valid UTF-8, so log texts must go through Utf8 or
    // FromCodePage before they come here.
    std::printf("%s: %s", nlohmann::json(key).dump().c_str(), Indented(value, 1).c_str());
  }
  // Leaves the bracket open: until EndArray only Element may follow, since Member would write a
  // named member inside the array.
  void BeginArray(const char* key) {
    Next();
    std::printf("%s: [", nlohmann::json(key).dump().c_str());
    first_ = true;
  }
  void Element(const nlohmann::ordered_json& value) {
    std::printf("%s\n    %s", first_ ? "" : ",", Indented(value, 2).c_str());
    first_ = false;
  }
  void EndArray() { std::fputs(first_ ? "]" : "\n  ]", stdout); }

 private:
  void Next() {
    std::fputs(open_ ? ",\n  " : "{\n  ", stdout);
    open_ = true;
  }
  static std::string Indented(const nlohmann::ordered_json& value, int depth) {
    std::string text = value.dump(2);
    // dump(2) indents from column 0, so each line break gets 2 * depth further spaces: two for a
    // member, four for an element. Line breaks within strings are escaped by dump() and are not
    // touched.
    const std::string indent = "\n" + std::string(size_t(2 * depth), ' ');
    // Stepping over the inserted text keeps find() from meeting the same line break again without
    // end.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += indent.size())
      text.replace(at, 1, indent);
    return text;
  }
  bool open_ = false, first_ = true;
};

nlohmann::ordered_json EntryJson(const UlogEntry& e) {
  nlohmann::ordered_json o;
  o["kind"] = e.kind == UlogEntryRegistry ? "registry" : e.kind == UlogEntryIni ? "ini" : "unknown";
  o["rule"] = RuleName(e.rule);
  o["created"] = e.created;
  // `where` and `name` change their meaning with the kind: key and value name for the registry,
  // file and key for an INI entry. An unknown kind is written with the INI members.
  if (e.kind == UlogEntryRegistry) {
    o["root"] = RootName(e.root);
    o["key"] = Utf8(e.where);
    o["name"] = Utf8(e.name);
  } else {
    o["file"] = Utf8(e.where);
    o["section"] = Utf8(e.section);
    o["key"] = Utf8(e.name);
  }
  o["length"] = e.length;
  return o;
}

// The uninstaller's texts, in UTF-8 from the code page the log records behind them (as
// Latin-1 when it records none); *codePage := that code page, or 0.
std::vector<std::string> UninstallerTexts(const uint8_t* file, const UlogLog& log,
                                          uint32_t* codePage) {
  // All texts are collected before any is converted, because the code page stands behind them, at
  // index UninstallTextSlotCount.
  std::vector<UlogText> texts;
  UlogCursor c;
  UlogText t;
  for (UlogFirstText(file, log, &c); UlogNextText(&c, &t);) texts.push_back(t);
  *codePage =
      texts.size() > UninstallTextSlotCount ? UlogCodePageOf(texts[UninstallTextSlotCount]) : 0;
  // With a code page recorded, its own text and whatever follows are dropped from the list;
  // without one, every text stays and is read as Latin-1.
  if (*codePage) texts.resize(UninstallTextSlotCount);
  std::vector<std::string> out;
  for (const UlogText& text : texts)
    out.push_back(*codePage ? sw::FromCodePage(std::string_view(text.text, text.length), *codePage)
                            : Utf8(text));
  return out;
}

void ShowJson(const uint8_t* file, const UlogLog& log) {
  JsonOut out;
  out.Member("start", log.start);
  if (log.parentLevels) out.Member("parent_levels", log.parentLevels);
  if (log.hasPlaces) out.Member("install_folder", Utf8(log.installFolder));
  if (log.platform & UlogPlatformNative) out.Member("native_64bit", true);
  UlogCursor c;
  if (log.hasTexts) {
    uint32_t codePage;
    std::vector<std::string> texts = UninstallerTexts(file, log, &codePage);
    out.BeginArray("texts");
    for (const std::string& t : texts) out.Element(t);
    out.EndArray();
    if (codePage) out.Member("texts_code_page", codePage);
  }
  if (log.hasEntries) {
    out.BeginArray("entries");
    UlogEntry e;
    for (UlogFirstEntry(file, log, &c); UlogNextEntry(&c, &e);) out.Element(EntryJson(e));
    out.EndArray();
  }
  // Always present, as an empty array when there are no items; the flags stay a raw number, where
  // ShowText spells them out.
  out.BeginArray("items");
  UlogItem it;
  for (UlogFirstItem(file, log, &c); UlogNextItem(&c, &it);)
    out.Element({{"folder", Utf8(it.folder)}, {"name", Utf8(it.name)}, {"flags", it.flags}});
  out.EndArray();
  if (log.hasShortcuts) {
    out.BeginArray("shortcuts");
    UlogShortcut sc;
    for (UlogFirstShortcut(file, log, &c); UlogNextShortcut(&c, &sc);)
      out.Element({{"folder", Utf8(sc.folder)}, {"name", Utf8(sc.name)}});
    out.EndArray();
  } else {
    // null tells a log that does not record shortcuts from one that records an empty list, which
    // gives "[]".
    out.Member("shortcuts", nullptr);
  }
  if (log.hasKey)
    out.Member("key", {{"root", RootName(log.rootKey)}, {"path", Utf8(log.keyPath)}});
  else
    out.Member("key", nullptr);
}

void ShowText(const uint8_t* file, const UlogLog& log) {
  std::printf("uninstall log at offset %u\n", log.start);
  if (log.hasPlaces) std::printf("install folder: %s\n", Utf8(log.installFolder).c_str());
  if (log.parentLevels)
    std::printf("folders above it the setup created: %u (removed while empty)\n", log.parentLevels);
  if (log.platform & UlogPlatformNative)
    std::printf(
        "a product for 64-bit Windows: keys in the 64-bit view, the native System folder\n");
  UlogCursor c;
  if (log.hasTexts) {
    uint32_t codePage;
    std::vector<std::string> texts = UninstallerTexts(file, log, &codePage);
    std::printf("texts: %zu, the first \"%s\"", texts.size(),
                texts.empty() ? "" : texts[0].c_str());
    if (codePage) std::printf(", in code page %u", codePage);
    std::printf("\n");
  }
  if (log.hasEntries) {
    UlogEntry e;
    size_t count = 0;
    // The count is printed above the list, so the entries are walked once to count them and again,
    // from a fresh UlogFirstEntry, to print them.
    for (UlogFirstEntry(file, log, &c); UlogNextEntry(&c, &e);) ++count;
    std::printf("registry and INI entries: %zu\n", count);
    for (UlogFirstEntry(file, log, &c); UlogNextEntry(&c, &e);) {
      if (e.kind == UlogEntryRegistry)
        std::printf("  %s\\%s : %s  [%s]\n", RootName(e.root).c_str(), Utf8(e.where).c_str(),
                    Utf8(e.name).c_str(), RuleName(e.rule));
      else
        std::printf("  %s [%s] %s  [%s]\n", Utf8(e.where).c_str(), Utf8(e.section).c_str(),
                    Utf8(e.name).c_str(), RuleName(e.rule));
    }
  }
  std::printf("installed items: %u\n", log.itemCount);
  UlogItem it;
  for (UlogFirstItem(file, log, &c); UlogNextItem(&c, &it);) {
    std::string flags = FlagNames(it.flags);
    std::string name = Utf8(it.name);
    // The backslash appears only with a name, so an item without one shows its folder alone. The
    // temporary strings behind c_str() live until printf returns.
    std::printf("  %s%s%s%s\n", Utf8(it.folder).c_str(), name.empty() ? "" : "\\", name.c_str(),
                flags.empty() ? "" : ("  [" + flags + "]").c_str());
  }
  if (log.hasShortcuts) {
    std::printf("shortcuts: %u\n", log.shortcutCount);
    UlogShortcut sc;
    for (UlogFirstShortcut(file, log, &c); UlogNextShortcut(&c, &sc);)
      std::printf("  %s\\%s\n", Utf8(sc.folder).c_str(), Utf8(sc.name).c_str());
  } else {
    std::printf("shortcuts: none recorded\n");
  }
  if (log.hasKey)
    std::printf("uninstall key: %s\\%s\n", RootName(log.rootKey).c_str(),
                Utf8(log.keyPath).c_str());
  else
    std::printf("uninstall key: none recorded\n");
}

int Show(const std::string& path, bool json) {
  std::string why;
  auto read = sw::ReadWholeFile(path, &why);
  if (!read) {
    std::fprintf(stderr, "%s: %s; give the path of an installed uninstaller\n", path.c_str(),
                 why.c_str());
    return 1;
  }
  const std::vector<uint8_t>& file = *read;
  // Must come before the cast below, which would cut a file of exactly 4 GiB to size 0.
  if (file.size() > 0xFFFFFFFFu) {
    std::fprintf(stderr, "%s: larger than 4 GiB; not an uninstaller\n", path.c_str());
    return 1;
  }
  const uint32_t size = uint32_t(file.size());
  uint32_t image = UlogImageEnd(file.data(), size);
  // Clamped to 0, as the unsigned subtraction would wrap to a huge offset for an image end below
  // the header size.
  uint32_t from = image > UlogHeaderSize ? image - UlogHeaderSize : 0;
  UlogLog log;
  UlogResult r = UlogLocate(file.data(), size, from, &log);
  if (r == UlogNoLog) {
    std::fprintf(
        stderr,
        "%s: carries no uninstall log (it does not end with the log's end marker); the setup "
        "that wrote it failed or never finished, or this is not an installed uninstaller\n",
        path.c_str());
    return 1;
  }
  // ShowJson and ShowText are not given the file's size, so only a log that UlogLocate accepts may
  // reach them.
  if (r != UlogOk) {
    std::fprintf(stderr,
                 "%s: the uninstall log is damaged (its chunks or records do not add up to the end "
                 "of the file); nothing in it can be trusted\n",
                 path.c_str());
    return 1;
  }
  if (json)
    ShowJson(file.data(), log);
  else
    ShowText(file.data(), log);
  return 0;
}

}  // namespace

void AddUninstallLogCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand("uninstall-log",
                                 "Show the uninstall log appended to an installed uninstaller");
  // The options are bound by reference and filled when the command line is parsed, after this
  // function has returned; the shared pointers captured by the callback keep them alive until
  // then.
  auto path = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  cmd->add_option("FILE", *path, "the installed uninstaller")->required();
  cmd->add_flag("--json", *json, "print the records as JSON");
  cmd->callback([path, json]() {
    int rc = Show(*path, *json);
    // A callback returns no value, so the exit status travels out of the parse as an exception; on
    // 0 it returns normally.
    if (rc) throw CLI::RuntimeError(rc);
  });
}
