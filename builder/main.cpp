// setwright: builds setup programs from project files and looks inside built ones.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "builder/cli_build.h"
#include "builder/cli_sign.h"
#include "builder/init_cmd.h"
#include "builder/inspect.h"
#include "builder/preview.h"
#include "builder/texts_cmd.h"
#include "builder/uninstall_log_cmd.h"
#include "builder/version.h"

// The subcommands are registered before the parse, and the code they leave in exit_code becomes
// the process's result.
int main(int argc, char** argv) {
  CLI::App app{"setwright: builds self-extracting setup programs for 32-bit Windows"};
  app.set_version_flag("--version", std::string("setwright ") + SetwrightVersion());
  sw::AddInspectCommands(app);
  app.require_subcommand(0, 1);
  int exit_code = 0;
  sw::AddInitCommand(app, exit_code);
  sw::AddBuildCommand(app, exit_code);
  sw::AddSignCommand(app, exit_code);
  AddUninstallLogCommand(app);
  sw::AddTextsCommand(app, exit_code);
  sw::AddPreviewCommand(app, exit_code);
  // On a parse error, and for --help or --version, this macro returns from main itself, so nothing
  // below runs.
  CLI11_PARSE(app, argc, argv);
  // A bare call passes the parse, since zero subcommands are allowed; it gets the help and code 0.
  if (app.get_subcommands().empty()) {
    std::fputs(app.help().c_str(), stdout);
  }
  return exit_code;
}
