#pragma once
// `setwright sign`: code-signs a setup program built earlier.
#include <CLI/CLI.hpp>

namespace sw {

void AddSignCommand(CLI::App& app, int& exit_code);

}  // namespace sw
