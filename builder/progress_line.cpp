/*
 * Builds and redraws a one-line progress display on standard error. Show stamps the figures with
 * the time since construction, ProgressText turns them into text cut to the terminal's width, and
 * the width last drawn is kept so that a shorter line or Clear can blank out what the longer one
 * left.
 */
#include "builder/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace sw {
namespace {

std::string Amount(double bytes) {
  char b[32];
  if (bytes >= 1e9)
    std::snprintf(b, sizeof b, "%.2f GB", bytes / 1e9);
  else if (bytes >= 1e6)
    std::snprintf(b, sizeof b, "%.1f MB", bytes / 1e6);
  else if (bytes >= 1e3)
    std::snprintf(b, sizeof b, "%.0f kB", bytes / 1e3);
  else
    std::snprintf(b, sizeof b, "%.0f bytes", bytes);
  return b;
}

std::string Duration(double seconds) {
  long s = long(seconds + 0.5);
  char b[32];
  if (s >= 3600)
    std::snprintf(b, sizeof b, "%ld h %02ld min", s / 3600, s / 60 % 60);
  else if (s >= 60)
    std::snprintf(b, sizeof b, "%ld min %02ld s", s / 60, s % 60);
  else
    std::snprintf(b, sizeof b, "%ld s", s);
  return b;
}

size_t TerminalWidth() {
  winsize w{};
  // A terminal that reports 20 columns or fewer, or none at all, is treated as 80 wide.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 20) return w.ws_col;
  return 80;
}

// Columns a UTF-8 text takes (one a character).
size_t Columns(const std::string& s) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character, so only the first byte of each is counted.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string FitColumns(const std::string& s, size_t width) {
  if (Columns(s) <= width) return s;
  std::string out;
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Stops at a character's first byte, so a cut never leaves half a character behind.
    if ((c & 0xC0) != 0x80 && ++n > width) break;
    out += s[i];
  }
  return out;
}

}  // namespace

std::string ProgressText(const std::string& verb, const ProgressFigures& f, size_t width) {
  std::string line =
      verb + " " + Amount(double(f.bytes_done)) + " of " + Amount(double(f.bytes_total));
  if (f.files_total)
    line += ", " + std::to_string(f.files_done) + " of " + std::to_string(f.files_total) +
            (f.files_total == 1 ? " file" : " files");
  if (f.seconds >= 0.5 && f.bytes_done) {
    double rate = double(f.bytes_done) / f.seconds;
    line += ", " + Amount(rate) + "/s";
    if (f.bytes_total > f.bytes_done)
      line += ", " + Duration(double(f.bytes_total - f.bytes_done) / rate) + " left";
  }
  if (!f.name.empty()) line += ": " + f.name;
  // The last column stays free: a full row may wrap, and "\r" would then return to the start of
  // the wrong row.
  return FitColumns(line, width ? width - 1 : 0);
}

ProgressLine::ProgressLine(std::string verb, bool quiet)
    : verb_(std::move(verb)), on_(!quiet && isatty(STDERR_FILENO)) {
  start_ = std::chrono::steady_clock::now();
}

ProgressLine::~ProgressLine() { Clear(); }

OnProgress ProgressLine::Callback() {
  if (!on_) return nullptr;
  return [this](const ProgressFigures& f) { Show(f); };
}

void ProgressLine::Show(const ProgressFigures& figures) {
  if (!on_) return;
  // The first call and the one that reaches the total are drawn however soon they come; others
  // wait out the interval.
  auto now = std::chrono::steady_clock::now();
  // Thousands of small files come faster than a terminal is worth redrawing.
  if (drawn_ && figures.bytes_done < figures.bytes_total &&
      now - last_ < std::chrono::milliseconds(100))
    return;
  last_ = now;
  ProgressFigures f = figures;
  f.seconds = std::chrono::duration<double>(now - start_).count();
  std::string line = ProgressText(verb_, f, TerminalWidth());
  size_t columns = Columns(line);
  // After a line of 60 columns, one of 52 is followed by 8 spaces.
  std::string pad(drawn_width_ > columns ? drawn_width_ - columns : 0, ' ');
  std::fprintf(stderr, "\r%s%s", line.c_str(), pad.c_str());
  std::fflush(stderr);
  drawn_ = true;
  drawn_width_ = columns;
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r%s\r", std::string(drawn_width_, ' ').c_str());
  std::fflush(stderr);
  drawn_ = false;
  drawn_width_ = 0;
}

}  // namespace sw
