#pragma once
// Progress of long work on a terminal: one line, rewritten in place, with the bytes and
// files done, the rate and the time left. Nothing at all when the output is not a terminal
// (a pipe, a file, a CI log), or when the command was asked to be quiet or to print JSON.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace sw {

struct ProgressFigures {
  uint64_t bytes_done = 0, bytes_total = 0;
  uint64_t files_done = 0, files_total = 0;
  double seconds = 0;  // since the work began
  std::string name;    // what is being worked on
};

// Hands on how far long work has come (`seconds` is left 0: the line keeps the time).
using OnProgress = std::function<void(const ProgressFigures&)>;

// The line for `f`, at most `width` columns: "packing 12.5 of 40.0 MB, 3 of 9 files,
// 8.1 MB/s, 4 s left: name". The rate and the time left appear once there is a rate to
// tell (half a second in).
std::string ProgressText(const std::string& verb, const ProgressFigures& f, size_t width);

class ProgressLine {
 public:
  // `quiet`: the command prints no progress (--quiet, --json). Shown on standard error
  // only when that is a terminal.
  ProgressLine(std::string verb, bool quiet);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  bool shown() const { return on_; }
  void Show(const ProgressFigures& figures);
  // Show, as a callback; empty when the line is not shown, so that the work need not
  // count.
  OnProgress Callback();
  // Takes the line away, before other output and at the end.
  void Clear();

 private:
  std::string verb_;
  bool on_;
  bool drawn_ = false;
  size_t drawn_width_ = 0;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace sw
