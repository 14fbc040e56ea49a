// Timings of whole setup programs under Wine, ours and the peer's taking turns in the
// same prefix (bench/peer/peer_bench.py makes the plan and reads the figures).
//
//   peer_bench.exe install PLAN ROUNDS   each contender installs into its folder, which is
//                                        removed before each run and checked after it
//   peer_bench.exe window PLAN ROUNDS    each contender is started until its first window
//                                        shows, then ended
//
// PLAN holds one contender a line, fields apart by tabs:
//   LABEL  FOLDER  MANIFEST  COMMAND
// FOLDER is where it installs, MANIFEST the payload's file list ("size<TAB>target<TAB>..."
// a line; every target must be in FOLDER at its size after the run), COMMAND its command
// line, or "copy SOURCE" for CopyFileA of the manifest's files from SOURCE. A contender's
// uninstall registration (HKLM ...\Uninstall\Bench) is removed before each run too, so
// that every round is a first installation.
//
// Prints one line a run: "time LABEL ROUND SECONDS" (install: from the start of the
// process to its end; window: to the first visible top-level window of the process), or
// "failed LABEL ROUND" (what went wrong on the error stream).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench_files.h"

namespace {

using bench::Now;
using bench::RemoveFolder;

struct Contender {
  std::string label, folder, manifest, command;
};

struct ManifestFile {
  std::string target;
  unsigned long long size;
};

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return lines;
  std::string line;
  for (int c; (c = fgetc(f)) != EOF;) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += char(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  fclose(f);
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::vector<ManifestFile> ReadManifest(const std::string& path) {
  std::vector<ManifestFile> files;
  for (const std::string& line : Lines(path)) {
    std::vector<std::string> f = Fields(line);
    if (f.size() >= 2) files.push_back({f[1], strtoull(f[0].c_str(), nullptr, 10)});
  }
  return files;
}

// Every file of the manifest is in `folder` at its size.
bool Installed(const std::string& folder, const std::vector<ManifestFile>& files,
               const std::string& label) {
  for (const ManifestFile& f : files) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    std::string path = folder + "\\" + f.target;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) {
      fprintf(stderr, "peer bench: %s did not install %s\n", label.c_str(), path.c_str());
      return false;
    }
    unsigned long long size = (unsigned long long)a.nFileSizeHigh << 32 | a.nFileSizeLow;
    if (size != f.size) {
      fprintf(stderr, "peer bench: %s installed %s with %llu bytes, not %llu\n", label.c_str(),
              path.c_str(), size, f.size);
      return false;
    }
  }
  return true;
}

void MakeFolders(const std::string& root, const std::string& target) {
  for (size_t slash = target.find('\\'); slash != std::string::npos;
       slash = target.find('\\', slash + 1))
    CreateDirectoryA((root + "\\" + target.substr(0, slash)).c_str(), nullptr);
}

// CopyFileA of the files, each file's folder made as an installation makes it.
bool Copy(const std::string& source, const std::string& folder,
          const std::vector<ManifestFile>& files) {
  CreateDirectoryA(folder.c_str(), nullptr);
  for (const ManifestFile& f : files) {
    MakeFolders(folder, f.target);
    if (!CopyFileA((source + "\\" + f.target).c_str(), (folder + "\\" + f.target).c_str(), FALSE))
      return false;
  }
  return true;
}

bool Start(const std::string& command, PROCESS_INFORMATION* pi) {
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi))
    return true;
  fprintf(stderr, "peer bench: cannot start %s (error %lu)\n", command.c_str(), GetLastError());
  return false;
}

void Forget() {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE,
                "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Bench");
}

// Seconds of one installation, or a negative value when it failed.
double Install(const Contender& c, const std::vector<ManifestFile>& files) {
  RemoveFolder(c.folder);
  Forget();
  double seconds = -1;
  if (c.command.compare(0, 5, "copy ") == 0) {
    double t0 = Now();
    if (Copy(c.command.substr(5), c.folder, files)) seconds = Now() - t0;
  } else {
    PROCESS_INFORMATION pi;
    double t0 = Now();
    if (!Start(c.command, &pi)) return -1;
    if (WaitForSingleObject(pi.hProcess, 1800000) == WAIT_OBJECT_0) {
      seconds = Now() - t0;
      DWORD code = 1;
      GetExitCodeProcess(pi.hProcess, &code);
      if (code != 0) {
        fprintf(stderr, "peer bench: %s ended with %lu\n", c.label.c_str(), code);
        seconds = -1;
      }
    } else {
      TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  if (seconds >= 0 && !Installed(c.folder, files, c.label)) seconds = -1;
  RemoveFolder(c.folder);
  Forget();
  return seconds;
}

struct Search {
  DWORD pid;
  bool found;
};

BOOL CALLBACK FindShown(HWND window, LPARAM param) {
  Search* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == s->pid && IsWindowVisible(window)) {
    s->found = true;
    return FALSE;
  }
  return TRUE;
}

// Seconds from the start to the first visible window of the process (looked for every
// millisecond), or a negative value.
double FirstWindow(const Contender& c) {
  PROCESS_INFORMATION pi;
  double t0 = Now();
  if (!Start(c.command, &pi)) return -1;
  double seconds = -1;
  Search s = {pi.dwProcessId, false};
  while (Now() - t0 < 60) {
    EnumWindows(FindShown, reinterpret_cast<LPARAM>(&s));
    if (s.found) {
      seconds = Now() - t0;
      break;
    }
    if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  if (seconds < 0) fprintf(stderr, "peer bench: %s showed no window\n", c.label.c_str());
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (strcmp(argv[1], "install") && strcmp(argv[1], "window"))) {
    fprintf(stderr, "usage: peer_bench.exe install|window PLAN ROUNDS\n");
    return 2;
  }
  const bool install = !strcmp(argv[1], "install");
  std::vector<Contender> plan;
  for (const std::string& line : Lines(argv[2])) {
    std::vector<std::string> f = Fields(line);
    if (f.size() == 4) plan.push_back({f[0], f[1], f[2], f[3]});
  }
  if (plan.empty()) {
    fprintf(stderr, "peer bench: no contender in %s\n", argv[2]);
    return 2;
  }
  std::vector<std::vector<ManifestFile>> files;
  for (const Contender& c : plan) files.push_back(ReadManifest(c.manifest));
  // Rounds in turns, A B A B: each contender once a round, always in the same order. One
  // that fails is left out of the rounds after (the others' figures still count).
  std::vector<bool> failed(plan.size());
  for (int round = 1; round <= atoi(argv[3]); ++round) {
    for (size_t k = 0; k < plan.size(); ++k) {
      if (failed[k]) continue;
      double s = install ? Install(plan[k], files[k]) : FirstWindow(plan[k]);
      if (s < 0) {
        failed[k] = true;
        printf("failed %s %d\n", plan[k].label.c_str(), round);
      } else {
        printf("time %s %d %.4f\n", plan[k].label.c_str(), round, s);
      }
      fflush(stdout);
    }
  }
  return 0;
}
