// Fuzz target: the command-line parsers of the setup program and of the uninstaller over
// arbitrary text.
#include "core/startup/command_line.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "core/uninstall/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The platform hands over a NUL-terminated text: give exactly that, so ASan sees any
  // read past the end. The record is a heap block of its own size, so a write past it
  // shows too.
  std::vector<char> text(data, data + size);
  text.push_back(0);
  CommandLine* parsed = new CommandLine{};
  ParseCommandLine(text.data(), parsed);
  // Every text stays terminated inside its buffer.
  if (strnlen(parsed->source, sizeof parsed->source) >= sizeof parsed->source ||
      strnlen(parsed->folder, sizeof parsed->folder) >= sizeof parsed->folder ||
      strnlen(parsed->language, sizeof parsed->language) >= sizeof parsed->language ||
      strnlen(parsed->log, sizeof parsed->log) >= sizeof parsed->log)
    __builtin_trap();
  // A drive's root is never kept as the folder, and a fault is one the parser names.
  const char* f = parsed->folder;
  if ((f[0] && f[1] == ':' && (!f[2] || ((f[2] == '\\' || f[2] == '/') && !f[3]))) ||
      parsed->fault > CommandFolderIsRoot ||
      !*CommandLineFaultText(parsed->fault) != !parsed->fault)
    __builtin_trap();
  delete parsed;
  // The uninstaller's command line, with the same text.
  UninstallCommand* command = new UninstallCommand{};
  ParseUninstallCommand(UninstallArguments(text.data()), command);
  if (strnlen(command->path, sizeof command->path) >= sizeof command->path ||
      strnlen(command->folder, sizeof command->folder) >= sizeof command->folder ||
      strnlen(command->log, sizeof command->log) >= sizeof command->log)
    __builtin_trap();
  delete command;
  CutToDriveRoot(text.data());
  return 0;
}
