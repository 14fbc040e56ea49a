#pragma once
// The "build" subcommand of setwright.
namespace CLI {
class App;
}

namespace sw {
// Adds "build" to `app`; its run stores the exit status in `exit_code`.
void AddBuildCommand(CLI::App& app, int& exit_code);
}  // namespace sw
