/*
 * Implements the texts command with its subcommands list, export and import. AddTextsCommand
 * registers them, and their callbacks pass the parsed arguments to RunList, RunTextsExport or
 * RunTextsImport and store the result as the exit code. RunList prints by itself; the other two
 * put their output or error message in *out, and the callback picks the stream or file. Texts go
 * out through WriteTextsFile and come back through ReadTextsFile, to be saved as a TOML catalogue.
 */
#include "builder/texts_cmd.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "builder/catalogue.h"
#include "builder/project.h"
#include "builder/texts_file.h"
#include "core/text/ascii_case.h"

namespace sw {
namespace {

bool ReadWhole(const fs::path& f, std::string* out) {
  std::string why;
  auto bytes = ReadWholeFile(f, &why);
  if (!bytes) return false;
  out->assign(bytes->begin(), bytes->end());
  return true;
}

// Writes beside the destination, then renames, so a failed write leaves the old file.
bool WriteWhole(const fs::path& f, const std::string& bytes, std::string* error) {
  // The suffix follows the whole name, so fr.toml is first written as fr.toml.part in the same
  // directory, and the rename need not cross file systems.
  fs::path temp = f;
  temp += ".part";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    o << bytes;
    // Closing flushes what is still buffered, so a full disk shows in the stream's state before it
    // is tested. A file that could not be opened is caught by the same test.
    o.close();
    if (!o) {
      std::error_code ec;
      fs::remove(temp, ec);
      *error = "cannot be written";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, f, ec);
  if (ec) {
    fs::remove(temp, ec);
    *error = "cannot be put in place: " + ec.message();
    return false;
  }
  return true;
}

// Gives a list such as 0 "English", 1 "Deutsch"; the numbers are those that --language takes.
std::string Names(const Project& p) {
  std::string s;
  for (size_t i = 0; i < p.languages.size(); ++i)
    s += (i ? ", " : "") + std::to_string(i) + " \"" + p.languages[i].name + "\"";
  return s;
}

// The texts a project's language starts from: its catalogue with the project's own
// texts put in place, {name} still standing for the product name.
Catalogue ProjectLanguageTexts(const LanguageDef& l) {
  // Works on a copy, so the project's texts do not alter the catalogue that l.catalogue points to.
  // The pointer must be set.
  Catalogue c = *l.catalogue;
  for (const auto& [key, text] : l.texts) c.lists[key.first][key.second] = text.text;
  return c;
}

int RunList(bool json, bool codes) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  std::string text;
  for (const std::string& code : BuiltInCatalogueNames()) {
    const Catalogue& c = *BuiltInCatalogue(code);
    if (codes) {
      text += code + "\n";
      continue;
    }
    j.push_back({{"code", code},
                 {"name", c.name},
                 {"english_name", c.english_name},
                 {"code_page", c.code_page}});
    // Columns padded by characters, not bytes: the names are UTF-8.
    auto pad = [](const std::string& s, size_t width) {
      // Counts the bytes that are not of the form 10xxxxxx, one for each character: "Français" has
      // 9 bytes but 8 characters, so a width of 23 adds 15 spaces. A name as wide as its column
      // still gets one space.
      size_t chars = 0;
      for (char ch : s) chars += (uint8_t(ch) & 0xC0) != 0x80;
      return s + std::string(chars < width ? width - chars : 1, ' ');
    };
    // The widths 7, 23 and 23 match the heading line printed below and must change with it.
    text += pad(code, 7) + pad(c.name, 23) + pad(c.english_name, 23) + std::to_string(c.code_page) +
            "\n";
  }
  // When both flags are given --codes wins, as the loop then adds nothing to the JSON array.
  if (json && !codes)
    std::printf("%s\n", j.dump(2).c_str());
  else
    std::fputs(
        ((codes ? "" : "code   name                   English name           code page\n") + text)
            .c_str(),
        stdout);
  return 0;
}

}  // namespace

// With 0 returned *out holds the texts file, with 1 an error message. A project goes before
// source, and exceptions from loading a project or reading a catalogue become such a message too.
int RunTextsExport(const std::string& source, const std::string& project,
                   const std::string& language, std::string* out) {
  const Catalogue* en = BuiltInCatalogue("en");
  try {
    if (!project.empty()) {
      Project p = LoadProject(project);
      for (size_t i = 0; i < p.languages.size(); ++i) {
        const LanguageDef& l = p.languages[i];
        // Without a language the first one is taken. Otherwise each is compared by name and by its
        // number as text, so 1 finds the second language, while 01 matches only a language of that
        // name.
        if (language.empty()
                ? i == 0
                : SameText(language.c_str(), l.name.c_str()) || language == std::to_string(i)) {
          Catalogue c = ProjectLanguageTexts(l);
          *out = WriteTextsFile(c, en, "language \"" + l.name + "\" of " + project);
          return 0;
        }
      }
      *out = "setwright: error: " + project + " has no language '" + language +
             "'; its languages are " + Names(p) + "\n";
      return 1;
    }
    if (const Catalogue* c = FindBuiltInCatalogue(source)) {
      *out = WriteTextsFile(*c, en, "from the built-in catalogue \"" + c->code + "\"");
      return 0;
    }
    std::string bytes;
    // Reached only when no built-in catalogue matches. A .toml file that cannot be read falls
    // through to the message below, which covers both cases.
    if (source.size() > 5 && source.substr(source.size() - 5) == ".toml" &&
        ReadWhole(source, &bytes)) {
      Catalogue c = ReadCatalogue(bytes, fs::path(source).stem().string(), source);
      *out = WriteTextsFile(c, en, "from the catalogue file " + source);
      return 0;
    }
    *out = "setwright: error: '" + source + "' is neither a built-in catalogue (" +
           BuiltInCatalogueList() +
           ", by code or by language name) nor a catalogue file (.toml) that can be read\n";
    return 1;
  } catch (const std::exception& e) {
    *out = std::string("setwright: error: ") + e.what() + "\n";
    return 1;
  }
}

int RunTextsImport(const std::string& file, const std::string& output, const std::string& reference,
                   bool json, std::string* out) {
  nlohmann::ordered_json j;
  auto problems = [&](const std::vector<TextsFileProblem>& list) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const auto& p : list)
      a.push_back({{"file", file}, {"line", p.line}, {"column", p.column}, {"message", p.message}});
    return a;
  };
  // Reports a failure that has no place in the file, hence line and column 0 in the JSON. It
  // returns the exit code so that callers can leave with it at once.
  auto fail = [&](const std::string& message) {
    if (json)
      *out =
          nlohmann::ordered_json{
              {"ok", false},
              {"errors", {{{"file", file}, {"line", 0}, {"column", 0}, {"message", message}}}},
              {"warnings", nlohmann::ordered_json::array()}}
              .dump(2) +
          "\n";
    else
      *out = "setwright: error: " + file + ": " + message + "\n";
    return 1;
  };
  const Catalogue* ref = FindBuiltInCatalogue(reference);
  if (!ref)
    return fail("--reference '" + reference + "' is no built-in catalogue (" +
                BuiltInCatalogueList() + ")");
  fs::path to = output.empty() ? fs::path(file).replace_extension(".toml") : fs::path(output);
  // Replacing the extension of fr.toml gives the same name, so without -o the import would
  // overwrite its own input.
  if (output.empty() && fs::path(file).extension() == ".toml")
    return fail("the texts file ends in .toml already: name the catalogue file to write with -o");
  std::string bytes;
  if (!ReadWhole(file, &bytes)) return fail("the texts file cannot be read");
  TextsFileResult r = ReadTextsFile(bytes, to.stem().string(), ref);
  auto where = [&](const TextsFileProblem& p) {
    return file + (p.line ? ":" + std::to_string(p.line) + ":" + std::to_string(p.column) : "");
  };
  std::string text;
  for (const auto& e : r.errors) text += where(e) + ": error: " + e.message + "\n";
  for (const auto& w : r.warnings) text += where(w) + ": warning: " + w.message + "\n";
  std::string write_error;
  // Warnings alone do not keep the catalogue from being written; only errors do.
  bool ok = r.errors.empty();
  if (ok) {
    Catalogue& c = r.catalogue;
    auto& heading = c.comments["name"];
    heading.insert(heading.begin(),
                   "# The catalogue \"" + c.code + "\" (" + c.name +
                       "): every text the setup program and the uninstaller show.");
    // Goes in behind the first heading line; comment lines that were there already follow both.
    heading.insert(heading.begin() + 1, "# Written by `setwright texts import` from " +
                                            fs::path(file).filename().string() +
                                            "; keys are the texts' names.");
    std::string toml = WriteCatalogue(c);
    try {
      // Done before the file is written, so that a catalogue that does not read back cannot
      // replace an earlier one.
      ReadCatalogue(toml, c.code, to.string());  // what a build will read back
    } catch (const std::exception& e) {
      return fail(std::string("the catalogue it makes does not read back (") + e.what() + ")");
    }
    if (!WriteWhole(to, toml, &write_error)) return fail(to.string() + " " + write_error);
    text += "wrote " + to.string() + "\n";
  }
  if (json) {
    j["ok"] = ok;
    j["output"] = ok ? nlohmann::ordered_json(to.string()) : nlohmann::ordered_json(nullptr);
    j["errors"] = problems(r.errors);
    j["warnings"] = problems(r.warnings);
    *out = j.dump(2) + "\n";
  } else {
    *out = text;
  }
  return ok ? 0 : 1;
}

void AddTextsCommand(CLI::App& app, int& exit_code) {
  CLI::App* t =
      app.add_subcommand("texts", "List, export and import text catalogues, for translators");
  t->require_subcommand(1);

  auto list = t->add_subcommand(
      "list", "List the built-in catalogues: code, name, English name, code page");
  // The callbacks run when the command line is parsed, after this function has returned, so the
  // flags live in shared pointers that the callbacks copy. exit_code is captured by reference and
  // must outlive the parsing.
  auto list_json = std::make_shared<bool>(false), list_codes = std::make_shared<bool>(false);
  list->add_flag("--json", *list_json, "print JSON");
  list->add_flag("--codes", *list_codes, "print the codes only, one a line");
  list->callback([=, &exit_code] { exit_code = RunList(*list_json, *list_codes); });

  struct ExportArgs {
    std::string source, project, language, output;
  };
  auto e = std::make_shared<ExportArgs>();
  auto exp = t->add_subcommand(
      "export", "Write a catalogue, or a project's language, as a texts file to translate");
  exp->add_option("catalogue", e->source,
                  "a built-in catalogue (code or language name) or a catalogue file (.toml)");
  exp->add_option("--project", e->project,
                  "a project file: export the texts of one of its languages");
  exp->add_option("--language", e->language,
                  "with --project: the language (its name or number; default: the first)");
  exp->add_option("-o,--output", e->output, "the texts file to write (default: standard output)");
  exp->callback([e, &exit_code] {
    // The two are equal when both are given or both are missing, and either case is refused.
    if (e->source.empty() == e->project.empty()) {
      std::fputs("setwright: error: texts export takes a catalogue or --project, one of the two\n",
                 stderr);
      exit_code = 1;
      return;
    }
    std::string out;
    exit_code = RunTextsExport(e->source, e->project, e->language, &out);
    // On failure out holds the error message, which belongs on standard error and not in the
    // output file.
    if (exit_code) {
      std::fputs(out.c_str(), stderr);
      return;
    }
    std::string error;
    if (e->output.empty()) {
      std::fputs(out.c_str(), stdout);
    } else if (!WriteWhole(e->output, out, &error)) {
      std::fprintf(stderr, "setwright: error: %s %s\n", e->output.c_str(), error.c_str());
      exit_code = 1;
    }
  });

  struct ImportArgs {
    std::string file, output, reference = "en";
    bool json = false;
  };
  auto i = std::make_shared<ImportArgs>();
  auto imp = t->add_subcommand(
      "import", "Check a texts file and write it as a catalogue file a project can name");
  imp->add_option("file", i->file, "the texts file (UTF-8)")->required();
  imp->add_option("-o,--output", i->output,
                  "the catalogue file to write (default: beside the texts file, .toml)");
  imp->add_option("--reference", i->reference,
                  "the built-in catalogue it is compared with for warnings (default: en)");
  imp->add_flag("--json", i->json, "print the report as JSON");
  imp->callback([i, &exit_code] {
    std::string out;
    exit_code = RunTextsImport(i->file, i->output, i->reference, i->json, &out);
    // A JSON report goes to standard output even on failure, so a program that reads it has one
    // place to look; a failing plain report goes to standard error.
    std::fputs(out.c_str(), exit_code && !i->json ? stderr : stdout);
  });
}

}  // namespace sw
