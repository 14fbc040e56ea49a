#pragma once
// The "texts" subcommand of setwright: the built-in catalogues listed, a catalogue or a
// project's language written as a translator's texts file, and a texts file checked and
// turned into a catalogue file.
#include <string>

namespace CLI {
class App;
}

namespace sw {

// Adds "texts" (list, export, import) to `app`; a run stores its exit status in `exit_code`.
void AddTextsCommand(CLI::App& app, int& exit_code);

// `texts export`: the texts file of `source` (a built-in catalogue's code or name, or a
// catalogue file), or, with `project`, of that project's language `language` (its name
// or number). Returns the exit status; `out` receives the file or the error.
int RunTextsExport(const std::string& source, const std::string& project,
                   const std::string& language, std::string* out);

// `texts import`: checks the texts file `file` against `reference` (a built-in catalogue)
// and, when it is sound, writes it as a catalogue file to `output` (default: beside it,
// with the extension ".toml"). Returns the exit status: 0 written (warnings may be
// printed), 1 errors, nothing written. `out` receives the report (JSON with `json`).
int RunTextsImport(const std::string& file, const std::string& output, const std::string& reference,
                   bool json, std::string* out);

}  // namespace sw
