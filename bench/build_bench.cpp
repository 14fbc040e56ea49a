// Builder figures from real builds: the setwright command beside this program builds
// setups of this machine's own files, and each build's wall time and peak resident memory
// (the whole process, as the system counts it) are taken.
//   - about 300 MB in some 10,000 files at level 9 on every core: files per second and the
//     peak against the input, at level 0 too;
//   - a part of it on one thread and on every core, taking turns: the speed-up;
//   - one file of 200 MB at level 9: its peak;
//   - 20,000 and 50,000 small files: the time, and its growth (the builder's own work).
// The peak is the child's ru_maxrss, which also counts what it shared with this process
// between fork and exec: run it before this process holds much.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  bool ok = false;
  double seconds = 0;
  double peak_mb = 0;  // ru_maxrss
};

// Runs `args` (argv[0] the program), its output thrown away.
Run RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);  // or the child would print what this program has buffered
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Run r;
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.peak_mb = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  return r;
}

// Regular files under `roots`, in sorted order, each at most `most` bytes, with names a
// TOML literal string can hold, until `budget` bytes are taken.
std::vector<fs::path> RealFiles(const std::vector<std::string>& roots, uint64_t budget,
                                uint64_t most, uint64_t* total) {
  std::vector<std::pair<fs::path, uint64_t>> all;
  for (const auto& root : roots) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string s = it->path().string();
      if (it->is_symlink(ec) || !it->is_regular_file(ec) || s.find('\'') != std::string::npos ||
          std::any_of(s.begin(), s.end(),
                      [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) > 0x7E; }))
        continue;
      uint64_t size = it->file_size(ec);
      if (!ec && size > 0 && size <= most && access(s.c_str(), R_OK) == 0)
        all.push_back({it->path(), size});
    }
  }
  std::sort(all.begin(), all.end());
  // Spread over the whole list, not one folder's files.
  uint64_t sum = 0;
  for (const auto& [p, size] : all) sum += size;
  const size_t step = std::max<size_t>(1, size_t(sum / std::max<uint64_t>(budget, 1)));
  std::vector<fs::path> out;
  *total = 0;
  for (size_t i = 0; i < all.size() && *total < budget; i += step) {
    out.push_back(all[i].first);
    *total += all[i].second;
  }
  return out;
}

void WriteKit(const fs::path& dir) {
  fs::create_directories(dir);
  // A stand-in program image: the builder only looks for its marker and fields.
  std::string stub(3000, 'x');
  std::string fields =
      std::string("wwgT)H") + std::string("\xB8\x0B\0\0", 4) + std::string(128, '\0');
  stub.replace(1000, fields.size(), fields);
  std::ofstream(dir / "setup.exe", std::ios::binary) << stub;
  std::ofstream(dir / "uninstall.exe", std::ios::binary) << std::string(20000, 'u');
}

void WriteProject(const fs::path& file, const std::vector<fs::path>& sources, int level) {
  std::ofstream out(file);
  out << "[setup]\nname = \"Bench\"\ncompression = " << level
      << "\n\n[[language]]\nname = \"English\"\n";
  for (size_t i = 0; i < sources.size(); ++i)
    out << "\n[[file]]\nsource = '" << sources[i].string() << "'\ntarget = 'd" << i / 500 << "\\f"
        << i << ".bin'\n";
}

// prefix, n, suffix (built up in place: gcc 12 warns wrongly on "text" + std::string).
std::string Numbered(const char* prefix, int n, const char* suffix) {
  std::string s = prefix;
  s += std::to_string(n);
  s += suffix;
  return s;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

}  // namespace

void BuildBench() {
  std::error_code ec;
  const fs::path setwright = fs::read_symlink("/proc/self/exe", ec).parent_path() / "setwright";
  if (!fs::exists(setwright)) {
    std::printf("build bench: no setwright beside the bench program; skipped\n");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("build_bench." + std::to_string(getpid()));
  WriteKit(dir / "kit");
  const std::string kit = (dir / "kit").string();
  auto build = [&](const fs::path& project, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {
        setwright.string(),        "build", project.string(), "--kit", kit, "-q", "-o",
        (dir / "out.exe").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    Run r = RunProgram(args);
    if (!r.ok) std::printf("build bench: the build of %s failed\n", project.filename().c_str());
    return r;
  };
  std::printf("build bench: %u processors, load average %s at the start\n",
              std::thread::hardware_concurrency(), LoadAverage().c_str());

  uint64_t input = 0;
  const std::vector<fs::path> files = RealFiles(
      {"/usr/lib", "/usr/share", "/usr/bin", "/usr/include"}, 300u << 20, 8u << 20, &input);
  WriteProject(dir / "many.toml", files, 9);
  WriteProject(dir / "many0.toml", files, 0);
  Run many = build(dir / "many.toml", {});
  Run stored = build(dir / "many0.toml", {});
  std::printf(
      "build: %zu files, %.1f MB: level 9 %.2f s, peak %.1f MB; level 0 %.2f s, peak %.1f MB\n",
      files.size(), double(input) / 1e6, many.seconds, many.peak_mb, stored.seconds,
      stored.peak_mb);

  // One thread against every core on a fifth of the files, taking turns; the best of each.
  std::vector<fs::path> part(files.begin(), files.begin() + long(files.size() / 5));
  WriteProject(dir / "part.toml", part, 9);
  double one = 1e30, all = 1e30;
  for (int round = 0; round < 2; ++round) {
    all = std::min(all, build(dir / "part.toml", {}).seconds);
    one = std::min(one, build(dir / "part.toml", {"-j", "1"}).seconds);
  }
  std::printf("build of a fifth at level 9: one thread %.2f s, every core %.2f s\n", one, all);

  // One large file: real programs and texts end to end.
  {
    std::ofstream big(dir / "big.bin", std::ios::binary);
    uint64_t written = 0;
    for (size_t i = 0; written < (200u << 20); i = (i + 1) % files.size()) {
      std::ifstream in(files[i], std::ios::binary);
      std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      size_t n = size_t(std::min<uint64_t>(b.size(), (200u << 20) - written));
      big.write(b.data(), std::streamsize(n));
      written += n;
    }
  }
  std::ofstream(dir / "big.toml")
      << "[setup]\nname = \"Big\"\n\n[[language]]\nname = \"English\"\n\n"
         "[[file]]\nsource = \"big.bin\"\n";
  Run big = build(dir / "big.toml", {});
  std::printf("build of one 200 MiB file at level 9: %.2f s, peak %.1f MB\n", big.seconds,
              big.peak_mb);

  // The builder's own work per file: 20,000 and 50,000 small files, taking turns, the best
  // of three each. A builder linear in its input takes 2.5 times as long for the larger.
  auto many_small = [&](int count) {
    const fs::path tree = dir / Numbered("small", count, "");
    std::ofstream project(tree.string() + ".toml");
    project << "[setup]\nname = \"Many\"\n\n[[language]]\nname = \"English\"\n";
    for (int i = 0; i < count; ++i) {
      const fs::path folder = tree / Numbered("d", i / 500, "");
      const fs::path name = folder / Numbered("f", i, ".txt");
      fs::create_directories(folder);
      std::ofstream f(name);
      for (int line = 0; line <= i % 7; ++line) f << "line " << line << " of file " << i << "\n";
      project << "\n[[file]]\nsource = '" << name.string() << "'\ntarget = 'd" << i / 500 << "\\f"
              << i << ".txt'\n";
    }
    return fs::path(tree.string() + ".toml");
  };
  const fs::path p20 = many_small(20000), p50 = many_small(50000);
  double s20 = 1e30, s50 = 1e30;
  for (int round = 0; round < 3; ++round) {
    s20 = std::min(s20, build(p20, {}).seconds);
    s50 = std::min(s50, build(p50, {}).seconds);
  }
  std::printf("build of 20,000 small files %.2f s, of 50,000 %.2f s\n", s20, s50);
  std::printf("load average %s at the end\n", LoadAverage().c_str());

  const double mb = double(input) / (1 << 20);
  std::printf("build_files_per_s=%.0f\n", double(files.size()) / many.seconds);
  std::printf("build_peak_vs_input=%.3f\n", many.peak_mb / mb);
  std::printf("build_peak_vs_input_level0=%.3f\n", stored.peak_mb / mb);
  std::printf("build_speedup_all_cores=%.2f\n", one / all);
  std::printf("build_large_file_peak_mb=%.0f\n", big.peak_mb);
  std::printf("build_50000_files_s=%.2f\n", s50);
  std::printf("build_growth_50000_vs_20000=%.2f\n", s50 / s20);  // 2.50: linear
  fs::remove_all(dir, ec);
}
