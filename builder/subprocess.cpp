/*
 * Starts a program in its own process group, optionally reads its output through a pipe, and
 * collects its exit status within a time limit. Start sets `pid_` and `out_`, on which the other
 * methods work; Wait records the result in `reaped_` and `status_`, after which no signal is sent
 * to that pid again. Running out of time in Wait, or destroying a Child not yet reaped, kills the
 * group.
 */
#include "builder/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

extern char** environ;

namespace sw {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

std::vector<std::string> Environment::Entries() const {
  std::vector<std::string> out;
  std::set<std::string> drop(unset.begin(), unset.end());
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    // Inherited entries that `set` also names are left out, so a name never appears with both its
    // old and new value. A name in both `unset` and `set` ends up set.
    if (!drop.count(name) && !set.count(name)) out.push_back(entry);
  }
  for (const auto& [name, value] : set) out.push_back(name + "=" + value);
  return out;
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    Kill();
    // Killing alone would leave a zombie; the wait collects it.
    Wait(5);
  }
  if (out_ >= 0) ::close(out_);
}

bool Child::Start(const std::vector<std::string>& args, const ChildOptions& o, std::string* error) {
  int pipe_fds[2] = {-1, -1};
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that dup2 makes as
  // its standard output stays open.
  if (o.capture && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string log = o.log.empty() ? std::string("/dev/null") : o.log.string();
  int log_flags = o.log.empty() ? O_WRONLY : O_WRONLY | O_CREAT | O_APPEND;
  if (o.capture) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), log_flags, 0644);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), log_flags, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  if (o.pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, o.pass_fd, o.pass_as);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own: Wine's and Xvfb's helpers end with it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's pid the group's id, which is why Kill and Terminate can signal
  // `-pid_`.
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> entries = o.env.Entries();
  std::vector<char*> envp;
  // These pointers reach into `entries`, which must stay alive and unchanged until the spawn call
  // returns.
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  int spawned = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must give up its write end, or reading would never see the end of the output.
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  if (spawned != 0) {
    if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
    // With -1 here, Wait, Kill and the destructor leave processes alone after a failed start.
    pid_ = -1;
    *error = args[0] + ": cannot be started: " + std::strerror(spawned);
    return false;
  }
  out_ = pipe_fds[0];
  return true;
}

// The limit counts for one call. ReadLines passes the full `seconds` again for each chunk, so it
// bounds the silence between chunks, not the whole reading.
bool Child::ReadSome(double seconds, std::string* pending, bool* ended) {
  auto start = Clock::now();
  for (;;) {
    double left = seconds - SecondsSince(start);
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    // Rounded up by one millisecond: with 0.4 ms left, a timeout of 0 would make the loop spin.
    int ready = ::poll(&p, 1, int(left * 1000) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready == 0 ? false : (*ended = true);
    char buffer[4096];
    ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *ended = true;
      return true;
    }
    pending->append(buffer, size_t(n));
    return true;
  }
}

int Child::Wait(double seconds) {
  if (pid_ <= 0) return -1;
  // A child can be collected only once, so later calls answer from the stored status.
  if (reaped_) return status_;
  auto start = Clock::now();
  for (;;) {
    int status = 0;
    // Polled without blocking so that the deadline can be checked; even with `seconds` at 0 the
    // child is looked at once.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return status_;
    }
    if (r < 0 && errno != EINTR) return -1;
    if (SecondsSince(start) >= seconds) {
      Kill();
      ::waitpid(pid_, &status, 0);
      reaped_ = true;
      return status_ = -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Child::Kill() {
  // Once reaped, the pid may belong to another process, so nothing is signalled.
  if (pid_ > 0 && !reaped_) ::kill(-pid_, SIGKILL);
}

int Child::Terminate(double seconds) {
  if (pid_ > 0 && !reaped_) ::kill(-pid_, SIGTERM);
  return Wait(seconds);
}

int RunChild(const std::vector<std::string>& args, const ChildOptions& options, double seconds,
             std::string* error) {
  Child child;
  // -1 also stands for a signal or a timeout; `error` is written only when the start fails.
  if (!child.Start(args, options, error)) return -1;
  return child.Wait(seconds);
}

std::filesystem::path FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t colon = dirs.find(':', at);
    if (colon == std::string::npos) colon = dirs.size();
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(at, colon - at)) / name;
    // Empty PATH entries, as in "/bin::/usr/bin", are skipped, not taken as the current folder.
    if (colon > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = colon + 1;
  }
  return {};
}

}  // namespace sw
