// Patch figures on pairs of real files of this machine (two builds of the same Windows
// libraries): the size of our patch against xdelta3 (-9) and bsdiff on the same pair,
// and against the newer file packed on its own; encode and rebuild times.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/encoder/pack.h"
#include "builder/patch.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Size of the delta a command line writes to `out`, or -1 when the tool is missing or fails.
long ToolSize(const std::string& command, const std::string& out) {
  std::filesystem::remove(out);
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return -1;
  std::error_code ec;
  auto size = std::filesystem::file_size(out, ec);
  return ec ? -1 : long(size);
}

}  // namespace

void PatchBench() {
  const std::string a = "/usr/lib/gcc/i686-w64-mingw32/12-posix/",
                    b = "/usr/lib/gcc/i686-w64-mingw32/12-win32/";
  std::string tmp =
      (std::filesystem::temp_directory_path() / ("patch_bench." + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(tmp);
  std::printf("patches: newer build against older build of the same library\n");
  long oursAll = 0, xdAll = 0, bsAll = 0;
  for (const char* name :
       {"libobjc-4.dll", "libgcc_s_dw2-1.dll", "libatomic-1.dll", "libgfortran-5.dll"}) {
    Bytes base = Slurp(a + name), target = Slurp(b + name);
    if (base.empty() || target.empty()) continue;
    auto t0 = Clock::now();
    Bytes patch = sw::PatchData(base, target, 9);
    double encode = std::chrono::duration<double>(Clock::now() - t0).count();
    sw::PatchStreams s;
    std::string error;
    const sw::DataRead read = sw::ReadFromMemory(patch);
    Bytes rebuilt;
    t0 = Clock::now();
    bool ok =
        sw::ReadPatchStreams(read, 0, &s, &error) &&
        sw::RebuildFromPatch(base, s.instructions, s.literals, target.size(), &rebuilt, &error) &&
        rebuilt == target;
    double rebuild = std::chrono::duration<double>(Clock::now() - t0).count();
    long packed = long(PackStream(target, 9).size());
    long xd =
        ToolSize("xdelta3 -9 -e -f -s " + a + name + " " + b + name + " " + tmp + "/x", tmp + "/x");
    long bs = ToolSize("bsdiff " + a + name + " " + b + name + " " + tmp + "/b", tmp + "/b");
    std::printf(
        "  %-20s %8zu -> %8zu bytes: ours %7zu (%.1f%% of the file packed alone, %.2f s encode, "
        "%.3f s rebuild%s), "
        "xdelta3 %7ld, bsdiff %7ld\n",
        name, base.size(), target.size(), patch.size(),
        100.0 * double(patch.size()) / double(packed), encode, rebuild,
        ok ? "" : ", REBUILD FAILED", xd, bs);
    if (xd > 0 && bs > 0) oursAll += long(patch.size()), xdAll += xd, bsAll += bs;
  }
  if (xdAll && bsAll) {
    std::printf("patch_size_vs_xdelta3=%.3f\n", double(oursAll) / double(xdAll));
    std::printf("patch_size_vs_bsdiff=%.3f\n", double(oursAll) / double(bsAll));
  }
  // Small files (the encoder's index is sized by the base): the first 4 KiB of a pair.
  Bytes base = Slurp(a + "libatomic-1.dll"), target = Slurp(b + "libatomic-1.dll");
  if (base.size() >= 4096 && target.size() >= 4096) {
    base.resize(4096);
    target.resize(4096);
    int patches = 0;
    auto t0 = Clock::now();
    double seconds = 0;
    while ((seconds = std::chrono::duration<double>(Clock::now() - t0).count()) < 0.5) {
      sw::EncodePatch(base, target);
      ++patches;
    }
    std::printf("patch_4k_base_per_s=%.0f\n", patches / seconds);
  }
  std::filesystem::remove_all(tmp);
}
