#pragma once
// The "init" subcommand of setwright: a first project file for the files of a folder,
// commented, with one language and the defaults filled in, that builds as it stands.
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sw {

struct InitOptions {
  std::string folder = ".";            // the files to install
  std::string project = "setup.toml";  // the project file to write
  std::string name;                    // the product name; empty: from the folders' names
  std::string language = "en";         // a built-in catalogue, by code or name
  bool force = false;                  // replace an existing project file
};

struct InitResult {
  std::string project_text;        // what was written
  std::vector<std::string> notes;  // what the publisher should know (files left out, ...)
  std::string message;             // the summary, or the error
};

// Writes the project file; returns the exit status (0 written, 1 not).
int RunInit(const InitOptions& options, InitResult* result);

// Adds "init" to `app`; a run stores its exit status in `exit_code`.
void AddInitCommand(CLI::App& app, int& exit_code);

}  // namespace sw
