// Wizard benchmark, run under Wine: the real setup program driven through its wizard,
// timed from the Install click to the finish page (what a user waits for), against
// CopyFileA of the same files in the same prefix; the two take turns.
//
//   wizard_bench.exe prepare FOLDER   writes the payloads and a project file for each case:
//                                     FOLDER\small (5,000 files of 1-4 KB in 50 folders),
//                                     FOLDER\large (one file of 200 MB of text-like data,
//                                     about a third of that packed) and FOLDER\stored (one
//                                     of 200 MB that does not compress: stored blocks)
//   (the setups are built from FOLDER\<case>\setup.toml into FOLDER\<case>\setup.exe)
//   wizard_bench.exe run FOLDER [ROUNDS]
//
// Prints, per case, the medians over the rounds: wizard_small_files_seconds= and
// copy_small_files_seconds=, wizard_small_files_vs_copy= (the median of the rounds'
// ratios), and the same for the large files. BENCH_SMALL_FILES and BENCH_LARGE_MB change
// the sizes; BENCH_CASES (small, large, stored, or several) runs only those cases.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_files.h"
#include "robot.h"

namespace {

using bench::Contents;
using bench::Now;
using bench::RemoveFolder;
using bench::WriteFileBytes;

uint32_t EnvNumber(const char* name, uint32_t fallback) {
  const char* v = getenv(name);
  return v && atoi(v) > 0 ? uint32_t(atoi(v)) : fallback;
}

// Bytes that do not compress (the packed file holds them as stored blocks).
std::string RandomBytes(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) x = x * 1103515245u + 12345u, s[i] = char(x >> 23);
  return s;
}

// One case: the files (relative names) under FOLDER\<case>\src.
struct Case {
  const char* name;   // its folder: "small", "large" or "stored"
  const char* label;  // in the figures' names
  std::vector<std::string> files;
};

std::vector<std::string> SmallNames() {
  std::vector<std::string> names;
  uint32_t count = EnvNumber("BENCH_SMALL_FILES", 5000);
  for (uint32_t i = 0; i < count; ++i) {
    char name[64];
    wsprintfA(name, "dir%02u\\file%04u.txt", i % 50, i);
    names.push_back(name);
  }
  return names;
}

// The project: one language, the information page left out, every file in the install
// folder under its own name.
bool WriteProject(const std::string& dir, const std::vector<std::string>& files) {
  std::string t =
      "[setup]\nname = \"Bench\"\noutput = \"setup.exe\"\n\n[[language]]\nname = \"English\"\n"
      "catalogue = \"en\"\nfolder = \"" +
      std::string("C:\\\\bench-installed") + "\"\ntexts = { \"1.1\" = \"\" }\n";
  for (const std::string& f : files) {
    std::string slashed = f;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    t += "\n[[file]]\nsource = \"src/" + slashed + "\"\ntarget = \"" + slashed + "\"\n";
  }
  return WriteFileBytes(dir + "\\setup.toml", t);
}

int Prepare(const std::string& base) {
  CreateDirectoryA(base.c_str(), nullptr);
  std::string small = base + "\\small";
  RemoveFolder(small);
  CreateDirectoryA(small.c_str(), nullptr);
  CreateDirectoryA((small + "\\src").c_str(), nullptr);
  std::vector<std::string> names = SmallNames();
  for (size_t i = 0; i < names.size(); ++i) {
    CreateDirectoryA((small + "\\src\\" + names[i].substr(0, 5)).c_str(), nullptr);
    uint32_t size = 1024 + uint32_t(i * 2654435761u % 3073);  // 1 to 4 KB
    if (!WriteFileBytes(small + "\\src\\" + names[i], Contents(size, uint32_t(i)))) return 1;
  }
  if (!WriteProject(small, names)) return 1;

  uint32_t megabytes = EnvNumber("BENCH_LARGE_MB", 200);
  for (bool stored : {false, true}) {
    std::string large = base + (stored ? "\\stored" : "\\large");
    RemoveFolder(large);
    CreateDirectoryA(large.c_str(), nullptr);
    CreateDirectoryA((large + "\\src").c_str(), nullptr);
    HANDLE f = CreateFileA((large + "\\src\\large.dat").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    for (uint32_t m = 0; m < megabytes; ++m) {
      std::string block = stored ? RandomBytes(1 << 20, m) : Contents(1 << 20, m);
      DWORD w = 0;
      if (!WriteFile(f, block.data(), DWORD(block.size()), &w, nullptr) || w != block.size())
        return 1;
    }
    CloseHandle(f);
    if (!WriteProject(large, {"large.dat"})) return 1;
  }
  return 0;
}

// Waits (polling every millisecond) until the window's title ends with `tail`.
bool WaitTitle(HWND window, const std::string& tail, DWORD timeout) {
  DWORD start = GetTickCount();
  for (;;) {
    std::string title = robot::GetText(window);
    if (title.size() >= tail.size() &&
        title.compare(title.size() - tail.size(), tail.size(), tail) == 0)
      return true;
    if (GetTickCount() - start > timeout) {
      fprintf(stderr, "bench: timed out waiting for \"%s\" (the title reads \"%s\")\n",
              tail.c_str(), title.c_str());
      return false;
    }
    Sleep(1);
  }
}

// The wizard from the start to its end; returns the seconds from the Install click to
// the finish page, or a negative value when something went wrong.
double Wizard(const std::string& setup, const std::string& installed) {
  RemoveFolder(installed);
  PROCESS_INFORMATION pi;
  if (!robot::Start("\"" + setup + "\"", &pi)) return -1;
  double seconds = -1;
  HWND main = robot::WaitWindow("VorelClass", pi.dwProcessId);
  if (main && WaitTitle(main, " - Welcome", 60000) && robot::Click(main, 1) &&
      WaitTitle(main, " - Destination Folder", 60000) && robot::Click(main, 1) &&
      robot::AnswerMessageBox(pi.dwProcessId, "create it", "Yes") &&
      WaitTitle(main, " - Ready to Install", 60000)) {
    double t0 = Now();
    if (robot::Click(main, 1) && WaitTitle(main, " - Setup Complete", 1800000)) {
      seconds = Now() - t0;
      robot::Click(main, 1);
      if (!WaitTitle(main, "Bench Setup", 60000) || !robot::Click(main, 2)) seconds = -1;
    }
  }
  DWORD code = 1;
  if (!robot::WaitExit(pi.hProcess, &code, 60000) || code != 0) {
    if (seconds >= 0) fprintf(stderr, "bench: the setup ended with %lu\n", code);
    TerminateProcess(pi.hProcess, 1);
    seconds = -1;
  }
  if (seconds < 0)
    fprintf(stderr, "bench: the wizard did not finish: %s\n", robot::LastError().c_str());
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return seconds;
}

// CopyFileA of the same files, creating each file's folder as the setup does.
double Copy(const std::string& sources, const std::vector<std::string>& files,
            const std::string& copies) {
  RemoveFolder(copies);
  double t0 = Now();
  CreateDirectoryA(copies.c_str(), nullptr);
  for (const std::string& name : files) {
    size_t slash = name.rfind('\\');
    if (slash != std::string::npos)
      CreateDirectoryA((copies + "\\" + name.substr(0, slash)).c_str(), nullptr);
    if (!CopyFileA((sources + "\\" + name).c_str(), (copies + "\\" + name).c_str(), FALSE))
      return -1;
  }
  return Now() - t0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Run(const std::string& base, int rounds) {
  std::vector<Case> cases;
  const char* only = getenv("BENCH_CASES");
  for (Case c :
       {Case{"small", "small_files", SmallNames()}, Case{"large", "large_file", {"large.dat"}},
        Case{"stored", "large_stored_file", {"large.dat"}}})
    if (!only || strstr(only, c.name)) cases.push_back(c);
  std::vector<std::vector<double>> wizard(cases.size()), copy(cases.size()), ratio(cases.size());
  const std::string installed = "C:\\bench-installed", copies = "C:\\bench-copies";
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < cases.size(); ++k) {
      std::string dir = base + "\\" + cases[k].name;
      double w = Wizard(dir + "\\setup.exe", installed);
      double c = Copy(dir + "\\src", cases[k].files, copies);
      if (w < 0 || c <= 0) return 1;
      fprintf(stderr, "round %d, %s: wizard %.3f s, copy %.3f s\n", round + 1, cases[k].label, w,
              c);
      wizard[k].push_back(w);
      copy[k].push_back(c);
      ratio[k].push_back(w / c);
    }
  }
  RemoveFolder(installed);
  RemoveFolder(copies);
  for (size_t k = 0; k < cases.size(); ++k) {
    printf("wizard_%s_seconds=%.3f copy_%s_seconds=%.3f\n", cases[k].label, Median(wizard[k]),
           cases[k].label, Median(copy[k]));
    printf("wizard_%s_vs_copy=%.2f\n", cases[k].label, Median(ratio[k]));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && !strcmp(argv[1], "prepare")) return Prepare(argv[2]);
  if (argc > 2 && !strcmp(argv[1], "run")) return Run(argv[2], argc > 3 ? atoi(argv[3]) : 3);
  fprintf(stderr, "usage: wizard_bench.exe prepare|run FOLDER [ROUNDS]\n");
  return 2;
}
