// `setwright uninstall-log FILE [--json]`: shows the uninstall log appended to an
// installed uninstaller, for publishers checking an installation and for tests.
#include "builder/uninstall_log_cmd.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/uninstall/log_format.h"

namespace {

// Log texts are in the installing system's ANSI code page; shown as Latin-1 so that
// every byte stays visible and the JSON stays valid UTF-8.
std::string Utf8(UlogText t) {
  std::string s;
  for (uint32_t i = 0; i < t.length; ++i) {
    unsigned char c = static_cast<unsigned char>(t.text[i]);
    if (c < 0x80) {
      s += char(c);
    } else {
      s += char(0xC0 | (c >> 6));
      s += char(0x80 | (c & 0x3F));
    }
  }
  return s;
}

std::string RootName(uint32_t root) {
  switch (root) {
    case 0x80000000u:
      return "HKCR";
    case UlogRootCurrentUser:
      return "HKCU";
    case UlogRootLocalMachine:
      return "HKLM";
    case 0x80000003u:
      return "HKU";
    default: {
      char b[16];
      std::snprintf(b, sizeof b, "0x%08X", root);
      return b;
    }
  }
}

std::string FlagNames(uint8_t f) {
  std::string s;
  if (f & LogShared) s += "shared ";
  if (f & LogFont) s += "font ";
  if (f & LogSelfRegistered) s += "selfreg ";
  if (f & ~(LogShared | LogFont | LogSelfRegistered)) s += "other ";
  if (!s.empty()) s.pop_back();
  return s;
}

int Show(const std::string& path, bool json) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be opened; give the path of an installed uninstaller\n",
                 path.c_str());
    return 1;
  }
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() > 0xFFFFFFFFu) {
    std::fprintf(stderr, "%s: larger than 4 GiB; not an uninstaller\n", path.c_str());
    return 1;
  }
  const uint32_t size = uint32_t(file.size());
  uint32_t image = UlogImageEnd(file.data(), size);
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
  if (r != UlogOk) {
    std::fprintf(stderr,
                 "%s: the uninstall log is damaged (its chunks or records do not add up to the end "
                 "of the file); nothing in it can be trusted\n",
                 path.c_str());
    return 1;
  }

  nlohmann::ordered_json j;
  j["start"] = log.start;
  if (log.parentLevels) j["parent_levels"] = log.parentLevels;
  if (log.hasPlaces) j["install_folder"] = Utf8(log.installFolder);
  if (log.hasTexts) {
    j["texts"] = nlohmann::json::array();
    UlogCursor tc;
    UlogText t;
    for (UlogFirstText(file.data(), log, &tc); UlogNextText(&tc, &t);)
      j["texts"].push_back(Utf8(t));
  }
  if (log.hasEntries) {
    j["entries"] = nlohmann::json::array();
    UlogCursor ec;
    UlogEntry e;
    for (UlogFirstEntry(file.data(), log, &ec); UlogNextEntry(&ec, &e);) {
      nlohmann::ordered_json o;
      o["kind"] = e.kind == UlogEntryRegistry ? "registry"
                  : e.kind == UlogEntryIni    ? "ini"
                                              : "unknown";
      o["rule"] = e.rule == RemoveValue           ? "value"
                  : e.rule == RemoveValueAndEmpty ? "value_and_empty"
                  : e.rule == RemoveWhole         ? "whole"
                                                  : "unknown";
      o["created"] = e.created;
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
      j["entries"].push_back(o);
    }
  }
  j["items"] = nlohmann::json::array();
  UlogCursor c;
  UlogItem it;
  for (UlogFirstItem(file.data(), log, &c); UlogNextItem(&c, &it);) {
    j["items"].push_back(
        {{"folder", Utf8(it.folder)}, {"name", Utf8(it.name)}, {"flags", it.flags}});
  }
  j["shortcuts"] = nullptr;
  if (log.hasShortcuts) {
    j["shortcuts"] = nlohmann::json::array();
    UlogShortcut sc;
    for (UlogFirstShortcut(file.data(), log, &c); UlogNextShortcut(&c, &sc);)
      j["shortcuts"].push_back({{"folder", Utf8(sc.folder)}, {"name", Utf8(sc.name)}});
  }
  j["key"] = nullptr;
  if (log.hasKey) j["key"] = {{"root", RootName(log.rootKey)}, {"path", Utf8(log.keyPath)}};

  if (json) {
    std::printf("%s\n", j.dump(2).c_str());
    return 0;
  }
  std::printf("uninstall log at offset %u\n", log.start);
  if (log.hasPlaces) std::printf("install folder: %s\n", Utf8(log.installFolder).c_str());
  if (log.parentLevels)
    std::printf("folders above it the setup created: %u (removed while empty)\n", log.parentLevels);
  if (log.hasTexts)
    std::printf("texts: %zu, the first \"%s\"\n", j["texts"].size(),
                j["texts"].empty() ? "" : j["texts"][0].get<std::string>().c_str());
  if (log.hasEntries) {
    std::printf("registry and INI entries: %zu\n", j["entries"].size());
    for (const auto& e : j["entries"]) {
      std::string rule = e["rule"].get<std::string>();
      if (e["kind"] == "registry")
        std::printf("  %s\\%s : %s  [%s]\n", e["root"].get<std::string>().c_str(),
                    e["key"].get<std::string>().c_str(), e["name"].get<std::string>().c_str(),
                    rule.c_str());
      else
        std::printf("  %s [%s] %s  [%s]\n", e["file"].get<std::string>().c_str(),
                    e["section"].get<std::string>().c_str(), e["key"].get<std::string>().c_str(),
                    rule.c_str());
    }
  }
  std::printf("installed items: %u\n", log.itemCount);
  for (const auto& i : j["items"]) {
    std::string flags = FlagNames(uint8_t(i["flags"].get<int>()));
    std::string name = i["name"].get<std::string>();
    std::printf("  %s%s%s%s\n", i["folder"].get<std::string>().c_str(), name.empty() ? "" : "\\",
                name.c_str(), flags.empty() ? "" : ("  [" + flags + "]").c_str());
  }
  if (log.hasShortcuts) {
    std::printf("shortcuts: %u\n", log.shortcutCount);
    for (const auto& s : j["shortcuts"])
      std::printf("  %s\\%s\n", s["folder"].get<std::string>().c_str(),
                  s["name"].get<std::string>().c_str());
  } else {
    std::printf("shortcuts: none recorded\n");
  }
  if (log.hasKey)
    std::printf("uninstall key: %s\\%s\n", RootName(log.rootKey).c_str(),
                Utf8(log.keyPath).c_str());
  else
    std::printf("uninstall key: none recorded\n");
  return 0;
}

}  // namespace

void AddUninstallLogCommand(CLI::App& app) {
  auto* cmd = app.add_subcommand("uninstall-log",
                                 "Show the uninstall log appended to an installed uninstaller");
  auto path = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  cmd->add_option("FILE", *path, "the installed uninstaller")->required();
  cmd->add_flag("--json", *json, "print the records as JSON");
  cmd->callback([path, json]() {
    int rc = Show(*path, *json);
    if (rc) throw CLI::RuntimeError(rc);
  });
}
