#include "builder/signing.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builder/signature.h"

extern char** environ;

namespace sw {
namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (::pipe2(fd, O_CLOEXEC) != 0)
      throw std::runtime_error("cannot make a pipe for osslsigncode");
  }
  ~Pipe() {
    Close(0);
    Close(1);
  }
  void Close(int end) {
    if (fd[end] >= 0) ::close(fd[end]);
    fd[end] = -1;
  }
};

// Runs `args` with `input` on its standard input; returns its exit status (-1: it could
// not be started or ended by a signal) and what it wrote on its outputs.
int Run(const std::vector<std::string>& args, const std::string& input, std::string* output) {
  Pipe in, out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own: no terminal to ask for a password on.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  in.Close(0);
  out.Close(1);
  if (spawned != 0) {
    *output = std::strerror(spawned);
    return -1;
  }
  // The password is short: it fits in the pipe, so writing it cannot wait on the reader.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  for (size_t done = 0; done < input.size();) {
    ssize_t n = ::write(in.fd[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  sigaction(SIGPIPE, &previous, nullptr);
  in.Close(1);
  char buffer[4096];
  for (ssize_t n; (n = ::read(out.fd[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    output->append(buffer, size_t(n));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void SignFile(const fs::path& file, const SigningRequest& r) {
  const SigningDef& s = r.def;
  std::string password;
  if (!s.password_env.empty()) {
    const char* value = std::getenv(s.password_env.c_str());
    if (!value)
      throw ProjectError(s.password_env_at, "the environment variable " + s.password_env +
                                                " that 'password_env' names is not set: set it "
                                                "to the key's password before signing");
    password = value;
  }
  const char* tool = std::getenv("SETWRIGHT_OSSLSIGNCODE");
  std::vector<std::string> args = {tool && *tool ? tool : "osslsigncode", "sign"};
  if (!s.pkcs12.empty()) {
    args.insert(args.end(), {"-pkcs12", s.pkcs12.string()});
  } else {
    args.insert(args.end(), {"-certs", s.certificate.string(), "-key", s.key.string()});
  }
  if (!s.password_env.empty()) args.insert(args.end(), {"-readpass", "/dev/stdin"});
  args.insert(args.end(), {"-h", "sha256", "-n", r.program_name});
  if (!r.web_address.empty()) args.insert(args.end(), {"-i", r.web_address});
  if (!s.timestamp_server.empty()) args.insert(args.end(), {"-ts", s.timestamp_server});
  // osslsigncode writes its output by name, so it writes into a folder of our own (made
  // with mode 0700 beside the file, on the same file system for the final rename): nothing
  // another user plants there, such as a link at a name we could predict, is written through.
  std::string folder_template = (file.parent_path() / ".setwright-sign-XXXXXX").string();
  if (file.parent_path().empty()) folder_template = ".setwright-sign-XXXXXX";
  if (!::mkdtemp(folder_template.data()))
    throw std::runtime_error("cannot make a folder to sign " + file.string() +
                             " in, beside it: " + std::strerror(errno));
  const fs::path private_folder = folder_template;
  const fs::path signed_copy = private_folder / "signed.exe";
  std::error_code ec;
  struct FolderRemover {
    const fs::path& folder;
    ~FolderRemover() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } remover{private_folder};
  args.insert(args.end(), {"-in", file.string(), "-out", signed_copy.string()});

  std::string said;
  int status = Run(args, password, &said);
  std::fill(password.begin(), password.end(), '\0');
  auto fail = [&](const std::string& why) {
    fs::remove(signed_copy, ec);
    throw std::runtime_error(why);
  };
  if (status == -1 && said.find("No such file") != std::string::npos)
    fail(
        "osslsigncode is not installed (Debian package osslsigncode), or SETWRIGHT_OSSLSIGNCODE "
        "names no program: " +
        said);
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  if (status != 0) fail("signing " + file.string() + " with osslsigncode failed: " + said);
  SignatureInfo info = ReadSignature(signed_copy);
  if (!info.present || !info.ends_file || !info.error.empty())
    fail("osslsigncode reported success, but " + signed_copy.string() +
         " carries no signature at its end");
  fs::rename(signed_copy, file, ec);
  if (ec)
    fail("cannot rename " + signed_copy.string() + " to " + file.string() + ": " + ec.message());
}

}  // namespace sw
