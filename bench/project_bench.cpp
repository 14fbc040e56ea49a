// Project-file reading figures: the time to read and check a project of many [[file]]
// entries (each naming a real file), measured for 1,000 and 20,000 entries so that a
// reader that is not linear in the file shows at once.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "builder/project.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds LoadProject takes on a project of `entries` files (the best of three reads).
double ReadSeconds(const std::filesystem::path& dir, int entries) {
  std::filesystem::path project = dir / ("many" + std::to_string(entries) + ".toml");
  {
    std::ofstream out(project);
    out << "[setup]\nname = \"Many\"\n\n[[language]]\nname = \"English\"\n";
    for (int i = 0; i < entries; ++i)
      out << "\n[[file]]\nsource = \"data/f.txt\"\ntarget = \"d" << i / 1000 << "\\\\f" << i
          << ".txt\"\nstart_menu = { group = \"Many\", name = \"File " << i << "\" }\n";
  }
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    sw::Project p = sw::LoadProject(project);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (p.files.size() != size_t(entries))
      std::fprintf(stderr, "bench: read %zu entries\n", p.files.size());
    best = std::min(best, s);
  }
  return best;
}

// Seconds LoadProject takes on one pattern that names `files` files in 20 folders.
double PatternSeconds(const std::filesystem::path& dir, int files) {
  for (int i = 0; i < files; ++i) {
    std::filesystem::path f = dir / "tree" / std::to_string(i % 20) / std::to_string(i);
    std::filesystem::create_directories(f.parent_path());
    std::ofstream(f) << "x";
  }
  std::filesystem::path project = dir / "pattern.toml";
  std::ofstream(project) << "[setup]\nname = \"Many\"\n[[language]]\nname = \"English\"\n"
                            "[[file]]\nsource = \"tree/**\"\nexclude = \"*.bak\"\n";
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    sw::Project p = sw::LoadProject(project);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    if (p.files.size() != size_t(files))
      std::fprintf(stderr, "bench: the pattern named %zu files\n", p.files.size());
  }
  return best;
}

}  // namespace

void ProjectBench() {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("project_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "data");
  std::ofstream(dir / "data" / "f.txt") << "x";
  double small = ReadSeconds(dir, 1000), large = ReadSeconds(dir, 20000);
  std::printf("project file: 1,000 entries read in %.3f s, 20,000 in %.3f s\n", small, large);
  std::printf("project_read_20000_entries_s=%.3f\n", large);
  // 1.0 for a reader linear in the file; 20 times the small figure would be 1.0 too.
  std::printf("project_read_growth_vs_linear=%.2f\n", large / (20 * small));
  std::printf("project_pattern_20000_files_s=%.3f\n", PatternSeconds(dir, 20000));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
