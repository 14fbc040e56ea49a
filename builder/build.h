#pragma once
// Turns a checked project into a setup program (and its data volumes).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "builder/project.h"

namespace sw {

struct BuildProgress {
  uint64_t bytes_done = 0, bytes_total = 0;
  uint32_t files_done = 0, files_total = 0;
  std::string name;
};

struct BuildOptions {
  // Folder holding the kit's setup.exe and uninstall.exe; empty: beside this program.
  fs::path kit_dir;
  // Called while file contents are packed: bytes and files done, in all, and the name of
  // the file being packed. Always from the thread that called Build.
  std::function<void(const BuildProgress&)> progress;
  // Called with each warning as it is found.
  std::function<void(const Warning&)> warn;
  // A warning fails the build (before anything is written).
  bool warnings_as_errors = false;
  // Threads that pack the contents; 0: one per usable core. The output is the same
  // for every count.
  unsigned threads = 0;
};

struct BuiltFile {
  fs::path path;
  uint64_t size = 0;
};

struct LanguageSummary {
  std::string name;
  uint32_t code_page = 0;
  uint32_t entries = 0;  // file list entries, the uninstaller's included
  uint32_t ini = 0, registry = 0, file_edits = 0;
};

struct BuildSummary {
  std::vector<BuiltFile> outputs;  // the setup program first, then the data volumes
  std::vector<LanguageSummary> languages;
  uint32_t files = 0;               // distinct file contents stored
  uint64_t data_bytes = 0;          // their size as installed
  uint64_t packed_bytes = 0;        // their size in the data
  uint64_t archive_bytes = 0;       // chunks before the data
  std::vector<std::string> chunks;  // names of the chunks as written, in order
  std::vector<Warning> warnings;
};

// Throws ProjectError (the project's file, line and column; for the output, where it is
// named) or std::runtime_error (the kit). Nothing is left at the output paths when it
// throws, and no output folder it made.
BuildSummary Build(const Project& project, const BuildOptions& options);

// The folder of the running setwright program, or share/setwright beside its bin folder
// when it is installed.
fs::path KitDirectory();

}  // namespace sw
