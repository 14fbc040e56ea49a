#pragma once
// Other programs started by the builder (Wine, Xvfb): in a process group of their own, with
// an environment of the caller's choosing, ended by their group when time runs out.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sw {

// The environment a child gets: the caller's, with some variables set and some removed.
struct Environment {
  std::map<std::string, std::string> set;
  std::vector<std::string> unset;
  std::vector<std::string> Entries() const;  // "NAME=value" each
};

struct ChildOptions {
  Environment env;
  // Where standard output and standard error go: a file (appended to), or nothing
  // (/dev/null) when empty, unless `capture` takes standard output through a pipe.
  std::filesystem::path log;
  bool capture = false;
  // A descriptor the child gets as `pass_as` (for Xvfb's -displayfd); -1: none.
  int pass_fd = -1, pass_as = -1;
};

class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();  // ends the group if it still runs
  // Starts `args` (args[0] found on PATH); false with `error` when it cannot start.
  bool Start(const std::vector<std::string>& args, const ChildOptions& options, std::string* error);
  // Reads the captured standard output up to its end or `seconds`, handing each line to
  // `line`; false when time ran out.
  template <class Line>
  bool ReadLines(double seconds, Line line);
  // Waits for the child to end, at most `seconds`; its exit code, or -1 when it was ended
  // by a signal or did not end in time (it is then ended).
  int Wait(double seconds);
  void Kill();  // the whole group, at once
  // Asks the child to end (SIGTERM to its group), so that it can clean up; ends the group
  // after `seconds` if it has not. Its exit code as Wait gives it.
  int Terminate(double seconds);
  pid_t pid() const { return pid_; }
  int output() const { return out_; }

 private:
  bool ReadSome(double seconds, std::string* pending, bool* ended);
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

template <class Line>
bool Child::ReadLines(double seconds, Line line) {
  std::string pending;
  bool ended = false;
  while (!ended) {
    if (!ReadSome(seconds, &pending, &ended)) return false;
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      line(pending.substr(0, nl));
      pending.erase(0, nl + 1);
    }
  }
  if (!pending.empty()) line(pending);
  return true;
}

// Runs `args` to its end (at most `seconds`): its exit code, -1 as Wait gives it.
int RunChild(const std::vector<std::string>& args, const ChildOptions& options, double seconds,
             std::string* error);

// The program `name` on PATH, or empty.
std::filesystem::path FindOnPath(const std::string& name);

}  // namespace sw
