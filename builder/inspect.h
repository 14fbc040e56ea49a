#pragma once
// `setwright inspect` and `setwright extract`: reading built setup programs natively.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/progress_line.h"

namespace sw {

// Adds the inspect and extract subcommands to the command line.
void AddInspectCommands(CLI::App& app);

// Takes the report piece by piece, as it is made.
using Print = std::function<void(std::string_view)>;

// Prints the archive of `setup` (as text, or JSON) as it is read, so that memory stays
// bounded however long its lists; with `verify` every file is decoded and checked against
// its size and checksum, and every packed chunk must end where its chunk ends. Returns the
// exit code: 0 loaded, complete and (with verify) all sound; 1 otherwise; 2 when the file
// is no setup program at all (`error` says why; nothing is printed).
// `progress` (may be empty) hears how far the checks of --verify have come.
int RunInspect(const std::filesystem::path& setup, bool json, bool verify, const Print& print,
               std::string* error, const OnProgress& progress = nullptr);
// The same collected in `out`, the error too (tests).
int RunInspect(const std::filesystem::path& setup, bool json, bool verify, std::string* out);

// Writes the files of one language below `dir`, under their names in UTF-8 (converted
// from the language's code page, as inspect shows them; as stored when the setup records
// no code page): `language` is its number or its name (as its language page shows it;
// letters A to Z in either case), empty for the default language. Returns the exit code:
// 0 every file written, 1 some refused or failed, 2 nothing could be read or no language
// has that name or number.
// `progress` (may be empty) hears the bytes and files written so far.
int RunExtract(const std::filesystem::path& setup, const std::filesystem::path& dir,
               std::string_view language, std::string* out, const OnProgress& progress = nullptr);

// An archive text (ANSI bytes) shown in UTF-8: converted from the code page its language
// recorded (FromCodePage, SetupFile::CodePage), or byte for byte as Latin-1 when
// `code_page` is 0 (none).
std::string ArchiveTextUtf8(const char* text, uint32_t code_page = 0);
// The same in quotes, for a terminal: control characters (which a terminal would act on)
// and quotes as escapes.
std::string QuotedArchiveText(const char* text, uint32_t code_page = 0);

// True when a target name stays below the folder it is joined to: relative, no drive,
// no ".." element, no empty name. `parts` receives its elements.
bool SafeRelativeName(const std::string& name, std::vector<std::string>* parts);

}  // namespace sw
