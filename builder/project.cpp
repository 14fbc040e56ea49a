/*
 * Reads a TOML project file into a Project, checking each value as it is read and throwing a
 * ProjectError with file, line and column at the first fault. LoadProject drives it: each section
 * goes through ReadTable, whose Table notes the keys asked for and then refuses the rest. The
 * order of sections matters. [setup] comes first, since the product name and the scope shape what
 * follows; languages come before the entries that refer to them by index; files come before
 * patches and INI entries, which look up file targets. Files found on the way are also listed in
 * the project's inputs.
 */
#include "builder/project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>

#include "builder/case_key.h"
#include "builder/catalogue.h"
#include "builder/codepage.h"
#include "builder/encoder/pack.h"
#include "builder/globs.h"
#include "builder/identity.h"
#include "builder/sizes.h"
#include "builder/templates.h"
#include "builder/toml_text.h"
#include "core/archive/macros.h"
#include "core/archive/stub_layout.h"
#include "core/archive/value_names.h"
#include "core/codec/lzma.h"
#include "core/text/ascii_case.h"
#include "core/ui/pages.h"

namespace sw {

std::string SourceLoc::Str() const {
  if (!line) return file;
  return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

ProjectError::ProjectError(const SourceLoc& at, const std::string& what)
    : std::runtime_error(at.Str() + ": " + what) {}

std::string ProjectInput::Description() const {
  // LoadProject records the project file as an input with an empty key; the others carry the key
  // that named them.
  if (key.empty()) return "the project file";
  return "the input that '" + key + "' names at " + at.Str();
}

// Reads until the end of the file rather than trusting its size, so a file that changes length
// meanwhile is taken as far as reading gets. On failure the result is empty and `why`, which must
// not be null, holds the reason; on success `why` is left untouched.
std::optional<std::vector<uint8_t>> ReadWholeFile(const fs::path& path, std::string* why) {
  // Takes its reason from errno, so nothing that may change errno can come between the failed call
  // and this one.
  auto fail = [&](const char* how) {
    *why = how + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  };
  // O_NONBLOCK: a pipe put in the file's place is not waited on; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail("cannot open ");
  struct stat st;
  // Examines the opened descriptor and not the path, so the file that is checked is the one that
  // is read, even if the name is given to another in between.
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, so the error that matters is kept across it and put back for the
    // message.
    int error = errno;
    ::close(fd);
    errno = error;
    return fail("cannot read ");
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    *why = "cannot read " + path.string() + ": it is not a regular file";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  // Only a hint that saves reallocations; the loop below decides how many bytes there are.
  bytes.reserve(size_t(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read is no error: the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      errno = error;
      return fail("cannot read ");
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

std::vector<uint8_t> ReadProjectFile(const fs::path& path, const SourceLoc& at) {
  std::string why;
  auto bytes = ReadWholeFile(path, &why);
  if (!bytes) throw ProjectError(at, why);
  // The vector sits inside the optional, so without the move it would be copied on return.
  return std::move(*bytes);
}

namespace {

const char* TypeName(const toml::node& v) {
  switch (v.type()) {
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a number";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::table:
      return "a table";
    // What remains of the value types TOML has: dates, times and both together.
    default:
      return "a date or time";
  }
}

// Edit distance of two short words, to point at a misspelt key.
size_t Distance(const std::string& a, const std::string& b) {
  // One row of the usual edit-distance table is enough: row[j] is the distance from the first i
  // letters of `a` to the first j of `b`, and `diagonal` keeps the value of the row before that
  // was just overwritten. Swapping two neighbouring letters costs 2, so "nmae" is 2 away from
  // "name".
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// A TOML table of the project. Every key the reader asks for is recorded, so that what
// the reader asks for is the table's schema: once it has read the table, a key it never
// asked for is unknown (RejectUnknownKeys), with no second list of keys to keep.
class Table {
 public:
  // Keeps a reference to the node, not a copy, so the parsed tree must outlive the Table.
  // LoadProject holds the tree until all its sections are read.
  Table(const toml::node& v, const std::string& file, std::string what)
      : v_(v), file_(file), what_(std::move(what)) {
    if (!v.is_table()) throw ProjectError(Loc(v), what_ + " must be a table, not " + TypeName(v));
  }
  SourceLoc Loc(const toml::node& v) const {
    const toml::source_position& at = v.source().begin;
    return SourceLoc{file_, uint32_t(at.line), uint32_t(at.column)};
  }
  SourceLoc Loc() const { return Loc(v_); }
  SourceLoc KeyLoc(const std::string& key) const {
    // An absent key yields the position of the table itself, so a message can point somewhere for
    // a value that was left out. Going through Get, this also marks the key as known.
    const toml::node* c = Get(key);
    return c ? Loc(*c) : Loc();
  }
  const std::string& What() const { return what_; }
  const std::string& File() const { return file_; }
  const toml::table& Entries() const { return *v_.as_table(); }
  const toml::node* Get(const std::string& key) const {
    // Recorded whether or not the key is there: an absent optional key still belongs to the schema
    // and to the list of known keys in the error message.
    asked_.insert(key);
    return Entries().get(key);
  }
  [[noreturn]] void Fail(const std::string& key, const std::string& msg) const {
    throw ProjectError(KeyLoc(key), msg);
  }
  const toml::node& Need(const std::string& key) const {
    const toml::node* c = Get(key);
    if (c) return *c;
    std::string hint;
    // Suggests a key that is present, was not asked for so far and lies within two edits of the
    // wanted one. With `nmae = "x"` in the table, Need("name") adds "is 'nmae' meant?". Keys
    // already read are left out, since they evidently have their own meaning; of several
    // candidates the last is named.
    for (auto&& [k, v] : Entries()) {
      std::string name(k.str());
      if (!asked_.count(name) && Distance(name, key) <= 2) hint = " (is '" + name + "' meant?)";
    }
    throw ProjectError(Loc(), what_ + " needs the key '" + key + "'" + hint);
  }
  void Type(const std::string& key, const toml::node& c, toml::node_type t,
            const char* want) const {
    if (c.type() != t)
      throw ProjectError(Loc(c),
                         "'" + key + "' in " + what_ + " must be " + want + ", not " + TypeName(c));
  }
  std::optional<std::string> Str(const std::string& key) const {
    const toml::node* c = Get(key);
    if (!c) return std::nullopt;
    Type(key, *c, toml::node_type::string, "a string");
    return c->as_string()->get();
  }
  std::string NeedStr(const std::string& key) const {
    // Throws when the key is missing, so the optional that Str returns below holds a value
    // whenever it is reached.
    Need(key);
    return *Str(key);
  }
  std::optional<bool> Bool(const std::string& key) const {
    const toml::node* c = Get(key);
    if (!c) return std::nullopt;
    Type(key, *c, toml::node_type::boolean, "true or false");
    return c->as_boolean()->get();
  }
  std::optional<int64_t> Int(const std::string& key, int64_t lo, int64_t hi) const {
    const toml::node* c = Get(key);
    if (!c) return std::nullopt;
    Type(key, *c, toml::node_type::integer, "an integer");
    int64_t v = c->as_integer()->get();
    // Both bounds are allowed values. The check is made on 64 bits, so callers may narrow the
    // result to a type that holds `hi`.
    if (v < lo || v > hi)
      throw ProjectError(Loc(*c), "'" + key + "' in " + what_ + " must lie between " +
                                      std::to_string(lo) + " and " + std::to_string(hi));
    return v;
  }
  // A word out of a fixed set.
  template <typename T>
  std::optional<T> Choice(const std::string& key,
                          std::initializer_list<std::pair<const char*, T>> words) const {
    auto s = Str(key);
    if (!s) return std::nullopt;
    std::string list;
    // The list of words grows while they are compared, so it is complete just when none has
    // matched and the message needs it. Fail does not return, which is why no return follows it.
    for (const auto& [w, val] : words) {
      if (*s == w) return val;
      list += (list.empty() ? "" : ", ") + std::string(w);
    }
    Fail(key, "'" + key + "' in " + what_ + " must be one of " + list + ", not '" + *s + "'");
  }
  // A word out of one of the archive's value tables (core/archive/value_names.h).
  template <unsigned N>
  std::optional<uint8_t> Choice(const std::string& key, const ValueName (&names)[N]) const {
    auto s = Str(key);
    if (!s) return std::nullopt;
    std::string list;
    for (const ValueName& n : names) {
      if (*s == n.key) return n.value;
      list += (list.empty() ? "" : ", ") + std::string(n.key);
    }
    Fail(key, "'" + key + "' in " + what_ + " must be one of " + list + ", not '" + *s + "'");
  }
  // After the table is read: a key the reader never asked for is a mistake.
  void RejectUnknownKeys() const {
    std::vector<std::pair<std::string, const toml::node*>> unknown;
    for (auto&& [k, v] : Entries())
      if (!asked_.count(std::string(k.str()))) unknown.push_back({std::string(k.str()), &v});
    if (unknown.empty()) return;
    // The message names one key, the first in alphabetical order; others come to light once that
    // one is mended. With 'zeta' and 'alpha' both unknown, 'alpha' is reported.
    std::sort(unknown.begin(), unknown.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string known;
    for (const auto& a : asked_) known += (known.empty() ? "" : ", ") + a;
    throw ProjectError(
        Loc(*unknown.front().second),
        "unknown key '" + unknown.front().first + "' in " + what_ + " (known keys: " + known + ")");
  }

 private:
  // Refers into the parsed tree, which the caller keeps alive.
  const toml::node& v_;
  std::string file_, what_;
  // Mutable because the lookups are const, yet each has to leave its trace here for
  // RejectUnknownKeys. A set, so the known keys are listed once each and in order.
  mutable std::set<std::string> asked_;
};

// Reads table `v` with `read`, then refuses the keys `read` did not ask for.
template <typename Read>
void ReadTable(const toml::node& v, const std::string& file, const std::string& what, Read read) {
  // `read` must ask for every key it accepts before it returns, on each of its paths: a key that
  // is looked at in one branch only is refused as unknown in the others. That also serves as a
  // check, as with the icon of a desktop shortcut. When `read` throws, the check for unknown keys
  // is not reached.
  Table t(v, file, what);
  read(t);
  t.RejectUnknownKeys();
}

// Tables of an array of tables ([[file]]), or none.
std::vector<const toml::node*> TablesOf(const Table& t, const std::string& key) {
  std::vector<const toml::node*> out;
  const toml::node* v = t.Get(key);
  if (!v) return out;
  if (!v->is_array()) t.Fail(key, "'" + key + "' must be written as [[" + key + "]] tables");
  // The elements are not checked here: one that is no table is refused by the Table constructor
  // when it is read. The pointers stay good as long as the parsed tree does.
  for (const toml::node& e : *v->as_array()) out.push_back(&e);
  return out;
}

fs::path Resolve(const Project& p, const std::string& rel) {
  fs::path path(rel);
  // A relative path counts from the project's folder and is tidied as text alone:
  // "src/../docs/a.txt" becomes "docs/a.txt" below that folder, without a look at the disk or its
  // links. An absolute path is kept as written.
  return path.is_absolute() ? path : (p.base_dir / path).lexically_normal();
}

// Paths in the project take '/' between folders; on this system a backslash is part of
// a file name, so a path written the Windows way names a file that is not there.
std::string BackslashHint(const Project& p, const std::string& rel) {
  // Without a backslash there is nothing to hint at, and the caller's message stays as it is. For
  // "src\app.exe" the hint offers 'src/app.exe', and adds that it exists when it does.
  if (rel.find('\\') == std::string::npos) return "";
  std::string slashed = rel;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::error_code ec;
  bool there = fs::exists(Resolve(p, slashed), ec);
  return "; write '/' between folders, not '\\': '" + slashed + "'" + (there ? " exists" : "");
}

// The file `key` names, which must exist: resolved, checked and recorded among the
// project's inputs. Every path of a file the build reads goes through here.
fs::path ExistingFile(Project& p, const Table& t, const std::string& key) {
  std::string rel = t.NeedStr(key);
  fs::path path = Resolve(p, rel);
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);  // links followed
  if (fs::is_regular_file(st)) {
    // Recorded only once the file is known to be there, with the key and the place that asked for
    // it, which ProjectInput::Description puts into words.
    p.inputs.push_back({path, key, t.KeyLoc(key)});
    return path;
  }
  // Anything else is named for what it is: only a missing file "does not exist".
  const std::string named = "'" + rel + "' ";
  if (ec.value() == ELOOP) t.Fail(key, named + "is a link that leads round in a circle");
  if (fs::is_directory(st)) t.Fail(key, named + "is a folder, not a file");
  if (fs::is_fifo(st)) t.Fail(key, named + "is a pipe (FIFO), not a file");
  if (fs::is_socket(st)) t.Fail(key, named + "is a socket, not a file");
  if (fs::is_block_file(st) || fs::is_character_file(st))
    t.Fail(key, named + "is a device, not a file");
  // A missing file, or a path that leads through something that is no folder, may set `ec` too;
  // those two are left to the message below. Other errors, such as a folder that may not be
  // searched, are told with the system's own words.
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    t.Fail(key, named + "cannot be examined: " + ec.message());
  t.Fail(key, "the file '" + rel + "' does not exist (looked for " + path.string() +
                  "); paths are relative to the project file" + BackslashHint(p, rel));
}

uint32_t RootKey(const Table& t, const std::string& key, uint32_t fallback) {
  auto s = t.Str(key);
  if (!s) return fallback;
  std::string words;
  const size_t n = std::size(RootKeyNames);
  for (size_t i = 0; i < n; ++i) {
    const ValueName& root = RootKeyNames[i];
    // Both the short name and the long one are accepted, but the error message spells out the
    // short ones, joined as "a, b or c".
    if (*s == root.key || *s == root.label) return root.value;
    words += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::string(root.key);
  }
  t.Fail(key, "'" + key + "' must be " + words + " (or their long names), not '" + *s + "'");
}

uint32_t Colour(const Table& t, const std::string& key, uint32_t fallback) {
  auto s = t.Str(key);
  if (!s) return fallback;
  if (s->size() != 7 || (*s)[0] != '#' ||
      s->find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    t.Fail(key, "'" + key + "' must be a colour written as \"#RRGGBB\", not '" + *s + "'");
  // Six hex digits have been checked for, so the conversion cannot fail or overflow. Red ends up
  // in the highest of the three bytes: "#FF8000" gives 0xFF8000, which is 16744448.
  return uint32_t(std::stoul(s->substr(1), nullptr, 16));
}

// The part of a file or folder name that makes Windows take it for a device: CON, PRN,
// AUX, NUL, COM1-9, LPT1-9 (also with the superscript digits), CONIN$ and CONOUT$, in any
// case, before any extension and trailing spaces. Empty when the name is an ordinary one.
std::string DeviceName(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  // "nul .txt" has the stem "nul " and, without the trailing space, the bare name "nul", which
  // matches. A stem of spaces alone becomes empty here, since npos + 1 is 0. The stem is what gets
  // returned, so the message shows the name as written.
  std::string bare = stem.substr(0, stem.find_last_not_of(' ') + 1);
  static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* f : fixed)
    if (SameText(bare.c_str(), f)) return stem;
  if (bare.size() >= 4 &&
      (SameLetters(bare.c_str(), "COM", 3) || SameLetters(bare.c_str(), "LPT", 3))) {
    // What follows the three letters must be exactly one digit: "COM1" is a device and "COM10" an
    // ordinary name. The superscript digits take two bytes in UTF-8, hence the comparison as
    // strings.
    std::string digit = bare.substr(3);
    if ((digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\u00B9" ||
        digit == "\u00B2" || digit == "\u00B3")
      return stem;
  }
  return "";
}

// "\"-separated relative path; forward slashes are accepted. Refuses absolute paths,
// drive letters and ".." steps, which would place files outside their base folder.
std::string TargetPath(const Table& t, const std::string& key, const std::string& raw) {
  std::string s = raw;
  std::replace(s.begin(), s.end(), '/', '\\');
  // TargetFault knows only backslashes as separators, so the slashes are replaced before it is
  // asked. Its answer is the rest of a sentence that begins with the target; the message quotes
  // the path as the project wrote it.
  std::string fault = TargetFault(s);
  if (!fault.empty()) t.Fail(key, "the target '" + raw + "' " + fault);
  return s;
}

// Gives the indexes into p.languages that an entry applies to, in ascending order and each once;
// without the key, all of them. It can only be asked once the languages have been read. With
// English as 0 and German as 1, ["German", "English", "German"] gives 0, 1.
std::vector<int> Languages(const Project& p, const Table& t) {
  std::vector<int> all;
  const toml::node* v = t.Get("languages");
  if (!v) {
    for (int i = 0; i < int(p.languages.size()); ++i) all.push_back(i);
    return all;
  }
  std::vector<const toml::node*> names;
  if (v->is_string())
    names.push_back(v);
  else if (v->is_array())
    for (const toml::node& e : *v->as_array()) names.push_back(&e);
  else
    t.Fail("languages", "'languages' must be a language name or an array of names");
  for (const toml::node* n : names) {
    if (!n->is_string()) throw ProjectError(t.Loc(*n), "'languages' must hold language names");
    const std::string& s = n->as_string()->get();
    int found = -1;
    // ReadLanguage refuses a second language of the same name, so at most one can match.
    for (int i = 0; i < int(p.languages.size()); ++i)
      if (p.languages[i].name == s) found = i;
    if (found < 0) {
      std::string known;
      for (const auto& l : p.languages) known += (known.empty() ? "" : ", ") + l.name;
      throw ProjectError(t.Loc(*n),
                         "no language is named '" + s + "' (the languages are " + known + ")");
    }
    if (std::find(all.begin(), all.end(), found) == all.end()) all.push_back(found);
  }
  std::sort(all.begin(), all.end());
  // Reached with an empty result only for `languages = []`: a missing key has returned above, and
  // an unknown name has thrown.
  if (all.empty()) t.Fail("languages", "'languages' is empty: the entry would be in no language");
  return all;
}

// The size of a data volume in bytes, where 0, like a missing key, means a single file without
// volumes. That is why 0 escapes the lower limit below.
uint64_t VolumeSize(const Table& t) {
  const toml::node* v = t.Get("volume_size");
  if (!v) return 0;
  constexpr uint64_t kMin = 65536;
  uint64_t size = 0;
  if (v->is_integer()) {
    int64_t n = v->as_integer()->get();
    if (n < 0) t.Fail("volume_size", "'volume_size' cannot be negative");
    size = uint64_t(n);
  } else if (v->is_string()) {
    ParsedSize parsed = ParseSize(v->as_string()->get());
    if (!parsed.error.empty()) t.Fail("volume_size", "'volume_size': " + parsed.error);
    size = parsed.bytes;
  } else {
    t.Fail("volume_size", "'volume_size' must be an integer or a string such as \"650MB\"");
  }
  if (size && size < kMin)
    t.Fail("volume_size", "'volume_size' must be at least 64KB (or 0 for a single file)");
  // 4294967295 bytes is the largest size taken, the greatest number that 32 bits hold; 4294967296,
  // a full 4GB, is refused.
  if (size > 0xFFFFFFFFull) t.Fail("volume_size", "'volume_size' must stay below 4GB");
  std::string overflow = DisketteOverflow(size);
  if (!overflow.empty()) t.Fail("volume_size", "'volume_size': " + overflow);
  return size;
}

// A size the project gives as an integer or a string ("8MB"), from `lo` to `hi` bytes.
uint64_t SizeKey(const Table& t, const std::string& key, uint64_t lo, uint64_t hi,
                 const std::string& bounds) {
  // The key must be present: callers look before they call, and the pointer is used unchecked.
  const toml::node* v = t.Get(key);
  uint64_t size = 0;
  if (v->is_integer()) {
    int64_t n = v->as_integer()->get();
    // A negative number becomes 0 so that the range check below refuses it with the same message.
    // This needs a `lo` above 0; a caller that allows 0 would take -5 for it.
    size = n < 0 ? 0 : uint64_t(n);
  } else if (v->is_string()) {
    ParsedSize parsed = ParseSize(v->as_string()->get());
    if (!parsed.error.empty()) t.Fail(key, "'" + key + "': " + parsed.error);
    size = parsed.bytes;
  } else {
    t.Fail(key, "'" + key + "' must be a size, an integer or a string such as \"8MB\"");
  }
  if (size < lo || size > hi) t.Fail(key, "'" + key + "' must be " + bounds);
  return size;
}

// How the files' data is packed: `compression`, and with LZMA `solid` and `dictionary`.
void Compression(const Table& t, Project* p) {
  // Set even when the key is absent, in which case it points at the table, so a later message
  // about compression has a place to name.
  p->compression_at = t.KeyLoc("compression");
  if (const toml::node* c = t.Get("compression")) {
    // "max" and 10 were the smallest setup before LZMA came: now they are LZMA.
    if (c->is_string()) {
      const std::string& word = c->as_string()->get();
      if (word != "lzma" && word != "max")
        t.Fail("compression",
               "'compression' must be 0 (stored) to 9, or \"lzma\" for the smallest setup");
      p->lzma = true;
    } else {
      // A value that is neither a string nor an integer fails inside Int with a message about its
      // type. The key is known to be there, so the optional is never empty.
      int level = int(*t.Int("compression", 0, 10));
      if (level == 10)
        p->lzma = true;
      else
        p->compression = level;
    }
  }
  // Comes after `compression` has been decided, wherever the keys stand in the file, because
  // whether these two are allowed depends on it.
  for (const char* key : {"solid", "dictionary"})
    if (t.Get(key) && !p->lzma)
      t.Fail(key, std::string("'") + key +
                      "' applies to LZMA only: write compression = \"lzma\" as well, or drop '" +
                      key + "'");
  if (const toml::node* s = t.Get("solid")) {
    p->solid_at = t.KeyLoc("solid");
    if (s->is_boolean())
      p->solid_block = s->as_boolean()->get() ? kDefaultSolidBlock : 0;
    else
      p->solid_block = SizeKey(t, "solid", kSmallestSolidBlock, kLargestSolidBlock,
                               "true, false or the largest block's size, 64KB to 1GB");
  }
  if (t.Get("dictionary")) {
    p->dictionary_at = t.KeyLoc("dictionary");
    uint64_t d = SizeKey(t, "dictionary", kLzmaSmallestDictionary, LzmaMaxDictionary,
                         "64KB to 64MB (the memory a setup needs to unpack)");
    // 8MB is 8388608 bytes, or 2048 steps. 100000 bytes would lie within the limits but leaves a
    // remainder of 1696, and is refused.
    if (d % 4096)
      t.Fail("dictionary", "'dictionary' must be a whole number of 4KB steps, such as \"8MB\"");
    p->dictionary = uint32_t(d);
  }
}

// A text of the version resource: one line, at most 200 characters.
std::string IdentityText(const Table& t, const std::string& key) {
  // A missing key gives an empty text, which passes both checks; neither publisher nor description
  // is required.
  std::string s = t.Str(key).value_or("");
  for (char c : s)
    if (uint8_t(c) < 0x20) t.Fail(key, "'" + key + "' must be one line without control characters");
  // The length is counted in UTF-16 units, as Windows stores such texts, so a character beyond the
  // first 65536 counts as two.
  if (Utf8ToUtf16(s).size() > 200) t.Fail(key, "'" + key + "' may be at most 200 characters long");
  return s;
}

void ReadSigning(Project& p, const Table& t) {
  SigningDef s;
  s.at = t.Loc();
  // Asked for only to be refused: without this the key would be reported as unknown, and the
  // message would not say where the password belongs.
  if (t.Get("password"))
    t.Fail("password",
           "the password is never written into the project file: put it in an "
           "environment variable and name that variable with 'password_env'");
  bool has_pkcs12 = t.Get("pkcs12"), has_certificate = t.Get("certificate");
  // Equal means that both are given or neither is; exactly one of the two is wanted.
  if (has_pkcs12 == has_certificate)
    throw ProjectError(s.at,
                       "[signing] needs either 'pkcs12' (a .p12 or .pfx file) or "
                       "'certificate' and 'key' (PEM or DER files)");
  if (has_pkcs12) {
    s.pkcs12 = ExistingFile(p, t, "pkcs12");
    // With a certificate the key file is required, while beside a PKCS#12 file it is refused with
    // the reason. Asking here keeps it from being called merely unknown.
    if (t.Get("key")) t.Fail("key", "'key' goes with 'certificate'; a PKCS#12 file holds its key");
  } else {
    s.certificate = ExistingFile(p, t, "certificate");
    s.key = ExistingFile(p, t, "key");
  }
  if (auto e = t.Str("password_env")) {
    // The usual form of a variable's name: letters, digits and underscores, not starting with a
    // digit. Only the name is kept; the variable is not read here.
    bool name = !e->empty() && !std::isdigit(uint8_t((*e)[0]));
    for (char c : *e) name = name && (std::isalnum(uint8_t(c)) || c == '_');
    if (!name)
      t.Fail("password_env",
             "'password_env' names an environment variable (letters, digits "
             "and _), not '" +
                 *e + "'");
    s.password_env = *e;
    s.password_env_at = t.KeyLoc("password_env");
  }
  if (auto ts = t.Str("timestamp_server")) {
    // rfind with position 0 can match at the very start only, so this is a test for the prefix, in
    // lower case as written.
    if (ts->rfind("http://", 0) != 0 && ts->rfind("https://", 0) != 0)
      t.Fail("timestamp_server", "'timestamp_server' must be an http:// or https:// address");
    for (char c : *ts)
      if (uint8_t(c) <= 0x20 || uint8_t(c) > 0x7E)
        t.Fail("timestamp_server", "'timestamp_server' may hold only printable ASCII, no spaces");
    s.timestamp_server = *ts;
  }
  // Stored at the end, so p.signing is set just when the whole section has passed its checks.
  // LoadProject takes its presence to mean a signed setup.
  p.signing = s;
}

// `architecture`, `scope` and `shortcuts`: for which Windows and for whom.
void ReadPlatform(Project& p, const Table& t) {
  p.x64 = t.Choice<bool>("architecture", {{"x86", false}, {"x64", true}}).value_or(false);
  p.architecture_at = t.KeyLoc("architecture");
  p.user_scope = t.Choice<bool>("scope", {{"machine", false}, {"user", true}}).value_or(false);
  p.scope_at = t.KeyLoc("scope");
  // Stays without a value when the key is missing, so the check below refuses only an "all-users"
  // that the project wrote itself; for a user's setup, leaving it out is fine.
  p.all_users_shortcuts =
      t.Choice<bool>("shortcuts", {{"all-users", true}, {"current-user", false}});
  p.shortcuts_at = t.KeyLoc("shortcuts");
  if (p.user_scope && p.all_users_shortcuts == true)
    t.Fail("shortcuts",
           "a setup with scope = \"user\" installs for its user alone, whose shortcuts go "
           "into that user's own folders: 'shortcuts = \"all-users\"' needs scope = "
           "\"machine\" (and administrator rights)");
}

// A setup with scope = "user" runs without administrator rights: what only the machine's
// administrators may write is refused at the key that asks for it.
[[noreturn]] void FailForUser(const Table& t, const std::string& key, const std::string& what) {
  t.Fail(key, what +
                  " needs administrator rights, which a setup with scope = \"user\" does "
                  "not have; " +
                  "drop it, or build the setup with scope = \"machine\"");
}

// The root of a registry value; a user's setup writes only under HKEY_CURRENT_USER (and
// that is its default).
uint32_t ValueRoot(const Project& p, const Table& t, const std::string& key) {
  // Root value 1 is HKCU, the one a user's setup may write to, so the default already satisfies
  // the check below. A setup for the machine starts from 2 and may name any root that RootKey
  // knows.
  uint32_t root = RootKey(t, key, p.user_scope ? 1 : 2);
  if (p.user_scope && root != 1)
    FailForUser(t, key,
                "a registry value outside HKCU (a class of the user's own goes under HKCU, "
                "\"Software\\\\Classes\\\\...\")");
  return root;
}

void ReadSetup(Project& p, const Table& t) {
  // Read before the languages, which take it as their default uninstall name and as the last part
  // of their default folder.
  p.name = t.NeedStr("name");
  p.name_at = t.KeyLoc("name");
  if (p.name.empty()) t.Fail("name", "'name' (the product name) cannot be empty");
  // Points at the table until the project names an output itself. Without one p.output stays
  // empty, and LoadProject fills it in.
  p.output_at = t.Loc();
  if (auto o = t.Str("output")) {
    p.output = Resolve(p, *o);
    p.output_at = t.KeyLoc("output");
    if (o->empty() || o->back() == '/')
      t.Fail("output", "'output' names the setup program to write, such as \"dist/setup.exe\"");
  }
  // Both are asked for in full, not joined by ||, so that both count as known keys whichever is
  // written.
  bool has_web = t.Get("web_address"), has_home = t.Get("homepage");
  if (has_web && has_home) t.Fail("homepage", "give either 'web_address' or 'homepage', not both");
  std::string wkey = has_home ? "homepage" : "web_address";
  if (auto w = t.Str(wkey)) {
    p.web_address = *w;
    p.web_address_at = t.KeyLoc(wkey);
    // The closing page's link lives in the program image's fixed field.
    if (p.web_address.size() >= StubWebAddressSize)
      throw ProjectError(p.web_address_at, "the web address is " +
                                               std::to_string(p.web_address.size()) +
                                               " bytes long; the setup program holds at most " +
                                               std::to_string(StubWebAddressSize - 1));
    for (char ch : p.web_address)
      if (uint8_t(ch) < 0x20 || uint8_t(ch) > 0x7E)
        throw ProjectError(p.web_address_at,
                           "the web address may hold only printable ASCII characters "
                           "(write other characters %-encoded)");
  }
  if (auto v = t.Str("version")) {
    if (!ParseVersion(*v))
      t.Fail("version",
             "'version' must be three or four numbers of 0 to 65535 with dots between, "
             "such as \"1.2.3\", not '" +
                 *v + "'");
    p.version = *v;
    p.version_at = t.KeyLoc("version");
  }
  p.publisher = IdentityText(t, "publisher");
  p.publisher_at = t.KeyLoc("publisher");
  p.description = IdentityText(t, "description");
  if (t.Get("icon")) {
    p.icon = ExistingFile(p, t, "icon");
    p.icon_at = t.KeyLoc("icon");
  }
  Compression(t, &p);
  p.volume_size = VolumeSize(t);
  p.volume_size_at = t.KeyLoc("volume_size");
  // A missing key leaves the value the Project started with; the defaults of these switches are
  // not repeated here.
  if (auto r = t.Bool("remove_previous")) p.remove_previous = *r;
  if (auto b = t.Bool("progress_batching")) p.progress_batching = *b;
  ReadPlatform(p, t);
  // Assigned only when written, so that LoadProject can tell a deliberate `digests = false` from a
  // project that does not mention digests.
  if (auto d = t.Bool("digests")) {
    p.digests = *d;
    p.digests_at = t.KeyLoc("digests");
  }
  if (const toml::node* r = t.Get("replaces")) {
    std::vector<const toml::node*> names;
    // A single name is treated as an array of one. The names are kept in the order written.
    if (r->is_string())
      names.push_back(r);
    else if (r->is_array())
      for (const toml::node& e : *r->as_array()) names.push_back(&e);
    else
      t.Fail("replaces", "'replaces' must be an uninstall name or an array of them");
    for (const toml::node* n : names) {
      if (!n->is_string() || n->as_string()->get().empty())
        throw ProjectError(
            t.Loc(*n),
            "'replaces' must hold the uninstall names of earlier installations "
            "(their [[language]] uninstall_name), not an empty name or another value");
      p.replaces.push_back(Text{n->as_string()->get(), t.Loc(*n)});
    }
  }
  if (const toml::node* u = t.Get("uninstaller")) {
    p.uninstaller_at = t.Loc(*u);
    // `false` means a setup without an uninstaller, `true` one with it, and a string the path of a
    // program to use for it, which has to exist.
    if (u->is_boolean()) {
      p.with_uninstaller = u->as_boolean()->get();
    } else if (u->is_string()) {
      p.uninstaller = ExistingFile(p, t, "uninstaller");
    } else {
      t.Fail("uninstaller",
             "'uninstaller' must be the path of an uninstaller program, or "
             "false for a setup without one");
    }
  }
  // Has to follow the reading of `uninstaller`, which decides p.with_uninstaller.
  if (p.remove_previous && !p.with_uninstaller)
    t.Fail("remove_previous",
           "'remove_previous' finds earlier installations through their "
           "uninstaller: it needs a setup with one (drop 'uninstaller = false')");
  if (auto n = t.Str("uninstaller_name")) {
    p.uninstaller_name_at = t.Loc(*t.Get("uninstaller_name"));
    p.uninstaller_target = TargetPath(t, "uninstaller_name", *n);
  }
  if (const toml::node* b = t.Get("panel_bitmap")) {
    p.panel_bitmap_at = t.KeyLoc("panel_bitmap");
    if (b->is_boolean()) {
      // `true` is refused because it says that there is a picture but not which one.
      if (b->as_boolean()->get())
        t.Fail("panel_bitmap", "'panel_bitmap' names a picture, or is false for none");
      p.panel_picture = false;
    } else {
      p.panel_bitmap = ExistingFile(p, t, "panel_bitmap");
    }
  }
  if (auto sp = t.Choice<uint16_t>("single_page", {
#define SW_PAGE_CHOICE(name, stored, slot, list, key, shown) {key, uint16_t(stored)},
                                                      SW_PAGES(SW_PAGE_CHOICE)
#undef SW_PAGE_CHOICE
                                                  })) {
    p.single_page = SinglePageDef{*sp, t.KeyLoc("single_page")};
  }
}

void ReadBackground(Project& p, const Table& t) {
  // The presence of the section turns the background on; `enabled = false` keeps the other
  // settings in the file while leaving it off.
  p.background = t.Bool("enabled").value_or(true);
  if (t.Get("bitmap")) {
    p.background_bitmap = ExistingFile(p, t, "bitmap");
    p.background_bitmap_at = t.KeyLoc("bitmap");
  }
  if (auto s = t.Str("title")) {
    p.title = *s;
    p.title_at = t.KeyLoc("title");
  }
  TitleStyleDef& st = p.title_style;
  // Each style setting starts from the value in the Project, and a missing key leaves it alone.
  // The font's length is checked afterwards, so it holds whichever way the name came about.
  if (auto f = t.Str("title_font")) st.font = *f;
  if (st.font.size() > 31) t.Fail("title_font", "a font name has at most 31 characters");
  if (auto h = t.Int("title_size", 6, 400)) st.height = int32_t(*h);
  if (auto b = t.Bool("title_bold")) st.bold = *b;
  if (auto i = t.Bool("title_italic")) st.italic = *i;
  st.colour = Colour(t, "title_colour", st.colour);
  st.shadow = Colour(t, "title_shadow", st.shadow);
}

void ReadTemplates(Project& p, const Table& t) {
  // The template names are the section's whole schema: asking for each in turn makes it known, and
  // any other key is refused by ReadTable.
  for (const auto& n : TemplateNames())
    if (t.Get(n.name)) p.templates[n.index] = {ExistingFile(p, t, n.name), t.KeyLoc(n.name)};
}

// Takes a text by its slot's name, by a quoted "list.index", or by the unquoted dotted form, which
// TOML turns into nested tables. All three end in `add`, which stores the text under its pair of
// numbers.
void ReadTexts(LanguageDef& l, const Table& t) {
  const toml::node* v = t.Get("texts");
  if (!v) return;
  if (!v->is_table())
    t.Fail("texts",
           "'texts' must be a table of texts by name or \"list.index\", such as "
           "ButtonNext = \"...\" or \"7.1\" = \"...\"");
  // The one place where texts are stored, so a number that belongs to no slot is refused whichever
  // way it was written. The name is passed along just for the messages.
  auto add = [&](int list, int index, const toml::node& s, const std::string& name) {
    SourceLoc at = t.Loc(s);
    if (!s.is_string()) throw ProjectError(at, "text " + name + " must be a string");
    if (!FindTextSlot(list, index))
      throw ProjectError(at, "there is no text " + name +
                                 " (texts are named \"list.index\", such as \"6.0\" for the "
                                 "setup caption; see docs/project-file.md)");
    l.texts[{list, index}] = Text{s.as_string()->get(), at};
  };
  auto number = [](const std::string& s, int* out) {
    // At most three digits, so the conversion cannot overflow; signs, spaces and an empty string
    // are refused. `out` is written only on success.
    if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *out = std::stoi(s);
    return true;
  };
  for (auto&& [key, c] : *v->as_table()) {
    const std::string k(key.str());
    int list, index;
    size_t dot = k.find('.');
    // A quoted "6.0" is one key with a dot in it, giving list 6 and index 0. Unquoted, TOML reads
    // 6 as a table that holds the key 0, which the next branch handles.
    if (dot != std::string::npos) {
      if (!number(k.substr(0, dot), &list) || !number(k.substr(dot + 1), &index))
        throw ProjectError(t.Loc(c), "'" + k +
                                         "' is no text name; write a text's name, such as "
                                         "SetupCaption, or \"list.index\", such as \"6.0\"");
      add(list, index, c, "\"" + k + "\"");
    } else if (number(k, &list) && c.is_table()) {
      // texts.6.0 = "..." arrives as a table per list.
      for (auto&& [index_key, ic] : *c.as_table()) {
        const std::string ik(index_key.str());
        if (!number(ik, &index))
          throw ProjectError(t.Loc(ic), "'" + ik + "' is no text index in list " + k);
        add(list, index, ic, "\"" + k + "." + ik + "\"");
      }
    } else if (const TextSlot* slot = FindTextSlot(k); slot && slot->use != TextUnused) {
      add(slot->list, slot->index, c, k);
    } else {
      throw ProjectError(t.Loc(c), "'" + k +
                                       "' is no text name; write a text's name, such as "
                                       "SetupCaption, or \"list.index\", such as \"6.0\"");
    }
  }
}

// The catalogue a language's `catalogue` names: a built-in one by its code, its
// language's own name or its English name, or a catalogue file of the project (a path
// ending in ".toml"). Without the key: the English one.
std::shared_ptr<const Catalogue> ReadLanguageCatalogue(Project& p, const Table& t) {
  auto built_in = [](const Catalogue* c) {
    // A shared_ptr that points at the catalogue but owns nothing: the empty first argument leaves
    // it without a count, so the built-in is never deleted through it. Callers can then hold
    // built-in and loaded catalogues alike.
    return std::shared_ptr<const Catalogue>(std::shared_ptr<const Catalogue>(), c);
  };
  auto name = t.Str("catalogue");
  if (!name) return built_in(BuiltInCatalogue("en"));
  // More than five characters, so ".toml" alone is not taken for a file but looked up, and
  // refused, as a built-in name.
  if (name->size() > 5 && name->substr(name->size() - 5) == ".toml") {
    fs::path f = ExistingFile(p, t, "catalogue");
    std::vector<uint8_t> text = ReadProjectFile(f, t.KeyLoc("catalogue"));
    try {
      return std::make_shared<const Catalogue>(
          ReadCatalogue(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                        f.stem().string(), f.string()));
    } catch (const std::runtime_error& e) {
      throw ProjectError(e.what());  // names the catalogue file, its line and column
    }
  }
  if (const Catalogue* c = FindBuiltInCatalogue(*name)) return built_in(c);
  t.Fail("catalogue",
         "there is no built-in catalogue '" + *name + "' (there are " + BuiltInCatalogueList() +
             ", by code or by language name; or name a catalogue file, \"texts/xx.toml\")");
}

// Reads one language and appends it, so its index is its place in the project; entries refer to it
// by that number. It needs [setup] to have been read, for the default names and the scope.
void ReadLanguage(Project& p, const Table& t) {
  LanguageDef l;
  l.at = t.Loc();
  l.name = t.NeedStr("name");
  l.name_at = t.KeyLoc("name");
  if (l.name.empty()) t.Fail("name", "a language needs a name (the caption of its button)");
  // Entries pick their languages by name, so a name must lead to one language alone.
  for (const auto& o : p.languages)
    if (o.name == l.name) t.Fail("name", "there is already a language named '" + l.name + "'");
  l.catalogue = ReadLanguageCatalogue(p, t);
  // The catalogue decides the code page unless the project names another below. The position
  // follows the same rule, so an unsupported page is reported at the key it came from.
  l.code_page = l.catalogue->code_page;
  l.code_page_at = t.Get("code_page") ? t.KeyLoc("code_page") : t.KeyLoc("catalogue");
  if (auto cp = t.Int("code_page", 0, 65535)) l.code_page = uint32_t(*cp);
  if (!CodePageKnown(l.code_page))
    throw ProjectError(l.code_page_at, "code page " + std::to_string(l.code_page) +
                                           " is not supported (use 1250-1258, 874, 932, 936, "
                                           "949 or 950)");
  if (l.code_page != l.catalogue->code_page) {
    // A catalogue written for another code page may hold letters this one lacks.
    for (const TextSlot& s : TextSlots()) {
      Converted c = ToCodePage(l.catalogue->lists[s.list][s.index], l.code_page);
      if (c.error.empty()) continue;
      t.Fail("code_page", "the catalogue '" + l.catalogue->code + "' is written for code page " +
                              std::to_string(l.catalogue->code_page) + ": its text " + s.name +
                              " has " + c.error.substr(0, c.error.find(" does not")) +
                              ", which code page " + std::to_string(l.code_page) +
                              " lacks; leave out code_page to take the catalogue's");
    }
  }
  l.uninstall_name = t.Str("uninstall_name").value_or(p.name);
  l.folder = t.Str("folder").value_or("#Program Files#\\" + p.name);
  l.folder_at = t.KeyLoc("folder");
  if (auto e = t.Bool("folder_editable")) l.folder_editable = *e;
  if (const toml::node* r = t.Get("folder_registry"))
    ReadTable(*r, t.File(), "folder_registry", [&](const Table& rt) {
      FolderRegistry fr;
      fr.root = ValueRoot(p, rt, "root");
      fr.key = rt.NeedStr("key");
      fr.value = rt.Str("value").value_or("");
      fr.store = rt.Bool("store").value_or(true);
      fr.remove = rt.Choice("remove", RegistryRemovalNames).value_or(kDefaultRemoval);
      fr.at = rt.Loc();
      if (fr.key.empty()) rt.Fail("key", "'key' cannot be empty");
      l.folder_registry = fr;
    });
  if (const toml::node* r = t.Get("folder_ini"))
    ReadTable(*r, t.File(), "folder_ini", [&](const Table& it) {
      FolderIni fi;
      fi.file = it.NeedStr("file");
      fi.section = it.NeedStr("section");
      fi.key = it.NeedStr("key");
      fi.store = it.Bool("store").value_or(true);
      fi.remove = it.Choice("remove", IniRemovalNames).value_or(kDefaultRemoval);
      fi.at = it.Loc();
      if (fi.file.empty() || fi.section.empty() || fi.key.empty())
        it.Fail("file", "'file', 'section' and 'key' of 'folder_ini' cannot be empty");
      // Its file is taken as it stands: a bare name is a file of the Windows folder.
      if (p.user_scope && fi.store && fi.file.find_first_of("\\/:") == std::string::npos)
        FailForUser(it, "file", "storing the folder in an INI file of the Windows folder");
      l.folder_ini = fi;
    });
  ReadTexts(l, t);
  bool has_info = t.Get("information"), has_info_file = t.Get("information_file");
  if (has_info && has_info_file)
    t.Fail("information_file", "give either 'information' or 'information_file', not both");
  if (has_info) l.information = Text{*t.Str("information"), t.KeyLoc("information")};
  if (has_info_file) {
    fs::path f = ExistingFile(p, t, "information_file");
    std::vector<uint8_t> bytes = ReadProjectFile(f, t.KeyLoc("information_file"));
    std::string text(bytes.begin(), bytes.end());
    // What common editors write at the start of a UTF-8 file; no part of the text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    l.information_file = *t.Str("information_file");
    // Checked after the mark at the start is removed, so the position in the message counts from
    // the text itself. A byte such as 0xE9 followed by a plain letter, as Windows code pages write
    // an accented one, is caught here.
    if (size_t bad = FirstNonUtf8(text); bad != std::string::npos) {
      SourceLoc at = Position(text, bad, l.information_file);
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", unsigned(uint8_t(text[bad])));
      t.Fail("information_file",
             "the information file is not UTF-8 text (byte " + std::string(byte) + " at " +
                 at.Str() +
                 "): it was saved in another encoding, such as a Windows code page; "
                 "save it as UTF-8 (the builder converts it to the language's code page)");
    }
    // The text comes from the other file, but its place is the key in the project;
    // l.information_file keeps the name as written there.
    l.information = Text{text, t.KeyLoc("information_file")};
  }
  p.languages.push_back(std::move(l));
}

Shortcut ReadShortcut(const Table& t, bool start_menu) {
  Shortcut s;
  s.at = t.Loc();
  s.name = t.NeedStr("name");
  if (s.name.empty()) t.Fail("name", "a shortcut needs a name");
  if (s.name.find_first_of("\\/<>:\"|?*") != std::string::npos)
    t.Fail("name", "a shortcut name cannot hold \\ / < > : \" | ? or *");
  s.arguments = t.Str("arguments").value_or("");
  // A desktop shortcut never asks for `group` or `icon`, so ReadTable refuses them there as
  // unknown keys.
  if (start_menu) {
    s.group = t.Str("group").value_or("");
    std::replace(s.group.begin(), s.group.end(), '/', '\\');
    // Two dots are refused anywhere in the group, also inside a name such as "a..b". The slashes
    // have already been turned into backslashes.
    if (s.group.find("..") != std::string::npos)
      t.Fail("group", "a Start-menu group cannot climb out with '..'");
    s.icon = uint16_t(t.Int("icon", 0, 65535).value_or(0));
  }
  return s;
}

// The patterns of `exclude`, each with where it is written.
std::vector<Text> Excludes(const Table& t) {
  std::vector<Text> out;
  const toml::node* v = t.Get("exclude");
  if (!v) return out;
  std::vector<const toml::node*> items;
  // A single pattern and an array of them are read alike. Each keeps its own position, so that a
  // warning can point at the very pattern that had no effect.
  if (v->is_array())
    for (const toml::node& e : *v->as_array()) items.push_back(&e);
  else
    items.push_back(v);
  for (const toml::node* e : items) {
    if (!e->is_string())
      throw ProjectError(t.Loc(*e), "'exclude' must be a pattern or an array of patterns");
    out.push_back(Text{e->as_string()->get(), t.Loc(*e)});
  }
  return out;
}

// One entry for every file a pattern names, each with the entry's settings and its path
// below the pattern's fixed folder kept under the target. The project file and the
// setup it makes are never among them, should the pattern reach that far.
void AddPatternFiles(Project& p, const Table& t, const FileDef& f) {
  // These settings would be copied to every file found, though a setup has room for one such file
  // or target. ReadFile has read them by now; they are refused here since only here is the source
  // known to be a pattern.
  for (const char* key : {"role", "start_menu", "desktop", "patch_from"})
    if (t.Get(key))
      t.Fail(key, std::string("'") + key + "' belongs to one file, and the pattern '" + f.pattern +
                      "' may name many: give that file a [[file]] of its own (and exclude it "
                      "here)");
  // Relies on p.output being set, which LoadProject does before it reads any file entry, also when
  // the project names no output.
  std::vector<fs::path> skip{fs::absolute(p.file), p.output};
  for (int n = 1; n < 1000; ++n) {  // every volume an earlier build may have left
    char ext[8];
    // At least two digits, more when needed: "setup.exe" gives "setup.D01", "setup.D99" and then
    // "setup.D100". The longest, ".D999", fits the buffer with its closing zero.
    std::snprintf(ext, sizeof ext, ".D%02d", n);
    skip.push_back(fs::path(p.output).replace_extension(ext));
  }
  const std::vector<Text> exclude_texts = Excludes(t);
  std::vector<std::string> excludes;
  for (const Text& e : exclude_texts) excludes.push_back(e.text);
  std::vector<PatternMatch> found;
  std::vector<bool> used;
  try {
    // `used` is filled with one flag for each exclude pattern, in the same order, telling whether
    // it left anything out; the warnings below rest on that.
    found = ExpandPattern(p.base_dir, f.pattern, excludes, skip, &used);
  } catch (const PatternError& e) {
    t.Fail("source", "the pattern '" + f.pattern + "': " + e.what() + BackslashHint(p, f.pattern));
  }
  if (found.empty())
    t.Fail("source", "the pattern '" + f.pattern + "' matches no file" +
                         (excludes.empty() ? "" : " that 'exclude' leaves in") +
                         BackslashHint(p, f.pattern));
  // An exclude that leaves nothing out is most often misspelt: what it meant to leave out
  // is then in the setup.
  for (size_t i = 0; i < exclude_texts.size(); ++i)
    if (!used[i])
      p.warnings.push_back({exclude_texts[i].at, "the exclude pattern '" + exclude_texts[i].text +
                                                     "' leaves out nothing the pattern '" +
                                                     f.pattern +
                                                     "' reaches; check its spelling, or drop it"});
  for (const PatternMatch& m : found) {
    // A copy of the settings for each file, so every match becomes an entry like one written by
    // hand. What differs is the source, the target and the written name.
    FileDef one = f;
    one.source = m.file;
    p.inputs.push_back({m.file, "source", f.source_at});
    std::string below = m.below;
    std::replace(below.begin(), below.end(), '/', '\\');
    // With the target "docs", a file "a/b.txt" below the pattern's folder goes to "docs\a\b.txt";
    // without a target, to "a\b.txt". The whole path is checked again, since a name found on this
    // system may be one that Windows refuses.
    one.target = TargetPath(t, "source", f.target.empty() ? below : f.target + "\\" + below);
    one.source_name = m.written;
    p.files.push_back(std::move(one));
  }
}

// Reads a [[file]] entry and checks which settings go together. An entry with one source, or with
// none, is appended as it is; one with a pattern is handed to AddPatternFiles, which appends an
// entry for each file found.
void ReadFile(Project& p, const Table& t) {
  FileDef f;
  f.at = t.Loc();
  f.kind = t.Choice("kind", EntryKindNames).value_or(KindLoggedFile);
  f.base = t.Choice("base", BaseFolderNames).value_or(BaseInstall);
  if (p.user_scope && f.base != BaseInstall)
    FailForUser(t, "base", "a file for the windows, system or fonts folder");
  std::string target;
  // Just these two kinds carry contents. The others name a folder or a file that lies beside the
  // setup, so they need a target and may not have a source.
  if (f.kind == KindLoggedFile || f.kind == KindKeptFile) {
    f.source_at = t.KeyLoc("source");
    if (IsPattern(t.NeedStr("source"))) {
      f.pattern = *t.Str("source");
      target = t.Str("target").value_or("");
    } else {
      f.source = ExistingFile(p, t, "source");
      // Without a target the file keeps its own name and goes straight into the base folder.
      target = t.Str("target").value_or(f.source.filename().string());
    }
  } else {
    if (t.Get("source"))
      t.Fail("source", std::string("an entry of kind '") +
                           FindValueName(EntryKindNames, f.kind)->key +
                           "' carries no contents: give only 'target'");
    target = t.NeedStr("target");
  }
  f.target_at = t.KeyLoc("target");
  // Where no target is written, the target was derived from the source, so the source is the place
  // to point at. Kinds without a source require a target and never get here.
  if (!t.Get("target")) f.target_at = f.source_at;
  // A pattern's target is the folder its files go into; none: the base folder itself. A
  // folder's target may end with a separator, as a folder's name is often written.
  if (f.kind == KindFolder && target.size() > 1 && (target.back() == '\\' || target.back() == '/'))
    target.pop_back();
  // Only a pattern may go without a target, and f.target then stays empty for AddPatternFiles. Any
  // other empty target reaches TargetPath and is refused there.
  if (f.pattern.empty() || !target.empty())
    f.target = TargetPath(t, t.Get("target") ? "target" : "source", target);
  f.role = t.Choice("role", LaunchRoleNames).value_or(RoleNone);
  // Outside the install folder the uninstaller removes a file only through its shared
  // count, so a logged file there is counted unless the project says otherwise.
  f.shared = t.Bool("shared").value_or(f.base != BaseInstall && f.kind == KindLoggedFile);
  // The default above is never true in the install folder, so this refuses only a `shared = true`
  // that the project wrote itself.
  if (f.shared && f.base == BaseInstall)
    t.Fail("shared",
           "only files in the windows, system or fonts folder take part in the "
           "shared-file counts; set 'base' or drop 'shared'");
  f.action = t.Choice("action", PostActionNames).value_or(PostNone);
  if (f.role != RoleNone && f.kind == KindFolder)
    throw ProjectError(f.at, "a folder cannot be the readme or the program to run");
  if (f.action != PostNone && (f.kind == KindFolder || f.kind == KindSourceFile))
    throw ProjectError(f.at, "screen savers and self-registration need a file that is installed");
  f.check_version = t.Bool("check_version").value_or(false);
  f.check_language = t.Bool("check_language").value_or(false);
  // One position serves both checks: that of check_version if it is written, else that of
  // check_language.
  f.check_at = t.KeyLoc(t.Get("check_version") ? "check_version" : "check_language");
  f.file_times = t.Bool("file_times").value_or(false);
  if ((f.check_version || f.check_language || f.file_times) &&
      (f.kind == KindFolder || f.kind == KindSourceFile))
    t.Fail(t.Get("file_times") ? "file_times" : "check_version",
           "version checks and file times need a file that is installed");
  if (const toml::node* s = t.Get("start_menu"))
    ReadTable(*s, t.File(), "start_menu",
              [&](const Table& st) { f.start_menu = ReadShortcut(st, true); });
  if (const toml::node* s = t.Get("desktop"))
    ReadTable(*s, t.File(), "desktop",
              [&](const Table& st) { f.desktop = ReadShortcut(st, false); });
  f.languages = Languages(p, t);
  if (auto from = t.Str("patch_from")) {
    if (f.kind == KindFolder || f.kind == KindSourceFile)
      t.Fail("patch_from", "only a file that is installed can be stored as a patch");
    f.patch_from = TargetPath(t, "patch_from", *from);
    f.patch_from_at = t.KeyLoc("patch_from");
  }
  // The last step for a single file. `exclude` is asked for here as well, so beside a single file
  // it is refused with a reason and not as an unknown key.
  if (f.pattern.empty()) {
    if (t.Get("exclude"))
      t.Fail("exclude", "'exclude' leaves files out of a pattern; this source names one file");
    p.files.push_back(std::move(f));
    return;
  }
  AddPatternFiles(p, t, f);
}

bool SharesLanguage(const FileDef& a, const FileDef& b) {
  return std::any_of(a.languages.begin(), a.languages.end(), [&](int l) {
    return std::find(b.languages.begin(), b.languages.end(), l) != b.languages.end();
  });
}

// Finds the base entry of every file stored as a patch: a file entry with contents whose
// target is the one named, preferably one that a language of the patch also carries.
void ResolvePatches(Project& p) {
  // The entries of each target, in project order, so that a project of many patches is not
  // a walk of every file for each of them.
  std::unordered_map<std::string, std::vector<size_t>> by_target;
  // The index is built only if some file is stored as a patch. CaseKey makes targets that differ
  // in case meet under one key, as they would on Windows.
  if (std::any_of(p.files.begin(), p.files.end(),
                  [](const FileDef& f) { return !f.patch_from.empty(); }))
    for (size_t j = 0; j < p.files.size(); ++j) by_target[CaseKey(p.files[j].target)].push_back(j);
  // An empty list with a lifetime of its own, so the loop can refer to either list without copying
  // one.
  static const std::vector<size_t> none;
  for (size_t i = 0; i < p.files.size(); ++i) {
    FileDef& f = p.files[i];
    if (f.patch_from.empty()) continue;
    const std::string named = "patch_from '" + f.patch_from + "'";
    int chosen = -1;
    bool self = false, no_contents = false;
    auto named_entries = by_target.find(CaseKey(f.patch_from));
    for (size_t j : named_entries == by_target.end() ? none : named_entries->second) {
      const FileDef& b = p.files[j];
      // An entry cannot be its own base, but another entry may share its target, so the search
      // goes on. The flag only serves the message if nothing else turns up.
      if (j == i) {
        self = true;
        continue;
      }
      if (b.source.empty()) {
        no_contents = true;
        continue;
      }
      // The first candidate is taken for the time being, and replaced only by one that shares a
      // language with the patch when it does not itself. The outcome is the first entry that
      // shares a language, or failing that the first with contents.
      if (chosen < 0 || (SharesLanguage(b, f) && !SharesLanguage(p.files[size_t(chosen)], f)))
        chosen = int(j);
    }
    // The reasons go from the most particular to the most general: the entry named itself, it
    // named something without contents, or it named nothing in the project.
    if (chosen < 0) {
      if (self)
        throw ProjectError(f.patch_from_at, named +
                                                " names this file itself; name the target of the "
                                                "earlier version it is rebuilt from");
      if (no_contents)
        throw ProjectError(f.patch_from_at,
                           named +
                               " names a folder or a file beside the setup program, which has no "
                               "contents to patch from; name a [[file]] with a 'source'");
      throw ProjectError(f.patch_from_at,
                         named +
                             " names no file of the project; give the 'target' of another [[file]] "
                             "(the file this one is rebuilt from)");
    }
    const FileDef& b = p.files[size_t(chosen)];
    // A base has to be stored whole, so patches go one level deep and can form neither a chain nor
    // a circle.
    if (!b.patch_from.empty())
      throw ProjectError(f.patch_from_at,
                         named + " names a file that is itself stored as a patch (" +
                             b.patch_from_at.Str() +
                             "); name the file that one is rebuilt from, or drop its patch_from");
    // The base is remembered as an index into p.files, so from here on entries must not be
    // inserted, removed or put in another order.
    f.patch_base = chosen;
  }
}

// An INI reference that names a file of the Windows or System folder: a bare name that
// is no installed file's target (the system's INI functions take it for one of the
// Windows folder), or a path that starts there.
bool InWindowsFolder(const Project& p, const std::string& file) {
  const char *open, *close;
  // Counts only a macro at the very start of the path. In "#Program Files#\app.ini" the marks
  // stand at 0 and 14, so the 13 characters between them are looked up.
  if (NextMacro(file.c_str(), &open, &close) && open == file.c_str()) {
    int m = FindMacro(open + 1, uint32_t(close - open - 1));
    if (m == MacroWindows || m == MacroSystem) return true;
  }
  // A path with a separator, a drive or some other macro says where the file is, and that is not
  // one of these two folders. What is left is a bare name.
  if (file.find_first_of("\\/:#") != std::string::npos) return false;
  return !NamesFileTarget(p, file);
}

void ReadIni(Project& p, const Table& t) {
  IniDef d;
  d.at = t.Loc();
  d.file = t.NeedStr("file");
  d.section = t.NeedStr("section");
  d.key = t.NeedStr("key");
  // The key has to be written, but its value may be an empty string, unlike file, section and key.
  d.value = t.NeedStr("value");
  if (d.file.empty() || d.section.empty() || d.key.empty())
    t.Fail("file", "'file', 'section' and 'key' of an [[ini]] entry cannot be empty");
  if (p.user_scope && InWindowsFolder(p, d.file))
    FailForUser(t, "file", "an INI file of the Windows or System folder");
  d.only_if_absent = t.Bool("only_if_absent").value_or(false);
  d.remove = t.Choice("remove", IniRemovalNames).value_or(kDefaultRemoval);
  d.languages = Languages(p, t);
  p.ini.push_back(std::move(d));
}

void ReadRegistry(Project& p, const Table& t) {
  RegistryDef d;
  d.at = t.Loc();
  // Goes through ValueRoot, so that a user's setup gets HKCU by default and any other root is
  // refused.
  d.root = ValueRoot(p, t, "root");
  d.key = t.NeedStr("key");
  if (d.key.empty()) t.Fail("key", "'key' of a [[registry]] entry cannot be empty");
  // The name may be left out and is then empty; the value must be written, though it too may be
  // empty.
  d.name = t.Str("name").value_or("");
  d.value = t.NeedStr("value");
  d.only_if_absent = t.Bool("only_if_absent").value_or(false);
  d.remove = t.Choice("remove", RegistryRemovalNames).value_or(kDefaultRemoval);
  d.languages = Languages(p, t);
  p.registry.push_back(std::move(d));
}

void ReadFileEdit(Project& p, const Table& t) {
  FileEditDef d;
  d.at = t.Loc();
  d.file = t.NeedStr("file");
  d.text = t.NeedStr("text");
  // Every Get runs and so makes its key known; the sum then tells none, one and several apart.
  int ways = int(t.Get("offset") != nullptr) + int(t.Get("after") != nullptr) +
             int(t.Get("after_hex") != nullptr);
  if (ways != 1)
    throw ProjectError(t.Loc(),
                       "a [[file_edit]] entry needs exactly one of 'offset', 'after' "
                       "and 'after_hex' (where the text is written)");
  if (auto o = t.Int("offset", 0, 0x7FFFFFFF)) d.offset = int32_t(*o);
  if (auto a = t.Str("after")) d.pattern = *a;
  if (auto h = t.Str("after_hex")) {
    // Spaces are dropped before the digits are paired: "0D 0A" becomes "0D0A" and gives the two
    // bytes 13 and 10. The digits are checked first, so the conversion below cannot fail.
    std::string hex;
    for (char c : *h)
      if (c != ' ') hex.push_back(c);
    if (hex.size() % 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      t.Fail("after_hex", "'after_hex' must be pairs of hex digits, such as \"0D 0A\"");
    for (size_t i = 0; i < hex.size(); i += 2)
      d.pattern.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  // An offset of -1 stands for "not given", and the range above keeps a project from writing it.
  // With no offset there has to be a pattern, so `after = ""` is refused.
  if (d.offset == -1 && d.pattern.empty())
    t.Fail(t.Get("after") ? "after" : "after_hex", "the pattern to look for cannot be empty");
  // Measured in bytes after decoding, so `after_hex` may have up to 32768 digits.
  if (d.pattern.size() > 16384)
    t.Fail(t.Get("after") ? "after" : "after_hex", "a pattern may be at most 16384 bytes long");
  d.languages = Languages(p, t);
  p.file_edits.push_back(std::move(d));
}

// Each language has at most one readme and one program to run.
void CheckLaunchRoles(const Project& p) {
  // Goes language by language, since two readmes are fine as long as no language carries both. The
  // error points at the later entry and names the earlier. Patterns are expanded by now, but their
  // entries never have a role.
  for (size_t li = 0; li < p.languages.size(); ++li) {
    const LanguageDef& l = p.languages[li];
    int readme = -1, run = -1;
    for (size_t i = 0; i < p.files.size(); ++i) {
      const FileDef& f = p.files[i];
      if (std::find(f.languages.begin(), f.languages.end(), int(li)) == f.languages.end()) continue;
      if (f.role == RoleReadme && readme >= 0)
        throw ProjectError(f.at, "language '" + l.name + "' already has a readme (the entry at " +
                                     p.files[size_t(readme)].at.Str() + ")");
      if (f.role == RoleRunProgram && run >= 0)
        throw ProjectError(f.at, "language '" + l.name +
                                     "' already has a program to run (the entry at " +
                                     p.files[size_t(run)].at.Str() + ")");
      if (f.role == RoleReadme) readme = int(i);
      if (f.role == RoleRunProgram) run = int(i);
    }
  }
}

}  // namespace

bool NamesFileTarget(const Project& p, const std::string& file) {
  // Compares the targets alone, whatever base folder or language an entry has. It sees only
  // entries already read, which is why LoadProject reads files before INI entries.
  return std::any_of(p.files.begin(), p.files.end(),
                     [&](const FileDef& f) { return SameText(f.target.c_str(), file.c_str()); });
}

// Expects backslashes between folders and returns an empty string for a good path, otherwise the
// end of a sentence whose beginning the caller supplies.
std::string TargetFault(std::string_view s) {
  // Comes first because the checks after it look at the first and the last character.
  if (s.empty()) return "is empty";
  if (s[0] == '\\' || (s.size() >= 2 && s[1] == ':'))
    return "must be relative to its base folder (no drive letter, no leading \\)";
  if (s.back() == '\\') return "ends with a backslash";
  // Takes the path part by part. For "docs\a.txt" the parts run from 0 to 4 and from 5 to 10; the
  // next start, 11, is past the length of 10 and ends the loop. Folder names meet the same rules
  // as the file name.
  for (size_t start = 0; start <= s.size();) {
    size_t end = std::min(s.find('\\', start), s.size());
    const std::string part(s.substr(start, end - start));
    if (part == "..") return "climbs out of its base folder with '..'";
    if (part.empty()) return "has an empty folder name (\\\\)";
    if (part.find_first_of("<>:\"|?*") != std::string::npos ||
        std::any_of(part.begin(), part.end(), [](char c) { return uint8_t(c) < 0x20; }))
      return "holds a character that Windows does not allow in file names";
    // DEL and the C1 controls Windows allows, but they act on whatever shows the name.
    if (HasControlCharacter(part)) return "holds a control character; remove it";
    if (std::string device = DeviceName(part); !device.empty())
      return "uses the name '" + device + "', which Windows keeps for a device; rename it";
    // A lone "." is let through as the current folder, so ".\a.txt" is accepted; "a." is not, and
    // neither is "...".
    if (part != "." && (part.back() == '.' || part.back() == ' '))
      return "ends a name with a dot or a space, which Windows drops (the file would get another "
             "name); remove it";
    start = end + 1;
  }
  return "";
}

Project LoadProject(const fs::path& file) {
  Project p;
  p.file = file;
  p.at = SourceLoc{file.string(), 0, 0};
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    throw ProjectError(file.string() + ": the project file does not exist or is not a file");
  // Made absolute at once, so what is resolved against it later does not depend on the current
  // folder.
  p.base_dir = fs::absolute(file, ec).parent_path();
  const std::string name = file.string();
  std::string why;
  auto bytes = ReadWholeFile(file, &why);
  if (!bytes) throw ProjectError(name + ": the project file cannot be read (" + why + ")");
  // The project file is the first of the inputs and has no key, which is how it is told from the
  // files it names.
  p.inputs.push_back({fs::absolute(file, ec), "", p.at});
  const std::string text(bytes->begin(), bytes->end());
  // Has to live until the reading is over: every Table and the lists of TablesOf refer into it,
  // while the Project keeps copies.
  toml::table root = ParseTomlText(text, name);
  const toml::node& top_node = root;
  // Unknown names at the top level are reported after all the known sections have been read, so a
  // fault inside a section shows up first.
  ReadTable(top_node, name, "the project file", [&](const Table& top) {
    ReadTable(top.Need("setup"), name, "[setup]", [&](const Table& t) { ReadSetup(p, t); });
    // "app.toml" gives "app.exe" in the same folder. This must come before the file entries, whose
    // patterns leave out the setup and its volumes by this name.
    if (p.output.empty()) p.output = p.base_dir / (file.stem().string() + ".exe");
    if (const toml::node* s = top.Get("signing"))
      ReadTable(*s, name, "[signing]", [&](const Table& t) { ReadSigning(p, t); });
    // A signature covers the program file only: the files in the data volumes are
    // vouched for by their digests there, or not at all.
    if (p.digests == false && p.signing && p.volume_size)
      throw ProjectError(p.digests_at,
                         "a signed setup with data volumes records its files' digests, or "
                         "its signature would not cover the files in the volumes: drop "
                         "'digests = false' (or the volume_size, or the [signing])");
    if (const toml::node* b = top.Get("background"))
      ReadTable(*b, name, "[background]", [&](const Table& t) { ReadBackground(p, t); });
    auto langs = TablesOf(top, "language");
    if (langs.empty())
      throw ProjectError(p.at.Str() + ": the project needs at least one [[language]]");
    for (size_t i = 0; i < langs.size(); ++i)
      ReadTable(*langs[i], name, "[[language]]", [&](const Table& t) {
        // `i` counts from 0, so this strikes at the language after the last one allowed, before
        // any of it is read.
        if (i == size_t(kMaxLanguages))
          throw ProjectError(t.Loc(), "a setup holds at most six languages; this is the seventh");
        ReadLanguage(p, t);
      });
    if (const toml::node* t = top.Get("templates"))
      ReadTable(*t, name, "[templates]", [&](const Table& tt) { ReadTemplates(p, tt); });
    for (const toml::node* f : TablesOf(top, "file"))
      ReadTable(*f, name, "[[file]]", [&](const Table& t) { ReadFile(p, t); });
    // Waits until all file entries are there, since a patch may name an entry further down, or one
    // that a pattern brought in.
    ResolvePatches(p);
    CheckLaunchRoles(p);
    // After the files, because for a user's setup a bare file name is allowed when it is the
    // target of one of them.
    for (const toml::node* f : TablesOf(top, "ini"))
      ReadTable(*f, name, "[[ini]]", [&](const Table& t) { ReadIni(p, t); });
    for (const toml::node* f : TablesOf(top, "registry"))
      ReadTable(*f, name, "[[registry]]", [&](const Table& t) { ReadRegistry(p, t); });
    for (const toml::node* f : TablesOf(top, "file_edit"))
      ReadTable(*f, name, "[[file_edit]]", [&](const Table& t) { ReadFileEdit(p, t); });
  });
  return p;
}

}  // namespace sw
