#include "builder/globs.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

namespace sw {
namespace {

// Empty names are dropped, so "a//b/" gives a and b. The results point into `path`.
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
  // Both indexes run downwards because a cell depends on cells at i + 1 or j + 1.
  for (size_t i = P + 1; i-- > 0;) {
    for (size_t j = N + 1; j-- > 0;) {
      bool r;
      // With the pattern used up, a folder leads nowhere: "*.c" does not enter a folder named
      // "x.c".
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
  // Must come before the next test: a circular link has no known status either, and would be
  // reported as a link to nothing.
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
        excluded_(excludes.size(), false),
        skip_(skip) {}

  // Walks `dir`, whose real path (links resolved) is `real`. Each real folder and file is
  // taken once: reached again through a link it is an error, so that links can neither
  // make a file install twice nor make the walk grow beyond the folders on disk (a
  // diamond of links would otherwise double it at every level).
  void Folder(const fs::path& dir, const fs::path& real, std::vector<std::string_view> names,
              std::vector<fs::path>* ancestors) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) throw PatternError("cannot read the folder '" + Written(names) + "': " + ec.message());
    std::vector<std::pair<std::string, bool>> entries;  // name, whether it is a link
    for (; it != end; it.increment(ec)) {
      std::error_code link_ec;
      entries.push_back({it->path().filename().string(), it->is_symlink(link_ec)});
    }
    if (ec) throw PatternError("cannot read the folder '" + Written(names) + "': " + ec.message());
    for (const auto& [name, link] : entries) {
      fs::path path = dir / name;
      names.push_back(name);
      if (!Excluded(names)) {
        if (fs::is_directory(path, ec)) {
          if (Meets(below_, names, false)) {
            fs::path real_path = RealPath(path, real, name, link);
            if (std::find(ancestors->begin(), ancestors->end(), real_path) != ancestors->end())
              throw PatternError("'" + Written(names) +
                                 "' leads back into a folder that holds it (a symbolic link "
                                 "loop); exclude it");
            TakeOnce(&folders_, real_path, names, "folder");
            ancestors->push_back(real_path);
            Folder(path, real_path, names, ancestors);
            ancestors->pop_back();
          }
        } else if (Meets(below_, names, true)) {
          if (!fs::is_regular_file(path, ec))
            throw PatternError("'" + Written(names) + "' is " + WhatItIs(path) +
                               ", not a file; exclude it");
          if (!skip_.count(path.lexically_normal())) {
            TakeOnce(&files_, RealPath(path, real, name, link), names, "file");
            found.push_back({path, Written(names), Join(names)});
          }
        }
      }
      names.pop_back();
    }
  }

  void Start(const fs::path& real) { folders_[real] = Written({}); }

  std::vector<PatternMatch> found;
  // Which of the exclude patterns left something out.
  const std::vector<bool>& ExcludesUsed() const { return excluded_; }

 private:
  // The real path of `name` in the folder whose real path is `real_dir`: found on disk
  // only for a link.
  static fs::path RealPath(const fs::path& path, const fs::path& real_dir, const std::string& name,
                           bool link) {
    if (!link) return real_dir / name;
    std::error_code ec;
    fs::path real = fs::weakly_canonical(path, ec);
    return ec ? path : real;
  }
  void TakeOnce(std::map<fs::path, std::string>* taken, const fs::path& real,
                const std::vector<std::string_view>& names, const char* what) {
    auto [at, fresh] = taken->emplace(real, Written(names));
    if (fresh) return;
    throw PatternError("'" + Written(names) + "' is the " + what + " '" + at->second +
                       "' again, reached through a symbolic link: a pattern takes each " + what +
                       " once; exclude one of them");
  }
  std::string Written(const std::vector<std::string_view>& names) const {
    std::string below = Join(names);
    if (prefix_.empty()) return below.empty() ? "." : below;
    return below.empty() ? prefix_ : prefix_ + "/" + below;
  }
  // A pattern with a "/" is matched against the whole written path (and, ending in "/**",
  // against the folder itself, so that nothing below it is read); one without against
  // each name below the pattern's fixed folder.
  // Every pattern is tried, so that each one that leaves something out is known.
  bool Excluded(const std::vector<std::string_view>& names) {
    std::string written = Written(names);
    bool any = false;
    for (size_t i = 0; i < excludes_.size(); ++i) {
      const std::string& e = excludes_[i];
      bool out = false;
      if (e.find('/') == std::string::npos) {
        for (std::string_view n : names) out = out || NameMatches(e, n);
      } else {
        out = PathMatches(e, written) ||
              (e.size() > 3 && e.compare(e.size() - 3, 3, "/**") == 0 &&
               PathMatches(std::string_view(e).substr(0, e.size() - 3), written));
      }
      if (out) excluded_[i] = any = true;
    }
    return any;
  }

  std::vector<std::string_view> below_;
  std::string prefix_;
  const std::vector<std::string>& excludes_;
  std::vector<bool> excluded_;
  const std::set<fs::path>& skip_;
  std::map<fs::path, std::string> folders_, files_;  // real path: the written one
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
      // Lets the last star take one more character and tries again behind it. For "*.c" and
      // "a.c.c" the first ".c" matches too early; the retries move on until the second one ends
      // the name.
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
                                        const std::vector<fs::path>& skip,
                                        std::vector<bool>* excludes_used) {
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
  const fs::path real = fs::weakly_canonical(dir, ec);
  std::vector<fs::path> ancestors{real};
  walk.Start(real);
  walk.Folder(dir, real, {}, &ancestors);
  if (excludes_used) *excludes_used = walk.ExcludesUsed();
  std::sort(walk.found.begin(), walk.found.end(),
            [](const PatternMatch& a, const PatternMatch& b) { return a.written < b.written; });
  return std::move(walk.found);
}

}  // namespace sw
