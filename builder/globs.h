#pragma once
// File name patterns in a [[file]]'s source: `*` and `?` within one name, `**` for any
// number of folders. What a pattern names is found on disk, sorted, with the folders below
// the pattern's fixed part kept.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

namespace fs = std::filesystem;

// True when `path` holds a `*` or a `?`: the source is a pattern, not one file.
bool IsPattern(std::string_view path);

// `*` matches any characters and `?` one, within one name; a name that begins with "."
// is matched only by a pattern that begins with "." too.
bool NameMatches(std::string_view pattern, std::string_view name);

// A '/'-separated path against a '/'-separated pattern whose "**" names stand for any
// number of folders (none included); "**" as the last name matches every file below.
// Names beginning with "." are passed by "**" only where the pattern names them.
bool PathMatches(std::string_view pattern, std::string_view path);

struct PatternMatch {
  fs::path file;        // the file found
  std::string written;  // its path as the pattern's text would write it ("dist/a/b.txt")
  std::string below;    // its path below the pattern's fixed folder ("a/b.txt")
};

// Thrown with what is wrong with one file or folder the pattern reaches (a named pipe, a
// link to nothing, a link back into its own folder, a folder that cannot be read).
class PatternError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The regular files `pattern` (relative to `base_dir` unless absolute) names, in the
// order of their written paths, leaving out the ones an `excludes` pattern matches (a
// pattern with a "/" against the written path, one without against each name in the
// path below the fixed folder) and the paths in `skip`; `excludes_used`, when given,
// receives for each exclude pattern whether it left anything out. Symbolic links are
// followed, and each real folder and file is taken once: one reached a second time
// through a link is a PatternError, so the walk never reads more than what is on disk.
std::vector<PatternMatch> ExpandPattern(const fs::path& base_dir, const std::string& pattern,
                                        const std::vector<std::string>& excludes,
                                        const std::vector<fs::path>& skip,
                                        std::vector<bool>* excludes_used = nullptr);

}  // namespace sw
