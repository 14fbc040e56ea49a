#pragma once
// Test fixture of the engine tests: writes a real program file (padding up to the stub
// size, then the archive's chunks and the DataBlock) with data volumes beside it, and
// loads it with the archive loader, so the engine runs on what the loader left.
#include <windows.h>
#include <stdint.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/archive/records.h"
#include "core/codec/checksum.h"
#include "core/codec/sha256.h"
#include "robot.h"

namespace fixture {

inline void Put16(std::string& s, uint32_t v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); }
inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i) & 0xFF);
}

// A packed stream made of stored blocks (kind 7; the last one flagged final).
inline std::string Stored(const std::string& bytes) {
  std::string out;
  size_t at = 0;
  do {
    size_t n = bytes.size() - at < 65535 ? bytes.size() - at : 65535;
    bool last = at + n == bytes.size();
    out += char(last ? 0x0F : 0x07);
    Put16(out, uint32_t(n));
    out.append(bytes, at, n);
    at += n;
  } while (at < bytes.size());
  return out;
}

inline uint32_t Checksum(const std::string& bytes) {
  return ChecksumUpdate(0, bytes.data(), bytes.size());
}

// Bytes that differ from one file to the next.
inline std::string Pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) x = x * 1103515245u + 12345u, s[i] = char(x >> 16);
  return s;
}

struct Entry {
  std::string target;
  uint8_t base = BaseInstall, kind = KindLoggedFile, flags = 0, role = 0, shared = 0, post = 0;
  std::string contents;      // the file as installed
  std::string stream;        // its packed stream; empty: Stored(contents)
  bool damaged = false;      // one byte of the stored data changed
  bool ownChecksum = false;  // use `checksum` as it stands
  uint32_t checksum = 0;
  uint32_t versionMS = 0, versionLS = 0, versionLanguage = 0;
  bool times = false;
  FILETIME creation{}, access{}, write{};
  std::string desktopName, desktopArgs;
  bool noData = false;          // packed size 0
  uint32_t baseEntryIndex = 0;  // a patch's base
  // With Archive::digests: the bytes the program file's digest vouches for; unset, the
  // contents (behind the uninstaller image, for the uninstaller), as the builder records.
  std::optional<std::string> vouched;
  // Filled in by Archive::Write:
  uint32_t dataOffset = 0, packedSize = 0;
};

struct Archive {
  std::vector<std::string> texts6;  // text list 6: caption, messages, questions
  std::vector<Entry> entries;
  std::string uninstallerImage;  // chunk present when not empty
  // Chunks of the language, written behind its LanguageBlock: {id, payload}.
  std::vector<std::pair<uint16_t, std::string>> languageChunks;
  std::string defaultFolder = "C:\\App";
  // Logical data offsets at which data volumes 1, 2, ... begin (ascending).
  std::vector<uint32_t> volumeStarts;
  uint32_t stubSize = 0x12000;
  bool digests = false;  // a FileDigests chunk behind the file list

  Archive() {
    for (int i = 0; i < 32; ++i) texts6.push_back("text6." + std::to_string(i) + " %s");
    texts6[0] = "Setup";
    texts6[28] = "Insert disk %d";
  }

  std::string FileEntryRecord(Entry& e) const {
    std::string r(FileEntryFixedSize, '\0');
    if (e.flags & (CheckVersion | CheckLanguage)) {
      Put32(r, e.versionMS), Put32(r, e.versionLS), Put32(r, 0), Put32(r, 0);
      Put32(r, e.versionLanguage);
    }
    if (e.flags & HasFileTimes) {
      const FILETIME* list[] = {&e.creation, &e.access, &e.write};
      for (const FILETIME* t : list) Put32(r, t->dwLowDateTime), Put32(r, t->dwHighDateTime);
    }
    const std::string none;
    const std::string* texts[] = {&e.target, &none, &none, &none, &e.desktopName, &e.desktopArgs};
    for (const std::string* s : texts) r += *s, r += '\0';
    FileEntry* f = reinterpret_cast<FileEntry*>(&r[0]);
    f->entrySize = uint32_t(r.size());
    f->baseFolder = e.base;
    f->launchRole = e.role;
    f->sharedFile = e.shared;
    f->entryKind = e.kind;
    f->postAction = e.post;
    f->entryFlags = e.flags;
    f->checksum = e.ownChecksum ? e.checksum : Checksum(e.contents);
    f->fileSize = uint32_t(e.contents.size());
    f->dataOffset = e.dataOffset;
    f->packedSize = e.packedSize;
    f->baseEntryIndex = e.baseEntryIndex;
    return r;
  }

  static std::string Chunk(uint16_t id, const std::string& payload, uint32_t length) {
    std::string c;
    Put16(c, id), Put16(c, 0), Put32(c, length);
    return c + payload;
  }

  std::string LanguageRecord() const {
    std::string texts;  // after the fixed part
    auto text = [&](const std::string& t) {
      uint32_t at = LanguageBlockSize + uint32_t(texts.size());
      texts += t, texts += '\0';
      return at;
    };
    std::string r(LanguageBlockSize, '\0');
    LanguageBlock* b = reinterpret_cast<LanguageBlock*>(&r[0]);
    b->uninstallName = text("Fixture");
    b->languageName = text("English");
    b->defaultFolder = text(defaultFolder);
    uint32_t list6 = LanguageBlockSize + uint32_t(texts.size());
    Put16(texts, uint32_t(texts6.size()));
    for (const std::string& t : texts6) texts += t, texts += '\0';
    b = reinterpret_cast<LanguageBlock*>(&r[0]);
    b->stringLists[6] = list6;
    return r + texts;
  }

  // Writes the program file at `path` (and its volumes beside it). Returns false when a
  // file cannot be written.
  bool Write(const std::string& path) {
    std::string data;
    for (Entry& e : entries) {
      std::string stream = e.stream.empty() ? Stored(e.contents) : e.stream;
      if (e.damaged && stream.size() > 3) stream[stream.size() / 2 + 1] ^= 0x5A;
      e.dataOffset = uint32_t(data.size());
      e.packedSize = e.noData ? 0 : uint32_t(stream.size());
      if (e.kind == KindFolder || e.kind == KindSourceFile)
        e.packedSize = 0;
      else
        data += stream;
    }
    std::string list;
    Put32(list, uint32_t(entries.size()));
    for (Entry& e : entries) list += FileEntryRecord(e);
    std::string file(stubSize, 'S');
    file += Chunk(ChunkLanguageBlock, LanguageRecord(), uint32_t(LanguageRecord().size()));
    for (const auto& c : languageChunks)
      file += Chunk(c.first, c.second, uint32_t(c.second.size()));
    if (!uninstallerImage.empty())
      file += Chunk(ChunkUninstallerImage, uninstallerImage, uint32_t(uninstallerImage.size()));
    file += Chunk(ChunkFileList, list, uint32_t(list.size()));
    if (digests) {
      std::string all;
      for (const Entry& e : entries) {
        std::string bytes =
            e.vouched ? *e.vouched : (e.flags & IsUninstaller ? uninstallerImage : "") + e.contents;
        uint8_t d[Sha256Size];
        Sha256Of(bytes.data(), bytes.size(), d);
        all.append(reinterpret_cast<char*>(d), Sha256Size);
      }
      file += Chunk(ChunkFileDigests, all, uint32_t(all.size()));
    }
    std::vector<uint32_t> starts = volumeStarts;
    starts.push_back(uint32_t(data.size()));
    uint32_t l0 = starts[0];
    std::string block;
    Put32(block, l0);
    block.append(data, 0, l0);
    file += Chunk(ChunkDataBlock, block, l0 + 4);
    if (!WriteAll(path, file)) return false;
    for (size_t v = 1; v < starts.size(); ++v) {
      std::string volume;
      uint32_t from = starts[v - 1], to = starts[v];
      Put32(volume, to - from);
      volume.append(data, from, to - from);
      if (!WriteAll(VolumeName(path, uint32_t(v)), volume)) return false;
    }
    return true;
  }

  static std::string VolumeName(const std::string& path, uint32_t n) {
    char ext[16];
    wsprintfA(ext, ".D%2.2d", n);
    size_t dot = path.find_last_of(".\\");
    std::string stem = dot != std::string::npos && path[dot] == '.' ? path.substr(0, dot) : path;
    return stem + ext;
  }

  static bool WriteAll(const std::string& path, const std::string& bytes) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD w = 0;
    BOOL ok = bytes.empty() || WriteFile(f, bytes.data(), DWORD(bytes.size()), &w, nullptr);
    CloseHandle(f);
    return ok && w == bytes.size();
  }
};

// Answers the message boxes of this process from a thread of its own, the way a user
// would: each step waits for a box saying `text`, runs `before`, then presses `answer`.
// A step with an empty answer expects no box at all within `wait` milliseconds.
struct Step {
  Step(std::string t, std::string a, std::function<void()> b = nullptr, DWORD w = 0)
      : text(std::move(t)), answer(std::move(a)), before(std::move(b)), wait(w) {}
  std::string text, answer;
  std::function<void()> before;
  DWORD wait;
};
struct Answerer {
  std::vector<Step> steps;
  std::string failure;
  std::vector<std::string> seen;  // the texts of the boxes answered
  HANDLE thread = nullptr;
  static DWORD WINAPI Run(void* self) {
    Answerer* a = static_cast<Answerer*>(self);
    DWORD pid = GetCurrentProcessId();
    for (Step& s : a->steps) {
      HWND box = robot::WaitMessageBox(pid, s.text, s.wait);
      if (s.answer.empty()) {
        if (box)
          a->failure = "unexpected message box \"" + robot::GetText(GetDlgItem(box, 0xFFFF)) + "\"";
        for (const char* any : {"No", "Abort", "OK", "Cancel"})
          if (box && robot::AnswerMessageBox(pid, "", any, 500)) break;
        continue;
      }
      if (!box) {
        a->failure = robot::LastError();
        return 1;
      }
      a->seen.push_back(robot::GetText(GetDlgItem(box, 0xFFFF)));
      if (s.before) s.before();
      if (!robot::AnswerMessageBox(pid, s.text, s.answer)) {
        a->failure = robot::LastError();
        return 1;
      }
      robot::WaitNoMessageBox(pid);
    }
    return 0;
  }
  void Start() { thread = CreateThread(nullptr, 0, Run, this, 0, nullptr); }
  // Waits for the thread; the failure, or "" when every step went as expected.
  std::string Finish() {
    WaitForSingleObject(thread, 60000);
    CloseHandle(thread);
    thread = nullptr;
    return failure;
  }
};

// A second process that holds a file open (tests/win32/helpers/engine_holder.cpp).
struct Holder {
  PROCESS_INFORMATION process{};
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "engine_holder_ready");
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "engine_holder_release");
  bool Hold(const std::string& path, const char* mode = "share0") {
    ResetEvent(ready);
    ResetEvent(release);
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string line = exe;
    line = "\"" + line.substr(0, line.rfind('\\') + 1) + "engine_holder.exe\" \"" + path + "\" " +
           mode;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &process))
      return false;
    HANDLE both[] = {ready, process.hProcess};
    return WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
  }
  void Release() {
    if (!process.hProcess) return;
    SetEvent(release);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    process = PROCESS_INFORMATION{};
  }
  ~Holder() {
    Release();
    CloseHandle(ready);
    CloseHandle(release);
  }
};

}  // namespace fixture
