/*
 * Turns the build command line into a setup program and a report. AddBuildCommand binds the
 * options to a BuildArgs; after parsing, its callback passes them to RunBuild, whose result
 * becomes the exit status. RunBuild loads the project, lays the command line's settings over it,
 * calls Build and prints the summary as text or JSON. Exceptions from these steps end in its one
 * handler, which gives status 1.
 */
#include "builder/cli_build.h"

#include <malloc.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "builder/build.h"
#include "builder/progress_line.h"
#include "builder/project.h"

namespace sw {
namespace {

struct BuildArgs {
  std::string project;
  std::string output;
  std::string kit;
  // 0 stands for "not given": the packer then takes UsableCores(). The range check on --jobs
  // refuses an explicit 0.
  unsigned jobs = 0;
  bool quiet = false;
  bool json = false;
  bool warnings_as_errors = false;
};

nlohmann::json WarningsJson(const std::vector<Warning>& warnings) {
  // Made an array up front, so that no warnings gives [] and not null.
  nlohmann::json list = nlohmann::json::array();
  for (const Warning& w : warnings)
    list.push_back({{"file", w.at.file},
                    {"line", w.at.line},
                    {"column", w.at.column},
                    {"message", w.at.Str() + ": " + w.text}});
  return list;
}

nlohmann::json SummaryJson(const BuildSummary& s) {
  nlohmann::json j;
  j["ok"] = true;
  j["warnings"] = WarningsJson(s.warnings);
  j["outputs"] = nlohmann::json::array();
  for (const auto& o : s.outputs)
    j["outputs"].push_back({{"path", o.path.string()}, {"size", o.size}});
  j["languages"] = nlohmann::json::array();
  for (const auto& l : s.languages)
    j["languages"].push_back({{"name", l.name},
                              {"code_page", l.code_page},
                              {"entries", l.entries},
                              {"ini", l.ini},
                              {"registry", l.registry},
                              {"file_edits", l.file_edits}});
  j["files"] = s.files;
  j["data_bytes"] = s.data_bytes;
  j["packed_bytes"] = s.packed_bytes;
  j["archive_bytes"] = s.archive_bytes;
  j["chunks"] = s.chunks;
  return j;
}

// The process's memory policy for a build. Its packing threads hand buffers of a piece
// each to one another: glibc would keep the freed ones in each thread's arena rather
// than return them (taking the peak from a few pieces per thread to many), and what the
// project reader's tree took stays in the heap beside them unless it is given back.
void LeanHeap() {
#ifdef __GLIBC__
  // Blocks from 256 KiB (262144 bytes) up get a mapping of their own, which free returns to the
  // system. Setting the value also stops glibc from raising the threshold by itself.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
#endif
}
void GiveBackFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

int RunBuild(const BuildArgs& a) {
  // Outside the try, so that the handler can still list the warnings raised before a build failed.
  std::vector<Warning> warnings;
  try {
    // The threshold affects later allocations, so it is set before the work begins; the trim waits
    // until the loader has returned and its temporaries are freed.
    LeanHeap();
    Project p = LoadProject(a.project);
    GiveBackFreedMemory();
    if (!a.output.empty()) {
      p.output = fs::absolute(a.output);
      // Messages about the output can then point at the option instead of a place in the project
      // file; it has no line or column, hence the zeros.
      p.output_at = SourceLoc{"-o " + a.output, 0, 0};
    }
    BuildOptions opt;
    if (!a.kit.empty()) opt.kit_dir = a.kit;
    opt.threads = a.jobs;
    ProgressLine bar("packing", a.quiet || a.json);
    // With no bar the callback stays empty, and the packer skips its progress reports.
    if (bar.shown())
      opt.progress = [&](const BuildProgress& at) {
        bar.Show({at.bytes_done, at.bytes_total, at.files_done, at.files_total, 0, at.name});
      };
    opt.warnings_as_errors = a.warnings_as_errors;
    opt.warn = [&](const Warning& w) {
      warnings.push_back(w);
      if (a.quiet) return;
      bar.Clear();
      std::fprintf(stderr, "setwright: warning: %s: %s\n", w.at.Str().c_str(), w.text.c_str());
    };
    BuildSummary s = Build(p, opt);
    bar.Clear();
    if (a.json) {
      std::printf("%s\n", SummaryJson(s).dump(2).c_str());
    } else if (!a.quiet) {
      for (const auto& o : s.outputs)
        std::printf("wrote %s (%llu bytes)\n", o.path.string().c_str(), (unsigned long long)o.size);
      std::printf("%u files, %llu bytes packed into %llu; %zu language(s)\n", s.files,
                  (unsigned long long)s.data_bytes, (unsigned long long)s.packed_bytes,
                  s.languages.size());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "setwright: error: %s\n", e.what());
    if (a.json)
      std::printf(
          "%s\n",
          nlohmann::json{{"ok", false}, {"error", e.what()}, {"warnings", WarningsJson(warnings)}}
              .dump(2)
              .c_str());
    return 1;
  }
}

}  // namespace

void AddBuildCommand(CLI::App& app, int& exit_code) {
  // CLI11 writes to these fields while parsing, after this function has returned; the callback's
  // copy of the pointer keeps them alive. exit_code is held by reference and must outlive the
  // parse.
  auto args = std::make_shared<BuildArgs>();
  CLI::App* b = app.add_subcommand("build", "Build a setup program from a project file");
  b->add_option("project", args->project, "the project file (TOML)")->required();
  b->add_option("-o,--output", args->output,
                "where to write the setup program (overrides [setup] output)");
  b->add_option("--kit", args->kit,
                "folder holding setup.exe and uninstall.exe (default: beside setwright, or its "
                "share/setwright)");
  b->add_option(
       "-j,--jobs", args->jobs,
       "threads that pack the files (default: one per core); the setup is the same for every count")
      ->check(CLI::Range(1u, 1024u));
  b->add_flag("-q,--quiet", args->quiet, "print nothing but errors");
  b->add_flag("--json", args->json, "print a JSON summary (or error) on standard output");
  b->add_flag("--warnings-as-errors", args->warnings_as_errors,
              "fail the build, writing nothing, when there is a warning");
  b->callback([args, &exit_code] { exit_code = RunBuild(*args); });
}

}  // namespace sw
