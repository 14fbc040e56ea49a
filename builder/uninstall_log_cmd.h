#pragma once
#include <CLI/CLI.hpp>

// Adds `uninstall-log FILE [--json]`: shows the uninstall log of an installed uninstaller.
void AddUninstallLogCommand(CLI::App& app);
