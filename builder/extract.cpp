#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "builder/archive_reader.h"
#include "builder/codepage.h"
#include "builder/inspect.h"
#include "builder/progress_line.h"
#include "core/text/ascii_case.h"

namespace sw {
namespace fs = std::filesystem;

bool SafeRelativeName(const std::string& name, std::vector<std::string>* parts) {
  parts->clear();
  if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
  if (name.find(':') != std::string::npos) return false;  // drive letters and streams
  std::string part;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      if (part == "..") return false;
      if (!part.empty() && part != ".") parts->push_back(part);
      part.clear();
    } else if (name[i] == 0) {
      return false;
    } else {
      part += name[i];
    }
  }
  return !parts->empty();
}

namespace {

const char* BaseFolderName(uint8_t base) {
  switch (base) {
    case BaseWindows:
      return "Windows";
    case BaseSystem:
      return "System";
    case BaseFonts:
      return "Fonts";
    default:
      return nullptr;  // the install folder: the output folder itself
  }
}

// True when `path` (existing or not) lies inside `root`, links resolved.
bool Inside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(root, ec);
  fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto ri = r.begin(), pi = p.begin();
  for (; ri != r.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // trailing separator
    if (pi == p.end() || *ri != *pi) return false;
  }
  return true;
}

// Writes the entry's contents into a fresh file in the output folder as they are decoded,
// and moves it to its destination once they proved sound: no half-written or unverified
// file is left under a destination's name, and a file that fails makes no folder.
bool ExtractFile(SetupFile& f, const FileEntry* e, const fs::path& dir, const fs::path& dest,
                 std::string* error, const std::function<void(size_t)>& written) {
  std::random_device rd;
  char name[32];
  std::snprintf(name, sizeof name, ".part%08x", unsigned(rd()));
  fs::path temp = dir / name;
  std::FILE* out = std::fopen(temp.c_str(), "wbx");
  if (!out) {
    *error = std::string("cannot be written: ") + std::strerror(errno);
    return false;
  }
  auto put = [out, &written](const uint8_t* data, size_t n, std::string* why) {
    if (written) written(n);
    if (std::fwrite(data, 1, n, out) == n) return true;
    *why = std::string("cannot be written: ") + std::strerror(errno);
    return false;
  };
  bool ok = f.ReadEntry(e, put, error);
  if (std::fclose(out) != 0 && ok) {
    *error = std::string("cannot be written: ") + std::strerror(errno);
    ok = false;
  }
  std::error_code ec;
  if (ok) {
    fs::create_directories(dest.parent_path(), ec);
    if (ec) {
      *error = "its folder cannot be created: " + ec.message();
      ok = false;
    } else if (!Inside(dir, dest)) {
      *error = "refused: the path leads outside the output folder";
      ok = false;
    } else {
      fs::rename(temp, dest, ec);
      if (ec) {
        *error = "cannot be put in place: " + ec.message();
        ok = false;
      }
    }
  }
  if (!ok) fs::remove(temp, ec);
  return ok;
}

// The installed file receives the entry's last-write time, as the setup program gives
// it; in seconds and nanoseconds, which hold every FILETIME from 1970 on (a count of
// nanoseconds in 64 bits ends in 2262).
void SetWriteTime(const fs::path& p, const EntryTime& t) {
  uint64_t ticks = uint64_t(t.high) << 32 | t.low;       // 100 ns since 1601-01-01
  constexpr uint64_t kEpochGap = 116444736000000000ull;  // 1601 to 1970 in those units
  if (ticks < kEpochGap) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays as it is
  times[1].tv_sec = time_t((ticks - kEpochGap) / 10000000);
  times[1].tv_nsec = long((ticks - kEpochGap) % 10000000 * 100);
  utimensat(AT_FDCWD, p.c_str(), times, 0);
}

// The name typed (UTF-8) matches a language's stored name read in the language's code
// page. A setup that records no code page leaves it open: the name then matches when it
// converts into the stored bytes in any code page the builder writes.
bool NameMatches(std::string_view typed, const char* stored, uint32_t code_page) {
  if (!stored) return false;
  const std::string name(typed);
  if (code_page) return SameText(name.c_str(), FromCodePage(stored, code_page).c_str());
  if (SameText(name.c_str(), stored)) return true;
  for (uint32_t cp : {1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u, 874u, 932u,
                      936u, 949u, 950u}) {
    if (!CodePageKnown(cp)) continue;
    Converted c = ToCodePage(typed, cp);
    if (c.error.empty() && SameText(c.text.c_str(), stored)) return true;
  }
  return false;
}

// The language `language` names (its number or its name; empty: the default one), or -1
// with the reason in `error`.
int FindLanguage(const SetupFile& f, std::string_view language, std::string* error) {
  const LoadedArchive& a = f.archive();
  if (language.empty()) return a.defaultLanguage;
  bool digits = true;
  for (char c : language) digits = digits && c >= '0' && c <= '9';
  std::string known;
  for (int i = 0; i < a.languageCount; ++i) {
    const char* name = a.languages[i].record.languageName;
    if (digits ? language.size() < 4 && std::stoi(std::string(language)) == i
               : NameMatches(language, name, f.CodePage(i)))
      return i;
    known += (i ? ", " : "") + std::to_string(i) + " " + QuotedArchiveText(name, f.CodePage(i));
  }
  *error = (digits ? "there is no language number " : "no language is named ") +
           std::string(language) + "; give a language's name or number: " + known;
  return -1;
}

}  // namespace

int RunExtract(const fs::path& setup, const fs::path& dir, std::string_view language,
               std::string* out, const OnProgress& progress) {
  SetupFile f;
  std::string error;
  if (!f.Open(setup, &error)) {
    *out = "error: " + error + "\n";
    return 2;
  }
  if (f.status() != ArchiveOk) {
    *out = "error: " + setup.string() + ": unreadable: " + ArchiveStatusText(f.status()) + "\n";
    return 2;
  }
  const LoadedArchive& a = f.archive();
  std::string error_text;
  int index = FindLanguage(f, language, &error_text);
  if (index < 0) {
    *out = "error: " + setup.string() + ": " + error_text + "\n";
    return 2;
  }
  f.SetScratchFolder(dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    *out = "error: " + dir.string() + ": cannot be created: " + ec.message() + "\n";
    return 2;
  }
  int failed = 0, written = 0;
  if (!a.complete) *out += "warning: the archive is incomplete; files whose data is missing fail\n";
  FileListView files = LanguageFiles(&a, index);
  const uint32_t code_page = f.CodePage(index);
  ProgressFigures at;
  const FileEntry* x = files.first;
  for (uint32_t n = 0; progress && n < files.count; ++n, x = NextEntry(x)) {
    if (x->entryKind == KindFolder || x->entryKind == KindSourceFile) continue;
    at.bytes_total += x->fileSize;
    ++at.files_total;
  }
  std::function<void(size_t)> count;
  if (progress)
    count = [&](size_t bytes) {
      at.bytes_done += bytes;
      progress(at);
    };
  const FileEntry* e = files.first;
  for (uint32_t n = 0; n < files.count; ++n, e = NextEntry(e)) {
    const char* stored = GetEntryString(e, StringTargetName);
    std::string label = "[" + std::to_string(n) + "] " + QuotedArchiveText(stored, code_page);
    // The name as inspect shows it (a byte the code page does not define as the Latin-1
    // character of its value), split at its separators only then: a second byte of a
    // double-byte letter may be 0x5C. Without a code page, the stored bytes as before.
    std::string name = code_page ? ArchiveTextUtf8(stored, code_page) : std::string(stored);
    if (e->entryKind == KindSourceFile) {
      *out += label + ": skipped (a file beside the setup program, not installed)\n";
      continue;
    }
    // A control character (ESC, CR, LF, TAB...) in a file's name acts on whatever later
    // shows it; the builder refuses such names, and extract writes none.
    if (HasControlCharacter(ArchiveTextUtf8(stored, code_page))) {
      *out += label + ": refused: the name holds a control character\n";
      ++failed;
      continue;
    }
    std::vector<std::string> parts;
    if (!SafeRelativeName(name, &parts)) {
      *out += label + ": refused: the name would leave the output folder\n";
      ++failed;
      continue;
    }
    fs::path dest = dir;
    if (const char* base = BaseFolderName(e->baseFolder)) dest /= base;
    if (e->baseFolder == BaseSystem) parts.erase(parts.begin(), parts.end() - 1);
    for (const auto& p : parts) dest /= p;
    if (!Inside(dir, dest)) {
      *out += label + ": refused: the path leads outside the output folder\n";
      ++failed;
      continue;
    }
    if (e->entryKind == KindFolder) {
      fs::create_directories(dest, ec);
      if (ec) {
        *out += label + ": folder cannot be created: " + ec.message() + "\n";
        ++failed;
      }
      continue;
    }
    at.name = name;
    bool extracted = ExtractFile(f, e, dir, dest, &error, count);
    ++at.files_done;
    if (progress) progress(at);
    if (!extracted) {
      *out += label + ": " + (error.rfind("refused", 0) == 0 ? "" : "failed: ") + error + "\n";
      ++failed;
      continue;
    }
    if (const FileTimesBlock* t = EntryFileTimes(e)) SetWriteTime(dest, t->lastWrite);
    ++written;
  }
  *out += std::to_string(written) + " files written to " + dir.string();
  if (failed) *out += ", " + std::to_string(failed) + " refused or failed";
  *out += "\n";
  return failed ? 1 : 0;
}

}  // namespace sw
