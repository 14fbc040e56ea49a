/*
 * Surveys a folder and writes a first project file for it. RunInit settles the paths, the
 * catalogue and the product name before it writes anything, expands the folder's pattern and hands
 * the matches to Survey, which drops the files a setup could not install and picks out a program
 * and a readme. ProjectText renders the result as commented TOML. That text goes to a temporary
 * file which is renamed to the project's path, then LoadProject reads it back as a last test.
 * AddInitCommand binds this to the command line and prints the notes and the outcome.
 */
#include "builder/init_cmd.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>

#include "builder/case_key.h"
#include "builder/catalogue.h"
#include "builder/codepage.h"
#include "builder/globs.h"
#include "builder/platform.h"
#include "builder/project.h"
#include "builder/toml_text.h"
#include "core/archive/stub_layout.h"
#include "core/text/ascii_case.h"

namespace sw {
namespace {

// A TOML basic string.
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (uint8_t(c) < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04X", unsigned(uint8_t(c)));
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Bytes of a file name that are not UTF-8 cannot stand in the project file, which is:
// an exclude pattern matches each of them with '?'.
std::string Utf8Pattern(std::string s) {
  // Each pass replaces the first bad byte with an ASCII character, so the loop ends. A name "caf",
  // byte E9, ".txt" becomes "caf?.txt".
  for (size_t bad; (bad = FirstNonUtf8(s)) != std::string::npos;) s[bad] = '?';
  return s;
}

std::string Lower(std::string s) {
  // ASCII letters only: the bytes of a multi-byte UTF-8 character are left as they are.
  for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// A shortcut's name may hold none of the characters Windows keeps out of file names.
std::string ShortcutName(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(),
                         [](char c) {
                           return std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
                         }),
          s.end());
  // A name made up of nothing but removed characters would leave an empty shortcut name.
  return s.empty() ? "Program" : s;
}

// A name in a comment line or a message: a control character (a line break above all)
// would end the comment and put the rest of the name into the project as a line of its
// own, or act on the terminal.
std::string Printable(std::string_view name) {
  // Made valid UTF-8 first, since EscapeControls works on text and the name may be raw bytes from
  // the disk.
  return EscapeControls(Utf8Pattern(std::string(name)));
}

// `program` and `readme` point into `files`. Moving a Found keeps them valid, because the vector
// hands over its buffer; a copy would still point into the original, and so would adding to
// `files` risk leaving them dangling.
struct Found {
  std::vector<PatternMatch> files;
  std::vector<std::string> left_out;  // exclude patterns
  const PatternMatch* program = nullptr;
  const PatternMatch* readme = nullptr;
  bool x64 = false;  // a program among them runs on 64-bit Windows only
};

// The files the pattern names, less those the setup could not install under their names
// (each told in a note), and the program and the readme among those at the top.
Found Survey(std::vector<PatternMatch> files, uint32_t code_page, const std::string& name,
             std::vector<std::string>* notes) {
  Found f;
  std::vector<std::string> targets;
  for (PatternMatch& m : files) {
    std::string target = m.below;
    // Targets are Windows paths, so the checks below see "a\b.txt" where the match says "a/b.txt".
    std::replace(target.begin(), target.end(), '/', '\\');
    std::string why = TargetFault(target);
    Converted c = ToCodePage(target, code_page);
    // The tests run in order and each asks whether `why` is still empty, so the note gives the
    // first reason found.
    if (why.empty() && !c.error.empty())
      why = "cannot be written in code page " + std::to_string(code_page) + ": " + c.error;
    // One byte of the buffer is kept for the terminating zero, hence >= here and the limit less
    // one in the message.
    if (why.empty() && c.text.size() >= PathBufferSize)
      why = "is longer than the " + std::to_string(PathBufferSize - 1) + " bytes the setup takes";
    if (why.empty()) {
      // Compared as converted to the code page, the form kept in `targets`. The first of two
      // clashing files stays and the later one is left out.
      for (const std::string& t : targets)
        if (SameText(t.c_str(), c.text.c_str()))
          why = "differs from another file's name only in the case of its letters";
    }
    if (!why.empty()) {
      notes->push_back("left out " + Printable(m.written) + ": its name " + why);
      // The last [[file]] entry names the whole folder with "**", so a file dropped here must also
      // be excluded there or the build would pick it up again.
      f.left_out.push_back(Utf8Pattern(m.written));
      continue;
    }
    targets.push_back(c.text);
    f.files.push_back(std::move(m));
  }
  // Pointers are taken only now that `f.files` has its final size; a push_back in the loop above
  // could have moved the elements.
  std::vector<const PatternMatch*> programs, readmes;
  for (const PatternMatch& m : f.files) {
    if (m.below.find('/') != std::string::npos) continue;
    std::string lower = Lower(m.below);
    if (EndsWithNoCase(lower, ".exe")) programs.push_back(&m);
    // "README", "readme.txt" and "Readme-first.txt" qualify; "readme.md" does not.
    if (lower.rfind("readme", 0) == 0 && (lower.size() == 6 || EndsWithNoCase(lower, ".txt")))
      readmes.push_back(&m);
  }
  if (programs.size() == 1) f.program = programs[0];
  // With several programs, the one named after the product wins: for the name "Tool", "tool.exe"
  // is chosen over "helper.exe".
  for (const PatternMatch* m : programs)
    if (programs.size() > 1 && SameText(Lower(m->below).c_str(), (Lower(name) + ".exe").c_str()))
      f.program = m;
  if (programs.size() > 1 && !f.program)
    notes->push_back(std::to_string(programs.size()) +
                     " programs at the top of the folder: none is made the program to run; give "
                     "yours role = \"run\" and a start_menu shortcut (see the comments)");
  // Two or more readmes leave the choice open, without a note.
  if (readmes.size() == 1) f.readme = readmes[0];
  // Looks at every kept file, in subfolders too, not just at the programs at the top.
  f.x64 = std::any_of(f.files.begin(), f.files.end(),
                      [](const PatternMatch& m) { return Is64BitProgram(m.file); });
  return f;
}

// A line of the project file with its comment in the column of the others.
std::string Line(const std::string& text, const std::string& comment = "") {
  if (comment.empty()) return text + "\n";
  std::string out = text;
  // Text of up to 35 characters is padded to 36, so the "#" stands in the same column; longer text
  // gets a single space. "[[language]]" has 12 characters and gets 24 spaces.
  out.resize(std::max<size_t>(out.size() + 1, 36), ' ');
  return out + "# " + comment + "\n";
}

std::string ProjectText(const std::string& rel, const std::string& pattern, const std::string& name,
                        const Catalogue& c, const Found& f, const fs::path& project) {
  // A `source` is relative to the project's folder: "tool.exe" when that folder itself is packed,
  // "dist/tool.exe" when `rel` is "dist".
  auto literal = [&](const PatternMatch& m) { return rel == "." ? m.below : rel + "/" + m.below; };
  const std::string files = Printable(rel == "." ? std::string("this folder") : rel + "/");
  const std::string shortcut = ShortcutName(name);
  std::string t;
  t += "# The setup of " + Printable(name) + ": the files of " + files +
       ", written by setwright init.\n";
  t += "# Build it with:  setwright build " + Printable(project.filename().string()) + "\n";
  t += "# Every key is described in the documentation of the project file (project-file.md).\n\n";
  t += "[setup]\n";
  t += Line("name = " + Quoted(name), "the product name, as the wizard's texts say it");
  // The default follows the project file's name, "setup.toml" giving "setup.exe", which is also
  // the file RunInit keeps out of the survey.
  t += Line("# output = " + Quoted(project.stem().string() + ".exe"),
            "the setup program to write (this is the default)");
  t += Line("# web_address = \"https://example.org/\"", "a link on the wizard's last page");
  t += Line("# compression = 9", "0 (stored) to 9, or \"lzma\" (smallest)");
  t += Line("# volume_size = \"floppy\"", "the data split over volumes of this size");
  t += Line("# panel_bitmap = \"panel.bmp\"", "the picture beside the pages, 135 x 270 pixels");
  if (f.x64)
    t += Line("architecture = \"x64\"", "its programs are 64-bit: installed where those live");
  else
    t += Line("# architecture = \"x64\"", "for a product whose programs are 64-bit");
  t += Line("# scope = \"user\"", "installed for the user alone, without administrator rights");
  t += "\n";
  t += Line("[[language]]", "one to six; the first is the default");
  t += Line("name = " + Quoted(c.name), "the language's name");
  t += Line("catalogue = " + Quoted(c.code), "its built-in texts (setwright texts list)");
  // Quoted doubles the backslash, so the file holds "#Program Files#\\Tool" and TOML reads it back
  // with one.
  t += Line("folder = " + Quoted("#Program Files#\\" + name),
            "where it installs; the user may choose another");
  t += Line("# information_file = \"info.txt\"", "a text shown before the installation (UTF-8)");
  std::vector<std::string> excludes = f.left_out;
  if (f.program) {
    t += "\n# The program: a Start-menu shortcut, and started after the setup when the user "
         "ticks the box\n";
    t += "[[file]]\nsource = " + Quoted(literal(*f.program)) + "\nrole = \"run\"\n";
    t += "start_menu = { group = " + Quoted(shortcut) + ", name = " + Quoted(shortcut) + " }\n";
    t += "# desktop = { name = " + Quoted(shortcut) + " }\n";
    // The program has an entry of its own above, so the folder's entry must leave it out or it
    // would be listed twice. The written path is used because an exclude with a "/" is matched
    // against that form.
    excludes.push_back(f.program->written);
  } else {
    t += "\n# The program to start after the setup, with a Start-menu shortcut (and its path\n"
         "# in the exclude list of the last entry):\n";
    // No program was chosen, so the same entry is written as comment lines for the publisher to
    // fill in.
    t += "# [[file]]\n# source = " +
         Quoted((rel == "." ? std::string() : rel + "/") + "program.exe") + "\n# role = \"run\"\n";
    t += "# start_menu = { group = " + Quoted(shortcut) + ", name = " + Quoted(shortcut) + " }\n";
  }
  if (f.readme) {
    t += "\n# The readme, opened from the wizard's last page\n";
    t += "[[file]]\nsource = " + Quoted(literal(*f.readme)) + "\nrole = \"readme\"\n";
    excludes.push_back(f.readme->written);
  }
  t += "\n# Every other file of " + files +
       ", its folders kept (names beginning with '.' are "
       "left out)\n";
  t += "[[file]]\nsource = " + Quoted(pattern) + "\n";
  // The key is written only when there is something to exclude.
  if (!excludes.empty()) {
    t += "exclude = [";
    for (size_t i = 0; i < excludes.size(); ++i) t += (i ? ", " : "") + Quoted(excludes[i]);
    t += "]\n";
  }
  return t;
}

// Returns the exit status, so that a check in RunInit can store its message and leave in one
// statement.
int Fail(InitResult* r, const std::string& message) {
  r->message = message;
  return 1;
}

}  // namespace

int RunInit(const InitOptions& o, InitResult* r) {
  std::error_code ec;
  const fs::path project = fs::absolute(o.project, ec).lexically_normal();
  const fs::path dir = project.parent_path();
  // Tested before any other work, so without --force an existing project file is never replaced.
  if (fs::exists(project, ec) && !o.force)
    return Fail(r, o.project +
                       " exists already; name another project file with -o, or replace "
                       "it with --force");
  if (!fs::is_directory(dir, ec)) return Fail(r, "the folder of " + o.project + " does not exist");
  fs::path folder = fs::absolute(o.folder, ec).lexically_normal();
  // A path with a trailing separator has no file name, and its parent path is the folder itself. A
  // root also has none and stays as it is.
  if (folder.has_filename() == false && folder.has_parent_path() && folder != folder.root_path())
    folder = folder.parent_path();  // "dist/" as "dist"
  if (!fs::is_directory(folder, ec)) return Fail(r, o.folder + " is not a folder");
  // With the project at /p/setup.toml, /p/dist gives "dist" and /p gives ".". The result is empty
  // when no relative path exists, as between two Windows drives; the absolute path is used then.
  std::string rel = folder.lexically_relative(dir).generic_string();
  if (rel.empty()) rel = folder.generic_string();
  if (IsPattern(rel))
    return Fail(r, "the path of " + o.folder +
                       " holds a '*' or a '?', which the project file would "
                       "read as a pattern; give a folder whose path has neither");
  const std::string pattern = rel == "." ? "./**" : rel + "/**";

  // Looked up before the name is settled, because the name must fit the catalogue's code page.
  const Catalogue* c = FindBuiltInCatalogue(o.language);
  if (!c)
    return Fail(r, "there is no built-in catalogue '" + o.language + "' (there are " +
                       BuiltInCatalogueList() + ")");
  std::string name = o.name;
  if (name.empty()) {
    // The folder's own name, or, for a folder in the project's folder ("dist", "files"),
    // the name of the project's folder.
    fs::path named = folder == dir || folder.parent_path() == dir ? dir : folder;
    name = named.filename().string();
    if (name.empty()) name = "Product";
    // Only a name taken from a folder gets its first letter raised; one given with --name is used
    // as typed.
    if (name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 32);  // "tool": "Tool"
  }
  if (Converted n = ToCodePage(name, c->code_page); !n.error.empty() || name.empty())
    return Fail(r, "the product name '" + Utf8Pattern(name) + "' cannot be written in code page " +
                       std::to_string(c->code_page) + (n.error.empty() ? "" : ": " + n.error) +
                       "; give one with --name");
  if (HasControlCharacter(name))
    return Fail(r, "the product name '" + Printable(name) +
                       "' holds a control character, which no text of the setup may show; give "
                       "one with --name");

  // What the build will see: the same pattern, the project and its setup left out.
  std::vector<fs::path> skip{project, fs::path(project).replace_extension(".exe")};
  std::vector<PatternMatch> files;
  try {
    // A second run with --force may find the earlier setup.toml and setup.exe in the folder;
    // without `skip` they would count as files to install.
    files = ExpandPattern(dir, pattern, {}, skip);
  } catch (const PatternError& e) {
    return Fail(r, o.folder + ": " + e.what());
  }
  if (files.empty())
    return Fail(r, (o.folder == "." ? std::string("this folder") : o.folder) +
                       " holds no files to install (names beginning with '.' are left out)");
  Found found = Survey(std::move(files), c->code_page, name, &r->notes);
  if (found.files.empty()) return Fail(r, "none of the files of " + o.folder + " can be installed");

  r->project_text = ProjectText(rel, pattern, name, *c, found, project);
  // The temporary file, "setup.toml.part" for "setup.toml", lies in the same folder, so the rename
  // stays within one file system.
  fs::path temp = project;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << r->project_text;
    // Closed before the test: buffered text may reach the disk only now, and a full disk would
    // show up here.
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      return Fail(r, "cannot write " + temp.string());
    }
  }
  // Until this succeeds, a project file that was there before keeps its contents.
  fs::rename(temp, project, ec);
  if (ec) {
    fs::remove(temp, ec);
    return Fail(r, "cannot write " + project.string() + ": " + ec.message());
  }
  // It must read as it stands.
  size_t installed = 0;
  try {
    // Counts the files as the loaded project sees them, not as Survey did, so the summary tells
    // what a build would take. If loading fails, the file written stays for the user to look at.
    installed = LoadProject(project).files.size();
  } catch (const std::exception& e) {
    return Fail(r, "the project file written does not read back (please report this): " +
                       std::string(e.what()));
  }
  std::string what = std::to_string(installed) + " file" + (installed == 1 ? "" : "s") + " of " +
                     Printable(rel == "." ? std::string("this folder") : rel + "/");
  if (found.program) what += "; the program to run: " + Printable(found.program->written);
  if (found.readme) what += "; the readme: " + Printable(found.readme->written);
  r->message =
      "wrote " + o.project + " (" + what + ")\nbuild it with: setwright build " + o.project;
  return 0;
}

void AddInitCommand(CLI::App& app, int& exit_code) {
  // CLI11 fills these options while parsing, after this function has returned. The callback's copy
  // of the pointer keeps them alive; `exit_code` is held by reference and must outlive the parse.
  auto o = std::make_shared<InitOptions>();
  CLI::App* c = app.add_subcommand("init", "Write a first project file for the files of a folder");
  c->add_option("folder", o->folder, "the folder of the files to install (default: this folder)");
  c->add_option("-o,--output", o->project, "the project file to write (default: setup.toml)");
  c->add_option("--name", o->name, "the product name (default: from the folder's name)");
  c->add_option("--language", o->language,
                "the language, a built-in catalogue by code or name (default: en)");
  c->add_flag("--force", o->force, "replace an existing project file");
  c->callback([o, &exit_code] {
    InitResult r;
    exit_code = RunInit(*o, &r);
    // Notes go to stderr whether or not the run succeeded; only the summary of a success goes to
    // stdout.
    for (const std::string& n : r.notes) std::fprintf(stderr, "setwright: note: %s\n", n.c_str());
    if (exit_code)
      std::fprintf(stderr, "setwright: error: %s\n", r.message.c_str());
    else
      std::printf("%s\n", r.message.c_str());
  });
}

}  // namespace sw
