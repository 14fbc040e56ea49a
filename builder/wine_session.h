#pragma once
// Wine for the preview: the tools found on the machine, a pristine prefix made once and
// kept in the user's cache, and throwaway sessions copied from it, each on a virtual screen
// (Xvfb) of its own, in which a setup may install whatever it likes.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builder/subprocess.h"

namespace sw {

struct WineTools {
  std::filesystem::path wine, wineserver, wineboot, xvfb;
  std::string version;  // as `wine --version` gives it
};

// Finds Wine and Xvfb on PATH. False with `missing` set to one line that says what to
// install.
bool FindWineTools(WineTools* tools, std::string* missing);

// The folder the prefix is kept in: `chosen`, or $XDG_CACHE_HOME/setwright (by default
// ~/.cache/setwright).
std::filesystem::path PreviewCacheFolder(const std::filesystem::path& chosen);

using Say = std::function<void(const std::string&)>;

// The pristine prefix (its folder, which holds drive_c and the registry) kept in `cache`
// for this Wine version: made when it is not there yet (with `wineboot`, which takes tens
// of seconds; `say` tells the user), never run in afterwards. Made under a lock, so that
// previews started at once make it once. Throws std::runtime_error when it cannot be made.
std::filesystem::path TemplatePrefix(const WineTools& tools, const std::filesystem::path& cache,
                                     const Say& say);

struct SessionSettings {
  std::filesystem::path folder;                  // made by the session; the caller removes it
  std::filesystem::path prefix;                  // the template to copy
  std::map<char, std::filesystem::path> drives;  // drive letter (lower case) to folder
  std::string locale;                            // LC_ALL of every Wine program: the ANSI code page
  int dpi = 0;                                   // LogPixels; 0 leaves Wine's 96
  int screen_width = 1024, screen_height = 768;
};

// A copy of the template prefix on a screen of its own, with its own wineserver. The host's
// file system is hidden from it (no Z: drive): it sees only its drive C: and `drives`.
class WineSession {
 public:
  WineSession(const WineTools& tools, SessionSettings settings);
  ~WineSession();  // Close()
  // Copies the prefix, starts the screen and the server, sets the density.
  void Open();
  // Runs a Windows program (a DOS path and its arguments) with its standard output read
  // line by line; its exit code, -1 when it did not end within `seconds`.
  int Run(const std::vector<std::string>& args, double seconds,
          const std::function<void(const std::string&)>& line);
  // Ends every Wine program of the session, its server and its screen.
  void Close();
  const std::filesystem::path& log() const { return log_; }

 private:
  int Wine(const std::vector<std::string>& args, double seconds);
  const WineTools& tools_;
  SessionSettings settings_;
  Environment env_;
  std::filesystem::path log_;
  std::unique_ptr<Child> screen_;
  bool server_ = false;
};

// The locale whose ANSI code page is `code_page`, as Wine derives it (0 or unknown: the
// English one, code page 1252).
std::string LocaleForCodePage(uint32_t code_page);

}  // namespace sw
