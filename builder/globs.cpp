#include "builder/globs.h"

#include <algorithm>
#include <cerrno>
#include <set>

namespace sw {
namespace {

std::vector<std::string_view> Names(std::string_view path) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool Hidden(std::string_view name) { return !name.empty() && name[0] == '.'; }

// How `pattern` (names p[i..]) meets `path` (names q[j..]): `whole` when they match to
// the end; otherwise whether q[j..], a folder, can still lead to a match below it. The
// table keeps any number of "**" linear in the lengths.
bool Meets(const std::vector<std::string_view>& p, const std::vector<std::string_view>& q,
           bool whole) {
  const size_t P = p.size(), N = q.size();
  // at[i][j]: p[i..] meets q[j..].
  std::vector<std::vector<char>> at(P + 1, std::vector<char>(N + 1, 0));
  for (size_t i = P + 1; i-- > 0;) {
    for (size_t j = N + 1; j-- > 0;) {
      bool r;
      if (i == P) {
        r = whole && j == N;
      } else if (j == N && !whole) {
        r = true;  // the folder ends here; names of the pattern are left for what is below
      } else if (p[i] == "**") {
        r = at[i + 1][j] || (j < N && !Hidden(q[j]) && at[i][j + 1]);
      } else {
        r = j < N && NameMatches(p[i], q[j]) && at[i + 1][j + 1];
      }
      at[i][j] = r;
    }
  }
  return at[0][0];
}

std::string Join(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view n : names) {
    if (!out.empty()) out.push_back('/');
    out += n;
  }
  return out;
}

// In the words the project reader uses for a source that is not a file.
std::string WhatItIs(const fs::path& path) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec.value() == ELOOP) return "a link that leads round in a circle";
  if (fs::is_symlink(fs::symlink_status(path, ec)) && !fs::exists(st))
    return "a symbolic link to nothing";
  if (fs::is_fifo(st)) return "a pipe (FIFO)";
  if (fs::is_socket(st)) return "a socket";
  if (fs::is_block_file(st) || fs::is_character_file(st)) return "a device";
  return "not a regular file";
}

class Walk {
 public:
  Walk(std::vector<std::string_view> below_names, std::string prefix,
       const std::vector<std::string>& excludes, const std::set<fs::path>& skip)
      : below_(std::move(below_names)),
        prefix_(std::move(prefix)),
        excludes_(excludes),
        skip_(skip) {}

  void Folder(const fs::path& dir, std::vector<std::string_view> names,
              std::vector<fs::path>* ancestors) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) throw PatternError("cannot read the folder '" + Written(names) + "': " + ec.message());
    std::vector<std::string> entries;
    for (; it != end; it.increment(ec)) entries.push_back(it->path().filename().string());
    if (ec) throw PatternError("cannot read the folder '" + Written(names) + "': " + ec.message());
    for (const std::string& name : entries) {
      fs::path path = dir / name;
      names.push_back(name);
      if (!Excluded(names)) {
        if (fs::is_directory(path, ec)) {
          if (Meets(below_, names, false)) {
            fs::path real = fs::weakly_canonical(path, ec);
            if (std::find(ancestors->begin(), ancestors->end(), real) != ancestors->end())
              throw PatternError("'" + Written(names) +
                                 "' leads back into a folder that holds it (a symbolic link "
                                 "loop); exclude it");
            ancestors->push_back(real);
            Folder(path, names, ancestors);
            ancestors->pop_back();
          }
        } else if (Meets(below_, names, true)) {
          if (!fs::is_regular_file(path, ec))
            throw PatternError("'" + Written(names) + "' is " + WhatItIs(path) +
                               ", not a file; exclude it");
          if (!skip_.count(path.lexically_normal()))
            found.push_back({path, Written(names), Join(names)});
        }
      }
      names.pop_back();
    }
  }

  std::vector<PatternMatch> found;

 private:
  std::string Written(const std::vector<std::string_view>& names) const {
    std::string below = Join(names);
    if (prefix_.empty()) return below;
    return below.empty() ? prefix_ : prefix_ + "/" + below;
  }
  // A pattern with a "/" is matched against the whole written path (and, ending in "/**",
  // against the folder itself, so that nothing below it is read); one without against
  // each name below the pattern's fixed folder.
  bool Excluded(const std::vector<std::string_view>& names) const {
    std::string written = Written(names);
    for (const std::string& e : excludes_) {
      if (e.find('/') == std::string::npos) {
        for (std::string_view n : names)
          if (NameMatches(e, n)) return true;
        continue;
      }
      if (PathMatches(e, written)) return true;
      if (e.size() > 3 && e.compare(e.size() - 3, 3, "/**") == 0 &&
          PathMatches(std::string_view(e).substr(0, e.size() - 3), written))
        return true;
    }
    return false;
  }

  std::vector<std::string_view> below_;
  std::string prefix_;
  const std::vector<std::string>& excludes_;
  const std::set<fs::path>& skip_;
};

}  // namespace

bool IsPattern(std::string_view path) { return path.find_first_of("*?") != std::string_view::npos; }

bool NameMatches(std::string_view pattern, std::string_view name) {
  if (Hidden(name) && !Hidden(pattern)) return false;
  // Greedy with one step back to the last '*': linear in practice, never exponential.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool PathMatches(std::string_view pattern, std::string_view path) {
  return Meets(Names(pattern), Names(path), true);
}

std::vector<PatternMatch> ExpandPattern(const fs::path& base_dir, const std::string& pattern,
                                        const std::vector<std::string>& excludes,
                                        const std::vector<fs::path>& skip) {
  std::vector<std::string_view> names = Names(pattern);
  size_t fixed = 0;
  while (fixed < names.size() && !IsPattern(names[fixed]) && names[fixed] != "**") ++fixed;
  std::vector<std::string_view> below(names.begin() + long(fixed), names.end());
  for (std::string_view n : below)
    if (n == "." || n == "..")
      throw PatternError("a pattern cannot step to '" + std::string(n) +
                         "' after its first wildcard; write the folders before it");
  std::string prefix;
  if (!pattern.empty() && pattern[0] == '/') prefix = "/";
  prefix += Join(std::vector<std::string_view>(names.begin(), names.begin() + long(fixed)));
  fs::path dir = prefix.empty() ? base_dir : fs::path(prefix);
  if (dir.is_relative()) dir = base_dir / dir;
  dir = dir.lexically_normal();
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    throw PatternError("its folder '" + (prefix.empty() ? std::string(".") : prefix) +
                       "' does not exist (looked for " + dir.string() + ")");
  std::set<fs::path> normal_skip;
  for (const fs::path& s : skip) normal_skip.insert(s.lexically_normal());
  Walk walk(below, prefix, excludes, normal_skip);
  std::vector<fs::path> ancestors{fs::weakly_canonical(dir, ec)};
  walk.Folder(dir, {}, &ancestors);
  std::sort(walk.found.begin(), walk.found.end(),
            [](const PatternMatch& a, const PatternMatch& b) { return a.written < b.written; });
  return std::move(walk.found);
}

}  // namespace sw
