// Fuzz target: `inspect` (text and JSON, with --verify, and --sizes, whose figures must add
// up to the file's size whenever it measures) and `extract` end to end, on files
// as the commands find them. The input is the archive (a stub marker naming offset 10 is
// put before it, as in the archive target); each "%VOLUME%" in it starts the next data
// volume, SETUP.D01, SETUP.D02, ... Extraction must write nothing outside its folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "builder/inspect.h"
#include "builder/inspect_sizes.h"

namespace fs = std::filesystem;

namespace {

const std::string_view VolumeMark = "%VOLUME%";

bool WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// A folder of this process's own, removed when it ends.
struct Scratch {
  fs::path root = fs::temp_directory_path() / ("sw-fuzz-extract-" + std::to_string(getpid()));
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  const fs::path& root = scratch.root;
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root, ec);
  const fs::path setup = root / "SETUP.EXE", out = root / "out";

  // Program file, then volumes, split at the marks.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    size_t mark = input.find(VolumeMark, at);
    parts.push_back(
        input.substr(at, mark == std::string_view::npos ? std::string_view::npos : mark - at));
    if (mark == std::string_view::npos || parts.size() == 4) break;
    at = mark + VolumeMark.size();
  }
  std::vector<uint8_t> program = {'w', 'w', 'g', 'T', ')', 'H', 10, 0, 0, 0};
  program.insert(program.end(), parts[0].begin(), parts[0].end());
  if (!WriteFile(setup, program.data(), program.size())) return 0;
  std::vector<fs::path> expected = {setup, out};
  for (size_t v = 1; v < parts.size(); ++v) {
    char name[16];
    std::snprintf(name, sizeof name, "SETUP.D%02zu", v);
    expected.push_back(root / name);
    if (!WriteFile(expected.back(), reinterpret_cast<const uint8_t*>(parts[v].data()),
                   parts[v].size()))
      return 0;
  }

  std::string report;
  sw::RunInspect(setup, false, true, &report);
  sw::RunInspect(setup, true, true, &report);
  auto print = [&report](std::string_view s) { report.append(s); };
  std::string error;
  for (bool json : {false, true})
    if (sw::RunInspectSizes(setup, json, print, &error) == 1 && error.empty()) __builtin_trap();
  sw::RunExtract(setup, out, "", &report);
  sw::RunExtract(setup, out, "2", &report);

  // Nothing beside the input files and the output folder.
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    bool known = false;
    for (const fs::path& p : expected) known = known || entry.path() == p;
    if (!known) __builtin_trap();
  }
  return 0;
}
