#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/codec/checksum.h"
#include "core/uninstall/log_format.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies by length, since the next field follows a log string directly and no NUL ends it.
std::string Str(UlogText t) { return std::string(t.text, t.length); }

// Writes a log the way the setup program does: list headers first with a zero count,
// patched once the records are written.
struct LogWriter {
  Bytes out;
  void Raw(const uint8_t* p, uint32_t n) {
    ASSERT_GT(n, 0u);
    out.insert(out.end(), p, p + n);
  }
  size_t BeginList(uint16_t id) {
    uint8_t b[UlogListHeaderSize];
    size_t at = out.size();
    Raw(b, UlogPutListHeader(b, sizeof b, id, 0, 0));
    return at;
  }
  void EndList(size_t at, uint16_t id, uint32_t count) {
    UlogPutListHeader(out.data() + at, UlogListHeaderSize, id, uint32_t(out.size() - at - 8),
                      count);
  }
  void Item(const char* folder, const char* name, uint8_t flags) {
    uint8_t b[UlogRecordBufferSize];
    Raw(b, UlogPutFileRecord(b, sizeof b, folder, uint32_t(strlen(folder)), name,
                             uint32_t(strlen(name)), flags));
  }
  void ItemFor(const char* install, const char* path, uint8_t flags) {
    uint8_t b[UlogRecordBufferSize];
    Raw(b, UlogPutItemForPath(b, sizeof b, install, path, flags));
  }
  void Shortcut(const char* link) {
    uint8_t b[UlogRecordBufferSize];
    Raw(b, UlogPutShortcutForPath(b, sizeof b, link));
  }
  void Key(const char* path) {
    uint8_t b[600];
    Raw(b, UlogPutKeyChunk(b, sizeof b, UlogRootLocalMachine, path, uint32_t(strlen(path))));
  }
  void End() {
    uint8_t b[8];
    Raw(b, UlogPutEnd(b, sizeof b));
  }
};

// A program image stand-in: bytes that hold the items header pattern, so the locating
// rule has something to skip, then the 8 spare bytes the log overwrites.
Bytes Image() {
  Bytes b(80, 0xCC);
  const uint8_t decoy[] = {0x35, 0x12, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};
  // The decoy at 64 claims 16 bytes of content, so its chunk would end at 88. With the log laid
  // over the bytes from 72 on, that is 16 bytes into the first chunk and no header, so the decoy
  // does not chain and must be passed over.
  for (int i = 0; i < 8; ++i) b[64 + i] = decoy[i], b[72 + i] = 0xEE;
  return b;
}

// Image with the log written over its last 8 bytes.
Bytes WithLog(const Bytes& log) {
  Bytes file = Image();
  file.resize(file.size() - 8);
  file.insert(file.end(), log.begin(), log.end());
  return file;
}

// The items take 18, 16, 29 and 11 bytes, which with the count gives the list a length of 78.
// DamagedLogsAreRefused reaches into the first item and the key by offset, so their place and size
// matter there.
Bytes FullLog() {
  LogWriter w;
  size_t items = w.BeginList(UlogIdItems);
  w.ItemFor("C:\\Apps\\Tool\\", "C:\\Apps\\Tool\\bin\\tool.exe", 0);
  w.ItemFor("C:\\Apps\\Tool\\", "C:\\Apps\\Tool\\readme.txt", 0);
  w.ItemFor("C:\\Apps\\Tool\\", "C:\\WINDOWS\\SYSTEM\\lib.dll", LogShared | LogSelfRegistered);
  // The closing backslash marks a folder: it is logged as .\data with an empty name.
  w.ItemFor("C:\\Apps\\Tool\\", "C:\\Apps\\Tool\\data\\", 0);
  w.EndList(items, UlogIdItems, 4);
  size_t sc = w.BeginList(UlogIdShortcuts);
  w.Shortcut("C:\\Menu\\Programs\\Tool\\Tool.lnk");
  w.EndList(sc, UlogIdShortcuts, 1);
  w.Key("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool");
  w.End();
  return w.out;
}

// Needs a log that UlogLocate has accepted. Lists each item as folder, name and decimal flags, in
// the order of the log.
std::vector<std::string> Items(const Bytes& f, const UlogLog& log) {
  std::vector<std::string> r;
  UlogCursor c;
  UlogItem it;
  for (UlogFirstItem(f.data(), log, &c); UlogNextItem(&c, &it);)
    r.push_back(Str(it.folder) + "|" + Str(it.name) + "|" + std::to_string(it.flags));
  return r;
}

}  // namespace

TEST(UninstallLog, RoundTripOfEveryRecordKind) {
  Bytes f = WithLog(FullLog());
  UlogLog log;
  ASSERT_EQ(UlogLocate(f.data(), uint32_t(f.size()), 0, &log), UlogOk);
  EXPECT_EQ(log.start, Image().size() - 8);
  EXPECT_EQ(Items(f, log),
            (std::vector<std::string>{".\\bin|tool.exe|0", ".|readme.txt|0",
                                      "C:\\WINDOWS\\SYSTEM|lib.dll|5", ".\\data||0"}));
  ASSERT_TRUE(log.hasShortcuts);
  UlogCursor c;
  UlogShortcut s;
  UlogFirstShortcut(f.data(), log, &c);
  ASSERT_TRUE(UlogNextShortcut(&c, &s));
  EXPECT_EQ(Str(s.folder), "C:\\Menu\\Programs\\Tool");
  EXPECT_EQ(Str(s.name), "Tool.lnk");
  EXPECT_FALSE(UlogNextShortcut(&c, &s));
  ASSERT_TRUE(log.hasKey);
  EXPECT_EQ(log.rootKey, UlogRootLocalMachine);
  EXPECT_EQ(Str(log.keyPath), "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool");
}

TEST(UninstallLog, ExactBytesOfAMinimalLog) {
  LogWriter w;
  size_t items = w.BeginList(UlogIdItems);
  w.Item(".", "a", 2);
  w.EndList(items, UlogIdItems, 1);
  w.End();
  const Bytes expect = {0x35, 0x12, 0, 0,   11, 0,    0,    0, 1, 0, 0, 0, 1, 0,
                        '.',  1,    0, 'a', 2,  0x7F, 0x7F, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(w.out, expect);
  uint8_t key[32];
  ASSERT_EQ(UlogPutKeyChunk(key, sizeof key, UlogRootLocalMachine, "K", 1), 15u);
  EXPECT_EQ(Bytes(key, key + 15), (Bytes{0x38, 0x12, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0x80, 1, 0, 'K'}));
}

TEST(UninstallLog, OptionalChunksMayBeAbsent) {
  LogWriter w;
  size_t items = w.BeginList(UlogIdItems);
  // Even without an item the list is written, with a count of 0, since a log needs its items
  // header; shortcuts may be left out altogether.
  w.EndList(items, UlogIdItems, 0);
  w.Key("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X");
  w.End();
  Bytes f = WithLog(w.out);
  UlogLog log;
  ASSERT_EQ(UlogLocate(f.data(), uint32_t(f.size()), 0, &log), UlogOk);
  EXPECT_EQ(log.itemCount, 0u);
  EXPECT_FALSE(log.hasShortcuts);
  EXPECT_TRUE(log.hasKey);
}

// A path inside the install folder is stored relative to it with a leading "."; one outside stays
// absolute. Toolbox stays absolute because the match must include the backslash behind Tool.
TEST(UninstallLog, ItemForPathFollowsTheInstallFolderRule) {
  struct Case {
    const char *path, *folder, *name;
  } cases[] = {
      {"C:\\Apps\\Tool\\bin\\tool.exe", ".\\bin", "tool.exe"},
      {"C:\\Apps\\Tool\\data\\img\\a.bmp", ".\\data\\img", "a.bmp"},
      {"C:\\Apps\\Tool\\readme.txt", ".", "readme.txt"},
      {"c:\\apps\\tool\\x.dat", ".", "x.dat"},  // case of letters ignored
      {"C:\\WINDOWS\\SYSTEM\\lib.dll", "C:\\WINDOWS\\SYSTEM", "lib.dll"},
      {"C:\\Apps\\Tool\\data\\", ".\\data", ""},
      {"C:\\Apps\\Toolbox\\a", "C:\\Apps\\Toolbox", "a"},
  };
  for (const Case& c : cases) {
    uint8_t b[UlogRecordBufferSize];
    uint32_t n = UlogPutItemForPath(b, sizeof b, "C:\\Apps\\Tool\\", c.path, 0);
    ASSERT_GT(n, 0u) << c.path;
    std::string want;
    // Puts the expected record together by hand: a length byte, a zero for its high half, then the
    // characters. This holds only for strings short enough to fit one length byte. The zero added
    // after the loop is the flags byte.
    for (const char* s : {c.folder, c.name}) {
      want += char(strlen(s));
      want += '\0';
      want += s;
    }
    want += '\0';
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), n), want) << c.path;
  }
}

TEST(UninstallLog, EncodersRefuseWhatDoesNotFit) {
  uint8_t b[16];
  EXPECT_EQ(UlogPutHeader(b, 7, UlogIdEnd, 0), 0u);
  EXPECT_EQ(UlogPutString(b, 5, "abcd", 4), 0u);
  EXPECT_EQ(UlogPutString(b, 6, "abcd", 4), 6u);
  EXPECT_EQ(UlogPutFileRecord(b, 6, "a", 1, "b", 1, 0), 0u);  // no room for the flags
  EXPECT_EQ(UlogPutFileRecord(b, 7, "a", 1, "b", 1, 0), 7u);
  EXPECT_EQ(UlogPutItemForPath(b, sizeof b, "C:\\A\\", "C:\\A\\verylongfolder\\x", 0), 0u);
  EXPECT_EQ(UlogPutKeyChunk(b, sizeof b, 0, "abc", 3), 0u);
  // A length a u16 cannot hold would cut the record: refused, not truncated.
  std::string big(70000, 'x');
  std::vector<uint8_t> large(80000);
  EXPECT_EQ(UlogPutString(large.data(), uint32_t(large.size()), big.data(), uint32_t(big.size())),
            0u);
}

TEST(UninstallLog, DamagedLogsAreRefused) {
  const Bytes good = WithLog(FullLog());
  const uint32_t start = uint32_t(Image().size() - 8);
  struct Case {
    const char* what;
    UlogResult want;
    void (*damage)(Bytes&, uint32_t start);
  } cases[] = {
      {"no end marker", UlogNoLog, [](Bytes& f, uint32_t) { f.back() = 1; }},
      {"cut short", UlogNoLog, [](Bytes& f, uint32_t) { f.resize(f.size() - 3); }},
      {"items length past the end", UlogDamaged,
       [](Bytes& f, uint32_t s) {
         f[s + 4] = 0xFF, f[s + 5] = 0xFF, f[s + 6] = 0xFF, f[s + 7] = 0x7F;
       }},
      {"items length one short", UlogDamaged, [](Bytes& f, uint32_t s) { f[s + 4]--; }},
      {"count larger than the records", UlogDamaged, [](Bytes& f, uint32_t s) { f[s + 8] = 9; }},
      {"count smaller than the records", UlogDamaged, [](Bytes& f, uint32_t s) { f[s + 8] = 3; }},
      {"string length past its chunk", UlogDamaged, [](Bytes& f, uint32_t s) { f[s + 12] = 0xF0; }},
      {"NUL inside a name", UlogDamaged, [](Bytes& f, uint32_t s) { f[s + 12 + 2 + 5 + 2] = 0; }},
      {"packed flag on the first chunk", UlogDamaged, [](Bytes& f, uint32_t s) { f[s + 2] = 1; }},
      {"key length one more", UlogDamaged,
       [](Bytes& f, uint32_t) {
         // the key chunk's length field sits 8 + 6 + path bytes before the end marker
         size_t k = f.size() - 8 - (8 + 6 + 56);
         f[k + 4]++;
       }},
  };
  for (const Case& c : cases) {
    Bytes f = good;
    c.damage(f, start);
    UlogLog log;
    EXPECT_EQ(UlogLocate(f.data(), uint32_t(f.size()), 0, &log), c.want) << c.what;
  }
  UlogLog log;
  Bytes plain = Image();
  EXPECT_EQ(UlogLocate(plain.data(), uint32_t(plain.size()), 0, &log), UlogNoLog);
  EXPECT_EQ(UlogLocate(good.data(), 0, 0, &log), UlogNoLog);
  EXPECT_EQ(UlogLocate(good.data(), 19, 0, &log), UlogNoLog);
  // Searching from past the log's start finds no start.
  EXPECT_EQ(UlogLocate(good.data(), uint32_t(good.size()), start + 1, &log), UlogDamaged);
}

// A folder is either "." with what follows it, taken from the install folder, or an absolute path;
// ".x" and "relative" are neither. A ".." part is refused wherever it stands, and so is a name
// with a backslash or colon, which could lead to another folder or drive. The result is the length
// without the NUL, or 0.
TEST(UninstallLog, JoinPathMakesSafePathsOnly) {
  auto t = [](const char* s) { return UlogText{s, uint32_t(strlen(s))}; };
  struct Case {
    const char *folder, *name, *want;  // want "" = refused
  } cases[] = {
      {".", "readme.txt", "C:\\Apps\\Tool\\readme.txt"},
      {".\\bin", "tool.exe", "C:\\Apps\\Tool\\bin\\tool.exe"},
      {".\\data", "", "C:\\Apps\\Tool\\data"},
      {".", "", "C:\\Apps\\Tool"},
      {"C:\\WINDOWS\\SYSTEM", "lib.dll", "C:\\WINDOWS\\SYSTEM\\lib.dll"},
      {"\\\\srv\\share", "f", "\\\\srv\\share\\f"},
      {".\\..\\Other", "f", ""},
      {"C:\\A\\..\\B", "f", ""},
      {".", "..", ""},
      {".", "a\\b", ""},
      {".", "c:x", ""},
      {"relative", "f", ""},
      {"", "f", ""},
      {".x", "f", ""},
  };
  for (const Case& c : cases) {
    char out[64];
    uint32_t n = UlogJoinPath(out, sizeof out, "C:\\Apps\\Tool\\", t(c.folder), t(c.name));
    EXPECT_EQ(n ? std::string(out, n) : std::string(), c.want) << c.folder << " | " << c.name;
  }
  char tiny[8];
  EXPECT_EQ(UlogJoinPath(tiny, sizeof tiny, "C:\\Apps\\Tool", t("."), t("x")), 0u);
  EXPECT_EQ(UlogJoinPath(tiny, sizeof tiny, "C:\\A", t("."), t("xy")), 7u);  // fits with its NUL
}

TEST(UninstallLog, OnlyRegistrationKeysAreRemovable) {
  auto t = [](const char* s) { return UlogText{s, uint32_t(strlen(s))}; };
  EXPECT_TRUE(
      UlogIsRegistrationKey(t("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool")));
  EXPECT_TRUE(
      UlogIsRegistrationKey(t("SOFTWARE\\microsoft\\Windows\\CurrentVersion\\Uninstall\\T")));
  EXPECT_FALSE(
      UlogIsRegistrationKey(t("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\")));
  EXPECT_FALSE(
      UlogIsRegistrationKey(t("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\\\")));
  EXPECT_FALSE(UlogIsRegistrationKey(t("Software\\Microsoft")));
}

TEST(UninstallLog, ImageEndOfAProgramImage) {
  Bytes notpe(100, 0);
  EXPECT_EQ(UlogImageEnd(notpe.data(), uint32_t(notpe.size())), 0u);
  Bytes pe(0x400, 0);
  pe[0] = 'M', pe[1] = 'Z', pe[0x3C] = 0x80;
  pe[0x80] = 'P', pe[0x81] = 'E';
  pe[0x86] = 1;                                // one section
  pe[0x94] = 0xE0;                             // optional header size
  pe[0x98 + 60] = 0x00, pe[0x98 + 61] = 0x02;  // SizeOfHeaders 0x200
  size_t sec = 0x98 + 0xE0;
  pe[sec + 16 + 1] = 0x02;  // raw size 0x200
  pe[sec + 20 + 1] = 0x02;  // raw at 0x200
  EXPECT_EQ(UlogImageEnd(pe.data(), uint32_t(pe.size())), 0x400u);
  pe[sec + 16 + 1] = 0x10;  // raw data said to run past the file: clamped
  EXPECT_EQ(UlogImageEnd(pe.data(), uint32_t(pe.size())), 0x400u);
  pe[0x3C] = 0xFF, pe[0x3D] = 0xFF;  // header offset outside the file
  EXPECT_EQ(UlogImageEnd(pe.data(), uint32_t(pe.size())), 0u);
}

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "builder/uninstall_log_cmd.h"
#include "peak_memory.h"

// The log view run as the command line runs it: JSON of a good log, a refusal (status
// 1, nothing printed on stdout) of a damaged one; the JSON of a long log written as it is
// read, in memory that stays near the log's size.
TEST(UninstallLog, ViewCommand) {
  std::string dir = ::testing::TempDir();
  Bytes good = WithLog(FullLog()), bad = good;
  bad[Image().size() - 8 + 4] ^= 1;
  uint64_t grown = 0;
  auto run = [&](const Bytes& f, std::string* out) {
    std::string path = dir + "/ulog_view.bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), f.size());
    CLI::App app;
    AddUninstallLogCommand(app);
    const char* argv[] = {"setwright", "uninstall-log", path.c_str(), "--json"};
    testing::internal::CaptureStdout();
    int rc = 0;
    grown = swtest::PeakGrowth([&] {
      try {
        app.parse(4, const_cast<char**>(argv));
      } catch (const CLI::Error& e) {
        rc = e.get_exit_code();
      }
      std::fflush(stdout);
    });
    *out = testing::internal::GetCapturedStdout();
    return rc;
  };
  std::string out;
  ASSERT_EQ(run(good, &out), 0);
  const nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(j["items"].size(), 4u);
  EXPECT_EQ(j["items"][0],
            (nlohmann::json{{"folder", ".\\bin"}, {"name", "tool.exe"}, {"flags", 0}}));
  EXPECT_EQ(j["items"][2]["flags"], 5);
  EXPECT_EQ(j["shortcuts"][0]["name"], "Tool.lnk");
  EXPECT_EQ(j["key"]["root"], "HKLM");
  EXPECT_EQ(run(bad, &out), 1);
  EXPECT_EQ(out, "");

  LogWriter w;
  const uint32_t kItems = swtest::kMemoryMeasured ? 400000 : 20000;
  size_t items = w.BeginList(UlogIdItems);
  for (uint32_t i = 0; i < kItems; ++i)
    w.Item(".\\data\\sub", ("file" + std::to_string(i) + ".dat").c_str(), 0);
  w.EndList(items, UlogIdItems, kItems);
  w.End();
  const Bytes longLog = WithLog(w.out);
  ASSERT_EQ(run(longLog, &out), 0);
  EXPECT_EQ(nlohmann::json::parse(out)["items"].size(), kItems);
  if (swtest::kMemoryMeasured) {
    EXPECT_LT(grown, 4 * longLog.size()) << "for a log of " << longLog.size() << " bytes";
  }
}

#include "core/uninstall/wininit.h"

TEST(UninstallLog, WininitDeletionLines) {
  struct Case {
    const char *ini, *want;
  } cases[] = {
      {"", "[Rename]\r\nNUL=C:\\A~1\\X.EXE\r\n"},
      {"[Other]\r\nk=v", "[Other]\r\nk=v\r\n[Rename]\r\nNUL=C:\\A~1\\X.EXE\r\n"},
      // Behind the lines already there: a replacement scheduled earlier happens first.
      {"[rename]\r\nC:\\F=C:\\F.$$A\r\n[Next]\r\n",
       "[rename]\r\nC:\\F=C:\\F.$$A\r\nNUL=C:\\A~1\\X.EXE\r\n[Next]\r\n"},
      {"[Rename]\r\nNUL=C:\\OLD", "[Rename]\r\nNUL=C:\\OLD\r\nNUL=C:\\A~1\\X.EXE\r\n"},
      {"[a]\r\n [Rename]", "[a]\r\n [Rename]\r\nNUL=C:\\A~1\\X.EXE\r\n"},
  };
  for (const Case& c : cases) {
    char out[128];
    uint32_t n =
        WininitAddDeletion(out, sizeof out, c.ini, uint32_t(strlen(c.ini)), "C:\\A~1\\X.EXE");
    EXPECT_EQ(std::string(out, n), c.want) << c.ini;
  }
  char small[16];
  EXPECT_EQ(WininitAddDeletion(small, sizeof small, "", 0, "C:\\A~1\\X.EXE"), 0u);
  char out[64];
  EXPECT_EQ(WininitAddDeletion(out, sizeof out, "", 0, "C:\\A\r\n[x]"), 0u);
}

// ---- The chunks in front of the installed items: install folder, texts, entries.

namespace {

// A log as a setup that knows them writes it: Places, Texts, Entries, then the rest.
Bytes LogWithEntries() {
  LogWriter w;
  uint8_t b[600];
  w.Raw(b, UlogPutPlacesChunk(b, sizeof b, "C:\\Apps\\Tool"));
  const char texts[] =
      "\x02\x00"
      "Deinstallation\0"
      "Möchten Sie %s entfernen?";  // with its last NUL
  w.Raw(b, UlogPutHeader(b, sizeof b, UlogIdTexts, sizeof texts));
  w.Raw(reinterpret_cast<const uint8_t*>(texts), sizeof texts);
  size_t entries = w.BeginList(UlogIdEntries);
  uint32_t sum = 0;
  auto entry = [&](uint8_t kind, uint8_t rule, uint8_t created, uint32_t root, const char* where,
                   const char* section, const char* name, const char* data) {
    uint32_t n = UlogPutEntry(b, sizeof b, kind, rule, created, root, where, section, name, data,
                              uint32_t(strlen(data)));
    sum = ChecksumUpdate(sum, b, n);
    w.Raw(b, n);
  };
  entry(UlogEntryRegistry, RemoveValueAndEmpty, 2, UlogRootCurrentUser, "Software\\Example\\Tool",
        "", "Path", "C:\\Apps\\Tool\\tool.exe");
  entry(UlogEntryIni, RemoveWhole, 1, 0, "C:\\Apps\\Tool\\tool.ini", "Settings", "Installed",
        "20261218");
  uint8_t s[4] = {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16), uint8_t(sum >> 24)};
  w.Raw(s, 4);
  UlogPutListHeader(w.out.data() + entries, UlogListHeaderSize, UlogIdEntries,
                    uint32_t(w.out.size() - entries - 8), 2);
  Bytes rest = FullLog();
  w.out.insert(w.out.end(), rest.begin(), rest.end());
  return w.out;
}

// The rule an earlier reader follows: the first header of one of its first `starters`
// chunks from which its chunks, in `order`, chain onto the end marker. Kept here apart
// from the reader, so that this test holds the logs written now to it.
uint32_t EarlierReaderStart(const Bytes& f, const std::vector<uint32_t>& order, size_t starters) {
  auto u16 = [&](size_t p) { return uint32_t(f[p] | f[p + 1] << 8); };
  auto u32 = [&](size_t p) { return u16(p) | u16(p + 2) << 16; };
  auto is = [&](size_t p, uint32_t id) { return u16(p) == id && u16(p + 2) == 0; };
  const size_t marker = f.size() - 8;
  for (size_t p = 0; p + 8 <= marker; ++p) {
    if (std::none_of(order.begin(), order.begin() + starters,
                     [&](uint32_t id) { return is(p, id); }))
      continue;
    // Walks the chunks from p. The inner loop passes over kinds that are absent, and step only
    // moves forward, so a chunk that is unknown, repeated or out of order uses up the list and
    // fails. The walk must land exactly on the marker.
    size_t at = p, step = 0;
    bool ok = true;
    while (ok && at < marker) {
      if (marker - at < 8) {
        ok = false;
        break;
      }
      while (step < order.size() && !is(at, order[step])) ++step;
      if (step == order.size()) ok = false;
      ++step;
      at += 8 + uint64_t(u32(at + 4));
    }
    if (ok && at == marker) return uint32_t(p);
  }
  // 0 can stand for "not found" because the logs tested here begin behind an image.
  return 0;
}

// The first format: installed items, shortcuts, key.
uint32_t FirstFormatStart(const Bytes& f) {
  return EarlierReaderStart(f, {UlogIdItems, UlogIdShortcuts, UlogIdKey}, 1);
}

}  // namespace

TEST(UninstallLog, EntriesTextsAndPlacesRoundTrip) {
  Bytes f = WithLog(LogWithEntries());
  UlogLog log;
  ASSERT_EQ(UlogLocate(f.data(), uint32_t(f.size()), 0, &log), UlogOk);
  EXPECT_EQ(log.start, Image().size() - 8);
  ASSERT_TRUE(log.hasPlaces);
  EXPECT_EQ(Str(log.installFolder), "C:\\Apps\\Tool");
  UlogCursor c;
  UlogText t;
  std::vector<std::string> texts;
  for (UlogFirstText(f.data(), log, &c); UlogNextText(&c, &t);) texts.push_back(Str(t));
  EXPECT_EQ(texts, (std::vector<std::string>{"Deinstallation", "Möchten Sie %s entfernen?"}));
  UlogEntry e;
  UlogFirstEntry(f.data(), log, &c);
  ASSERT_TRUE(UlogNextEntry(&c, &e));
  EXPECT_EQ(e.kind, UlogEntryRegistry);
  EXPECT_EQ(e.rule, RemoveValueAndEmpty);
  EXPECT_EQ(e.created, 2);
  EXPECT_EQ(e.root, UlogRootCurrentUser);
  EXPECT_EQ(Str(e.where), "Software\\Example\\Tool");
  EXPECT_EQ(Str(e.section), "");
  EXPECT_EQ(Str(e.name), "Path");
  EXPECT_EQ(e.length, 21u);
  // The entry carries the length and checksum of the data that was written, here 21 characters.
  EXPECT_EQ(e.checksum, ChecksumUpdate(0, "C:\\Apps\\Tool\\tool.exe", 21));
  ASSERT_TRUE(UlogNextEntry(&c, &e));
  EXPECT_EQ(e.kind, UlogEntryIni);
  EXPECT_EQ(Str(e.where) + "|" + Str(e.section) + "|" + Str(e.name),
            "C:\\Apps\\Tool\\tool.ini|Settings|Installed");
  EXPECT_FALSE(UlogNextEntry(&c, &e));
  EXPECT_EQ(Items(f, log).size(), 4u);
  EXPECT_TRUE(log.hasShortcuts && log.hasKey);
}

// The code page behind the uninstaller's texts: a text of decimal digits naming 1 to
// 65535; anything else names none, so that a log whose Texts chunk holds no such text
// (or a text that only starts with digits) leaves the uninstaller's texts as they were.
TEST(UninstallLog, CodePageBehindTheTexts) {
  struct Case {
    const char* text;
    uint32_t codePage;
  } cases[] = {
      {"1250", 1250}, {"932", 932}, {"65535", 65535}, {"65536", 0},     {"4294968546", 0},
      {"", 0},        {"0", 0},     {"12a", 0},       {"Uninstall", 0}, {"-1250", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UlogCodePageOf(UlogText{c.text, uint32_t(strlen(c.text))}), c.codePage) << c.text;
}

TEST(UninstallLog, AReaderOfTheFirstFormatFindsTheSameLog) {
  // The chunks in front are skipped by the first format's rule: it finds the installed
  // items where the seed layout starts, and reads the same records there.
  Bytes f = WithLog(LogWithEntries());
  uint32_t first = FirstFormatStart(f);
  ASSERT_GT(first, 0u);
  EXPECT_EQ(f.size() - first, FullLog().size());
  EXPECT_TRUE(std::equal(f.begin() + first, f.end(), FullLog().begin()));
  UlogLog log;
  // Starting the search at the items header leaves out the chunks in front, as an earlier reader
  // would, and what remains must still be a whole log.
  ASSERT_EQ(UlogLocate(f.data(), uint32_t(f.size()), first, &log), UlogOk);
  EXPECT_FALSE(log.hasPlaces || log.hasTexts || log.hasEntries);
  EXPECT_EQ(Items(f, log).size(), 4u);
}

TEST(UninstallLog, DamagedChunksInFrontAreRefused) {
  const Bytes good = WithLog(LogWithEntries());
  const uint32_t start = uint32_t(Image().size() - 8);
  UlogLog log;
  ASSERT_EQ(UlogLocate(good.data(), uint32_t(good.size()), 0, &log), UlogOk);
  const uint32_t entries = log.entriesAt;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"a flipped byte in an entry", [&](Bytes& f) { f[entries + 1] ^= 1; }},
      {"the entries' checksum", [&](Bytes& f) { f[log.entriesEnd] ^= 1; }},
  };
  for (const Case& c : cases) {
    Bytes f = good;
    c.damage(f);
    EXPECT_EQ(UlogLocate(f.data(), uint32_t(f.size()), 0, &log), UlogDamaged) << c.what;
  }
  // A header in front that no longer chains is not the log's start: the log begins at
  // the next one, without what the broken chunk held.
  Bytes f = good;
  // The first chunk's length goes from 14 to 15, so its end misses the next header by one byte and
  // the search moves on to the texts.
  f[start + 4]++;
  ASSERT_EQ(UlogLocate(f.data(), uint32_t(f.size()), 0, &log), UlogOk);
  EXPECT_FALSE(log.hasPlaces);
  EXPECT_TRUE(log.hasTexts && log.hasEntries);
  // The chunks in front without the installed items, or after them, make no log.
  LogWriter w;
  uint8_t b[64];
  w.Raw(b, UlogPutPlacesChunk(b, sizeof b, "C:\\A"));
  w.Key("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X");
  w.End();
  Bytes noItems = WithLog(w.out);
  // The marker is there, so the answer is a damaged log and not a missing one.
  EXPECT_EQ(UlogLocate(noItems.data(), uint32_t(noItems.size()), 0, &log), UlogDamaged);
  LogWriter late;
  size_t items = late.BeginList(UlogIdItems);
  late.EndList(items, UlogIdItems, 0);
  late.Raw(b, UlogPutPlacesChunk(b, sizeof b, "C:\\A"));
  late.End();
  Bytes after = WithLog(late.out);
  EXPECT_EQ(UlogLocate(after.data(), uint32_t(after.size()), 0, &log), UlogDamaged);
}

// The Parents chunk stands where the setup begins its log: behind the uninstaller's own
// Places and Texts, in front of the entries. A reader of the first format passes over it
// and finds the same installed items. Logs of setups from before carry it in front of
// Places, right behind the program image, and read as they did.
TEST(UninstallLog, ParentsChunkWhereTheSetupBeginsItsLog) {
  uint8_t parents[16];
  ASSERT_EQ(UlogPutParentsChunk(parents, sizeof parents, 2), 9u);
  EXPECT_EQ(Bytes(parents, parents + 9), (Bytes{0x57, 0x12, 0, 0, 1, 0, 0, 0, 2}));
  EXPECT_EQ(UlogPutParentsChunk(parents, 8, 2), 0u);
  EXPECT_EQ(UlogPutParentsChunk(parents, sizeof parents, 256), 0u);
  const Bytes rest = LogWithEntries();
  const uint32_t start = uint32_t(Image().size() - 8);
  UlogLog read;
  ASSERT_EQ(UlogLocate(WithLog(rest).data(), uint32_t(WithLog(rest).size()), 0, &read), UlogOk);
  const uint32_t at = read.entriesAt - UlogListHeaderSize - start;  // in the log's bytes
  Bytes log = rest;
  log.insert(log.begin() + at, parents, parents + 9);
  Bytes f = WithLog(log);
  ASSERT_EQ(UlogLocate(f.data(), uint32_t(f.size()), 0, &read), UlogOk);
  EXPECT_EQ(read.start, start);
  EXPECT_EQ(read.parentLevels, 2u);
  EXPECT_TRUE(read.hasPlaces && read.hasTexts && read.hasEntries && read.hasShortcuts &&
              read.hasKey);
  EXPECT_EQ(Items(f, read).size(), 4u);
  uint32_t first = FirstFormatStart(f);
  EXPECT_EQ(first, FirstFormatStart(WithLog(rest)) + 9);
  EXPECT_TRUE(std::equal(f.begin() + first, f.end(), FullLog().begin()));

  // Where setups before wrote it.
  Bytes earlier(parents, parents + 9);
  earlier.insert(earlier.end(), rest.begin(), rest.end());
  Bytes e = WithLog(earlier);
  ASSERT_EQ(UlogLocate(e.data(), uint32_t(e.size()), 0, &read), UlogOk);
  EXPECT_EQ(read.start, start);
  EXPECT_EQ(read.parentLevels, 2u);
  EXPECT_TRUE(read.hasPlaces && read.hasTexts && read.hasEntries);

  // Later fields behind the count are passed over; a chunk without the count is damaged.
  Bytes longer = f;
  longer[start + at + 4] = 3;
  longer.insert(longer.begin() + start + at + 9, {0xAB, 0xCD});
  ASSERT_EQ(UlogLocate(longer.data(), uint32_t(longer.size()), 0, &read), UlogOk);
  EXPECT_EQ(read.parentLevels, 2u);
  EXPECT_TRUE(read.hasPlaces && read.hasEntries);
  Bytes empty = f;
  empty[start + at + 4] = 0;
  empty.erase(empty.begin() + start + at + 8);
  EXPECT_EQ(UlogLocate(empty.data(), uint32_t(empty.size()), 0, &read), UlogDamaged);
}

// The Platform chunk of a product for 64-bit Windows stands right in front of the
// installed items: read with its flags, later fields passed over; a reader from before it
// finds the first format's log behind it as before.
TEST(UninstallLog, PlatformChunkInFrontOfTheItems) {
  EXPECT_EQ(Bytes(std::begin(UlogNativePlatformChunk), std::end(UlogNativePlatformChunk)),
            (Bytes{0x70, 0x12, 0, 0, 1, 0, 0, 0, UlogPlatformNative}));
  const Bytes rest = LogWithEntries(), first = FullLog();
  const size_t items = rest.size() - first.size();  // the first format's log begins there
  auto with = [&](const Bytes& chunk) {
    Bytes log = rest;
    log.insert(log.begin() + long(items), chunk.begin(), chunk.end());
    return WithLog(log);
  };
  const Bytes platform(std::begin(UlogNativePlatformChunk), std::end(UlogNativePlatformChunk));
  UlogLog read;
  Bytes f = with(platform);
  ASSERT_EQ(UlogLocate(f.data(), uint32_t(f.size()), 0, &read), UlogOk);
  EXPECT_EQ(read.platform, UlogPlatformNative);
  EXPECT_TRUE(read.hasPlaces && read.hasTexts && read.hasEntries && read.hasKey);
  EXPECT_EQ(Items(f, read).size(), 4u);
  EXPECT_EQ(FirstFormatStart(f), FirstFormatStart(WithLog(rest)) + platform.size());
  // Without it: 0. Longer: the flags, the rest passed over. Without its flags: damaged.
  Bytes plain = WithLog(rest);
  ASSERT_EQ(UlogLocate(plain.data(), uint32_t(plain.size()), 0, &read), UlogOk);
  EXPECT_EQ(read.platform, 0);
  Bytes longer = platform;
  longer[4] = 3;
  longer.insert(longer.end(), {0xAB, 0xCD});
  f = with(longer);
  ASSERT_EQ(UlogLocate(f.data(), uint32_t(f.size()), 0, &read), UlogOk);
  EXPECT_EQ(read.platform, UlogPlatformNative);
  Bytes empty(platform.begin(), platform.begin() + 8);
  empty[4] = 0;
  f = with(empty);
  EXPECT_EQ(UlogLocate(f.data(), uint32_t(f.size()), 0, &read), UlogDamaged);
}
