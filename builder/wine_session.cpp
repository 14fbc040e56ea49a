#include "builder/wine_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace sw {
namespace fs = std::filesystem;
namespace {

// Bumped when the way the template is made changes, so that an older one is made again.
constexpr const char* kTemplateRecipe = "1";

// What every Wine program of the preview runs with: a 32-bit prefix, no debug output, no
// Gecko or Mono installer, and no menu entries or file associations written into the
// host's desktop.
void BaseEnvironment(Environment* env, const fs::path& prefix, const fs::path& home) {
  env->set["WINEPREFIX"] = prefix.string();
  env->set["WINEARCH"] = "win32";
  env->set["WINEDEBUG"] = "-all";
  env->set["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d";
  // Everything Wine and its libraries keep for a user stays in the session's own home.
  env->set["HOME"] = home.string();
  env->set["XDG_CACHE_HOME"] = (home / ".cache").string();
  env->set["XDG_CONFIG_HOME"] = (home / ".config").string();
  env->set["XDG_DATA_HOME"] = (home / ".local/share").string();
  env->set["XDG_RUNTIME_DIR"] = (home / ".run").string();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WINESERVER", "WINELOADER", "WINEDLLPATH",
                           "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"})
    env->unset.push_back(name);
}

std::string Slug(const std::string& text) {
  std::string out;
  for (char c : text) out += std::isalnum(uint8_t(c)) || c == '.' ? c : '-';
  return out;
}

// Serialises the making of the template among previews started at once.
class FileLock {
 public:
  explicit FileLock(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
      throw std::runtime_error(path.string() + ": cannot be locked: " + std::strerror(errno));
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

void Check(int code, const std::string& what, const fs::path& log) {
  if (code != 0)
    throw std::runtime_error(what + " failed (exit " + std::to_string(code) + "; see " +
                             log.string() + ")");
}

}  // namespace

bool FindWineTools(WineTools* tools, std::string* missing) {
  tools->wine = FindOnPath("wine");
  tools->wineserver = FindOnPath("wineserver");
  tools->wineboot = FindOnPath("wineboot");
  tools->xvfb = FindOnPath("Xvfb");
  std::vector<std::string> lacking;
  if (tools->wine.empty() || tools->wineserver.empty() || tools->wineboot.empty())
    lacking.push_back("Wine (Debian: wine wine32, with i386 enabled)");
  if (tools->xvfb.empty()) lacking.push_back("Xvfb (Debian: xvfb)");
  if (!lacking.empty()) {
    *missing = "preview needs " + lacking[0] + (lacking.size() > 1 ? " and " + lacking[1] : "") +
               ": install them, e.g. with scripts/install-deps.sh from the sources";
    return false;
  }
  std::string error, version;
  ChildOptions o;
  o.capture = true;
  Child child;
  if (child.Start({tools->wine.string(), "--version"}, o, &error)) {
    child.ReadLines(20, [&](const std::string& l) {
      if (version.empty()) version = l;
    });
    child.Wait(20);
  }
  if (version.empty()) {
    *missing =
        "preview needs a working Wine: `wine --version` gives nothing; install wine and "
        "wine32 (scripts/install-deps.sh)";
    return false;
  }
  tools->version = version;
  return true;
}

fs::path PreviewCacheFolder(const fs::path& chosen) {
  if (!chosen.empty()) return fs::absolute(chosen);
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg) return fs::path(xdg) / "setwright";
  const char* home = std::getenv("HOME");
  if (!home || !*home)
    throw std::runtime_error(
        "neither XDG_CACHE_HOME nor HOME is set: name a "
        "cache folder with --cache");
  return fs::path(home) / ".cache" / "setwright";
}

fs::path TemplatePrefix(const WineTools& tools, const fs::path& cache, const Say& say) {
  fs::create_directories(cache);
  std::string name = "wine-prefix-" + Slug(tools.version) + "-r" + kTemplateRecipe;
  fs::path folder = cache / name;
  FileLock lock(cache / "wine-prefix.lock");
  if (fs::exists(folder / "made")) return folder / "pfx";
  say("making the Wine prefix the previews start from (once for this Wine, in " + folder.string() +
      "; about half a minute)");
  // Prefixes of other Wine versions are of no more use.
  for (const auto& entry : fs::directory_iterator(cache))
    if (entry.is_directory() && entry.path().filename().string().rfind("wine-prefix-", 0) == 0)
      fs::remove_all(entry.path());
  fs::path work = cache / (name + ".new");
  fs::remove_all(work);
  fs::create_directories(work / "home");
  fs::path prefix = work / "pfx", log = work / "make.log";
  ChildOptions o;
  o.log = log;
  BaseEnvironment(&o.env, prefix, work / "home");
  std::string error;
  Check(RunChild({tools.wineboot.string(), "-i"}, o, 300, &error), "wineboot -i", log);
  // Unmanaged windows: without a window manager, a managed window that is hidden stalls its
  // program for seconds.
  Check(RunChild({tools.wine.string(), "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v",
                  "Managed", "/d", "N", "/f"},
                 o, 120, &error),
        "wine reg add", log);
  RunChild({tools.wineserver.string(), "-w"}, o, 120, &error);
  // The fonts Windows dialogs are laid out in, where Debian's fonts-wine has them.
  std::error_code ec;
  if (fs::is_directory("/usr/share/wine/fonts", ec))
    for (const auto& font : fs::directory_iterator("/usr/share/wine/fonts", ec))
      fs::copy_file(font.path(), prefix / "drive_c/windows/Fonts" / font.path().filename(),
                    fs::copy_options::overwrite_existing, ec);
  // The user's folders are links to the host's home in a new prefix: folders of their own,
  // so that a desktop shortcut lands in the prefix.
  for (const auto& user : fs::directory_iterator(prefix / "drive_c/users", ec))
    for (const char* d :
         {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos", "Templates"}) {
      fs::path p = user.path() / d;
      if (fs::is_symlink(p, ec)) {
        fs::remove(p, ec);
        fs::create_directory(p, ec);
      }
    }
  // The host's file system is no drive of the prefix.
  fs::remove(prefix / "dosdevices/z:", ec);
  fs::remove_all(prefix / "wineserver", ec);
  fs::remove_all(work / "home", ec);
  std::ofstream(work / "made") << tools.version << "\n";
  fs::rename(work, folder);
  return folder / "pfx";
}

WineSession::WineSession(const WineTools& tools, SessionSettings settings)
    : tools_(tools), settings_(std::move(settings)) {}

WineSession::~WineSession() { Close(); }

int WineSession::Wine(const std::vector<std::string>& args, double seconds) {
  ChildOptions o;
  o.env = env_;
  o.log = log_;
  std::string error;
  return RunChild(args, o, seconds, &error);
}

void WineSession::Open() {
  fs::create_directories(settings_.folder / "home/.run");
  fs::permissions(settings_.folder / "home/.run", fs::perms::owner_all);
  log_ = settings_.folder / "wine.log";
  fs::path prefix = settings_.folder / "pfx";
  std::string error;
  ChildOptions plain;
  plain.log = log_;
  // A copy, not links: the server rewrites the registry files in place.
  if (RunChild({"cp", "-a", settings_.prefix.string(), prefix.string()}, plain, 300, &error) != 0)
    throw std::runtime_error("the Wine prefix cannot be copied into " + prefix.string() + " (see " +
                             log_.string() + ")");
  for (const auto& [letter, folder] : settings_.drives)
    fs::create_directory_symlink(folder, prefix / "dosdevices" / (std::string(1, letter) + ":"));
  BaseEnvironment(&env_, prefix, settings_.folder / "home");
  env_.set["LC_ALL"] = settings_.locale;
  env_.unset.push_back("LANGUAGE");

  // The screen: Xvfb picks a free display and names it on the descriptor it is given.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for Xvfb");
  ChildOptions x;
  x.log = log_;
  x.env = env_;
  x.pass_fd = fds[1];
  x.pass_as = 3;
  screen_ = std::make_unique<Child>();
  std::string size = std::to_string(settings_.screen_width) + "x" +
                     std::to_string(settings_.screen_height) + "x24";
  bool started = screen_->Start(
      {tools_.xvfb.string(), "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp"}, x,
      &error);
  ::close(fds[1]);
  std::string display;
  if (started) {
    pollfd p{fds[0], POLLIN, 0};
    for (char c; ::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n';) display += c;
  }
  ::close(fds[0]);
  if (display.empty())
    throw std::runtime_error("Xvfb did not start (see " + log_.string() + ")" +
                             (error.empty() ? "" : ": " + error));
  env_.set["DISPLAY"] = ":" + display;
  // One server for the session's programs, kept while it lasts.
  if (Wine({tools_.wineserver.string(), "-p"}, 60) != 0)
    throw std::runtime_error("the wineserver did not start (see " + log_.string() + ")");
  server_ = true;
  if (settings_.dpi) {
    std::string dpi = std::to_string(settings_.dpi);
    for (const char* key : {"HKCU\\Control Panel\\Desktop",
                            "HKLM\\System\\CurrentControlSet\\Hardware Profiles\\Current\\"
                            "Software\\Fonts"})
      if (Wine({tools_.wine.string(), "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                dpi, "/f"},
               60) != 0)
        throw std::runtime_error("the density cannot be set (see " + log_.string() + ")");
  }
}

int WineSession::Run(const std::vector<std::string>& args, double seconds,
                     const std::function<void(const std::string&)>& line) {
  ChildOptions o;
  o.env = env_;
  o.log = log_;
  o.capture = true;
  std::vector<std::string> command = {tools_.wine.string()};
  command.insert(command.end(), args.begin(), args.end());
  Child child;
  std::string error;
  if (!child.Start(command, o, &error)) throw std::runtime_error(error);
  auto start = std::chrono::steady_clock::now();
  bool read = child.ReadLines(seconds, [&](const std::string& l) {
    line(!l.empty() && l.back() == '\r' ? l.substr(0, l.size() - 1) : l);
  });
  double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return read ? child.Wait(seconds > spent ? seconds - spent : 1) : child.Wait(0);
}

void WineSession::Close() {
  if (server_) {
    Wine({tools_.wineserver.string(), "-k"}, 30);
    Wine({tools_.wineserver.string(), "-w"}, 30);
    server_ = false;
  }
  if (screen_) {
    // Asked, not killed: Xvfb removes its lock and socket in /tmp as it ends.
    screen_->Terminate(10);
    screen_.reset();
  }
}

std::string LocaleForCodePage(uint32_t code_page) {
  switch (code_page) {
    case 874:
      return "th_TH.UTF-8";
    case 932:
      return "ja_JP.UTF-8";
    case 936:
      return "zh_CN.UTF-8";
    case 949:
      return "ko_KR.UTF-8";
    case 950:
      return "zh_TW.UTF-8";
    case 1250:
      return "pl_PL.UTF-8";
    case 1251:
      return "ru_RU.UTF-8";
    case 1253:
      return "el_GR.UTF-8";
    case 1254:
      return "tr_TR.UTF-8";
    case 1255:
      return "he_IL.UTF-8";
    case 1256:
      return "ar_EG.UTF-8";
    case 1257:
      return "lt_LT.UTF-8";
    case 1258:
      return "vi_VN.UTF-8";
    default:
      return "en_US.UTF-8";
  }
}

}  // namespace sw
