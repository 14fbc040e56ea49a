/*
 * Pictures a setup's wizard under Wine and writes an HTML contact sheet with a column for each
 * language walked. RunPreview, called by the command's callback, builds or copies the setup into a
 * work folder, reads its languages and texts, and walks the wizard once per language on several
 * threads, each walk in a session of its own. The walker's lines fill one report per language.
 * Once the threads are joined, the shots become PNG files and the reports become findings. Row
 * keys such as "folder" or "box-6.14" tie pictures, findings and table rows together.
 */
#include "builder/preview.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "builder/archive_reader.h"
#include "builder/build.h"
#include "builder/codepage.h"
#include "builder/inspect.h"
#include "builder/png.h"
#include "builder/project.h"
#include "builder/wine_session.h"
#include "core/archive/texts.h"
#include "core/text/ascii_case.h"
#include "core/ui/wizard_logic.h"

namespace sw {
namespace {

struct SlotInfo {
  const char* name;
  const char* what;
};

// The map is filled on the first call from SW_TEXT_SLOTS, so names and descriptions follow that
// list without a second table. It is static, so the returned pointer stays valid after the call. A
// pair without a slot gives null, which the callers test for.
const SlotInfo* FindSlot(int list, int index) {
  static const std::map<std::pair<int, int>, SlotInfo> slots = {
#define SW_SLOT_ROW(name, list, index, use, what) {{list, index}, {#name, what}},
      SW_TEXT_SLOTS(SW_SLOT_ROW)
#undef SW_SLOT_ROW
  };
  auto it = slots.find({list, index});
  return it == slots.end() ? nullptr : &it->second;
}

// The project keys of the pages, by position ("welcome", "folder", ...).
const char* PageKey(int position) {
  // The array takes the order of SW_PAGES, so a page's place in that list must equal its number. A
  // position outside 0 to PageCount - 1 gives an empty string instead of a read past the array.
  static const char* keys[] = {
#define SW_PAGE_KEY(name, stored, slot, list, key, shown) key,
      SW_PAGES(SW_PAGE_KEY)
#undef SW_PAGE_KEY
  };
  return position >= 0 && position < PageCount ? keys[position] : "";
}

// The rows of the sheet in order; boxes are placed after the page they appear on.
const std::vector<std::pair<std::string, std::string>>& Rows() {
  // A row's place here is its rank on the sheet, so moving a line moves the row. An empty label
  // makes PreviewRowLabel compose one from the slot: "box-6.14" stands for a box that shows text
  // 14 of list 6.
  static const std::vector<std::pair<std::string, std::string>> rows = {
      {"screen", "The screen (background mode)"},
      {"welcome", "Welcome page"},
      {"box-6.14", ""},
      {"information", "Information page"},
      {"language", "Language page"},
      {"folder", "Folder page"},
      {"browser", "Folder browser"},
      {"box-6.6", ""},
      {"box-6.11", ""},
      {"box-6.5", ""},
      {"box-6.8", ""},
      {"ready", "Ready page"},
      {"box-6.7", ""},
      {"progress", "Progress page, part way"},
      {"box-6.13", ""},
      {"box-6.28", ""},
      {"box-6.29", ""},
      {"box-6.30", ""},
      {"box-6.22", ""},
      {"finish", "Finish page"},
      {"closing", "Closing page"},
      {"box-6.15", ""},
  };
  return rows;
}

size_t RowRank(const std::string& row) {
  const auto& rows = Rows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].first == row) return i;
  // One past the last rank, so rows not listed above sort after all that are.
  return rows.size();
}

// Whether `shown` is what `format` gives for some value of its one placeholder (or the
// text itself when it has none).
bool MatchesFormat(const std::string& format, const std::string& shown) {
  // An empty text must match nothing, or an unused message would claim a box whose text is empty.
  if (format.empty()) return false;
  size_t at = format.find('%');
  if (at == std::string::npos || at + 1 >= format.size()) return format == shown;
  // The placeholder counts as two characters, the '%' and the one behind it. "Delete %s now?"
  // splits into "Delete " and " now?", and so fits "Delete old.txt now?".
  std::string before = format.substr(0, at), after = format.substr(at + 2);
  // The length test keeps the two halves from sharing characters: without it "ab%sba" would accept
  // "aba", counting the b twice.
  return shown.size() >= before.size() + after.size() &&
         shown.compare(0, before.size(), before) == 0 &&
         shown.compare(shown.size() - after.size(), after.size(), after) == 0;
}

// Escapes for element text and for attribute values in double quotes. The apostrophe passes
// unchanged, so the result must not be put into an attribute in single quotes.
std::string Html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The wording a finding uses for a row in the middle of a sentence. A row not in the map, such as
// a box, is named by its key.
std::string PageOfRow(const std::string& row) {
  static const std::map<std::string, std::string> names = {
      {"welcome", "welcome page"},   {"information", "information page"},
      {"language", "language page"}, {"folder", "folder page"},
      {"browser", "folder browser"}, {"ready", "ready page"},
      {"progress", "progress page"}, {"finish", "finish page"},
      {"closing", "closing page"}};
  auto it = names.find(row);
  return it == names.end() ? row : it->second;
}

// The text a control of a picture shows, as (list, index), or {-1, -1} when it shows no
// text of the archive's lists.
std::pair<int, int> ControlText(const std::string& row, const std::string& where, int id) {
  // The frame's buttons stay while the pages change, so their text depends on the row as well as
  // the control: IdNext shows button text 3 on the ready page and 1 elsewhere, IdCancel shows 5 on
  // the progress page and 2 elsewhere.
  if (where == "frame") {
    if (id == IdBack) return {ListButtons, 0};
    if (id == IdNext) return {ListButtons, row == "ready" ? 3 : 1};
    if (id == IdCancel) return {ListButtons, row == "progress" ? 5 : 2};
    return {-1, -1};
  }
  if (where == "browser") {
    if (id == IdBrowserFoldersLabel) return {ListMessages, 2};
    if (id == IdBrowserDrivesLabel) return {ListMessages, 3};
    if (id == IdBrowserOk) return {ListButtons, 4};
    if (id == IdBrowserCancel) return {ListButtons, 5};
    return {-1, -1};
  }
  for (int p = 0; p < PageCount; ++p) {
    if (row != PageKey(p)) continue;
    // The line controls map to slots 1 to 4 of the page's own list, so IdLine1 + 2 is slot 3. This
    // needs the four ids to be consecutive and PageTextLists to follow the page order.
    if (id >= IdLine1 && id <= IdLine4) return {PageTextLists[p], id - IdLine1 + 1};
  }
  if (row == "folder" && id == IdNeededLabel) return {ListFolder, 5};
  if (row == "folder" && id == IdFreeLabel) return {ListFolder, 6};
  if (row == "folder" && (id == IdNeeded || id == IdFree)) return {ListFolder, 7};
  if (row == "finish" && id == IdReadme) return {ListFinish, 5};
  if (row == "finish" && id == IdRunProgram) return {ListFinish, 6};
  return {-1, -1};
}

std::string ControlName(const std::string& row, const std::string& where, int id) {
  auto [list, index] = ControlText(row, where, id);
  // The choices on the language page show the languages' names, which have no slot in the text
  // lists, so they are described before the general cases. The number counts from IdFirstLanguage,
  // starting at 0.
  if (row == "language" && id >= IdFirstLanguage && id <= IdLastLanguage)
    return "the name of language " + std::to_string(id - IdFirstLanguage) +
           " (its [[language]] name)";
  if (list < 0) return "control " + std::to_string(id);
  // A text is named by list and index, with the slot's name in brackets when FindSlot knows one.
  // Controls without a text were already named by their id above.
  const SlotInfo* slot = FindSlot(list, index);
  return "text " + std::to_string(list) + "." + std::to_string(index) +
         (slot ? std::string(" (") + slot->name + ")" : "");
}

}  // namespace

// Gives the sheet row a shot belongs to. A page keeps the name the walker gave it; a box is
// recognised by its text alone, and the first message that fits wins, so the order of kBoxTexts
// decides between texts that could both fit. A box that fits none stays under its shot's name.
std::string PreviewRow(const WalkShot& shot, const PreviewLanguage& language) {
  if (shot.kind != "box") return shot.name;
  // The questions and notices the wizard asks, in the order they are tried: the texts a
  // box may show.
  static const int kBoxTexts[] = {14, 13, 15, 6,  11, 5,  7,  28, 29, 30,
                                  22, 8,  9,  16, 17, 18, 19, 20, 21, 31};
  for (int index : kBoxTexts) {
    // The lists come from the setup and may be shorter than the table expects; a message the
    // language lacks is passed over.
    if (size_t(ListMessages) >= language.texts.size() ||
        size_t(index) >= language.texts[ListMessages].size())
      continue;
    const std::string& text = language.texts[ListMessages][size_t(index)];
    // Message 8 also counts when the box merely begins with it. The test for empty is needed there
    // because every text begins with an empty one.
    if (MatchesFormat(text, shot.text) ||
        (index == 8 && !text.empty() && shot.text.rfind(text, 0) == 0))
      return "box-6." + std::to_string(index);
  }
  return shot.name;
}

std::string PreviewRowLabel(const std::string& row) {
  for (const auto& [key, label] : Rows())
    if (key == row && !label.empty()) return label;
  // Reached by rows without a fixed label. "box-6.14" is parsed into list 6 and index 14 and gives
  // "Message 6.14: " and the slot's description; a key that does not parse, or has no slot, is its
  // own label.
  if (row.rfind("box-", 0) == 0) {
    int list = 0, index = 0;
    if (std::sscanf(row.c_str(), "box-%d.%d", &list, &index) == 2)
      if (const SlotInfo* slot = FindSlot(list, index))
        return "Message " + row.substr(4) + ": " + slot->what;
  }
  return row;
}

// Rows of equal rank are ordered by key, which gives the unlisted ones a fixed place too. That is
// plain text order, so "box-6.16" comes before "box-6.9".
bool PreviewRowBefore(const std::string& a, const std::string& b) {
  size_t ra = RowRank(a), rb = RowRank(b);
  return ra != rb ? ra < rb : a < b;
}

std::vector<PreviewFinding> PreviewFindings(const WalkReport& report,
                                            const PreviewLanguage& language, int panel_width,
                                            int panel_height, int dpi) {
  std::vector<PreviewFinding> out;
  // The walker's records name a shot, while the sheet is arranged by row, so a record about a box
  // has to lead to the row its text was matched to. A name with no shot in the report is used as
  // it stands.
  auto rowOf = [&](const std::string& shot) {
    for (const WalkShot& s : report.shots)
      if (s.name == shot) return PreviewRow(s, language);
    return shot;
  };
  for (const WalkCut& c : report.cuts) {
    std::string row = rowOf(c.shot);
    std::string message = "the " + PageOfRow(row) + " in " + language.name + ": " +
                          ControlName(row, c.where, c.id) + " is cut off: it needs " +
                          std::to_string(c.need_width) + " x " + std::to_string(c.need_height) +
                          " pixels, its control gives " + std::to_string(c.room_width) + " x " +
                          std::to_string(c.room_height) + ": \"" + c.text +
                          "\"; shorten the text or make the control larger in the template";
    out.push_back({"cut-off", language.name, row, message});
  }
  // A record of one letter and all the controls that use it becomes a single finding, with each
  // use listed by its text and control.
  for (const WalkKeys& k : report.keys) {
    std::string row = rowOf(k.shot), users;
    for (const WalkKeyUse& u : k.uses)
      users += (users.empty() ? "" : ", ") +
               ("\"" + u.text + "\" (" + ControlName(row, u.where, u.id) + ")");
    out.push_back({"access-key", language.name, row,
                   "the " + PageOfRow(row) + " in " + language.name + ": the access key Alt+" +
                       k.letter + " is used " + std::to_string(k.uses.size()) + " times: " + users +
                       "; give each control a letter of its own"});
  }
  // No picture (width 0) or a negative box width in the report skips the check. One side too large
  // is enough: a 160 x 400 picture in a 160 x 300 box is reported. The finding has no row, and its
  // message leaves out the language so that RunPreview can drop repeats.
  if (panel_width > 0 && report.picture_width >= 0 &&
      (panel_width > report.picture_width || panel_height > report.picture_height))
    out.push_back({"picture", language.name, "",
                   "the panel picture (panel_bitmap) is " + std::to_string(panel_width) + " x " +
                       std::to_string(panel_height) + " pixels, larger than its box of " +
                       std::to_string(report.picture_width) + " x " +
                       std::to_string(report.picture_height) + " pixels at " +
                       std::to_string(dpi ? dpi : 96) +
                       " dpi: its edges are cut away; make it at most the box's size"});
  return out;
}

std::string ContactSheet(const std::string& title, const std::vector<PreviewLanguage>& languages,
                         const std::vector<PreviewPicture>& pictures,
                         const std::vector<PreviewFinding>& findings, const std::string& footer) {
  // The rows come from the pictures rather than from Rows(), so a page that no language showed
  // takes no line on the sheet, and an unlisted row still gets one.
  std::vector<std::string> rows;
  for (const PreviewPicture& p : pictures)
    if (std::find(rows.begin(), rows.end(), p.row) == rows.end()) rows.push_back(p.row);
  std::stable_sort(rows.begin(), rows.end(), PreviewRowBefore);
  std::string h =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" + Html(title) +
      "</title>\n<style>\nbody{font-family:sans-serif;margin:1em}\n"
      "table{border-collapse:collapse}\ntd,th{border:1px solid #ccc;padding:6px;"
      "vertical-align:top;text-align:left}\nfigure{margin:0}\nimg{max-width:100%}\n"
      "figcaption{font-size:90%;color:#333}\n.finding{color:#900}\n</style></head><body>\n"
      "<h1>" +
      Html(title) + "</h1>\n<table>\n<tr><th>page</th>";
  for (const PreviewLanguage& l : languages) h += "<th>" + Html(l.name) + "</th>";
  h += "</tr>\n";
  for (const std::string& row : rows) {
    std::string label = PreviewRowLabel(row);
    // The key doubles as the anchor to which the findings below the table link.
    h += "<tr id=\"" + Html(row) + "\"><th>" + Html(label) + "</th>";
    for (const PreviewLanguage& l : languages) {
      auto p = std::find_if(pictures.begin(), pictures.end(), [&](const PreviewPicture& x) {
        return x.row == row && x.language == l.index;
      });
      // A language whose walk brought no picture for this row still gets a cell, which keeps the
      // later columns under their headings.
      if (p == pictures.end()) {
        h += "<td>(not shown)</td>";
        continue;
      }
      h += "<td><figure><a href=\"" + Html(p->file) + "\"><img src=\"" + Html(p->file) +
           "\" width=\"" + std::to_string(p->width) + "\" height=\"" + std::to_string(p->height) +
           "\" alt=\"" + Html(label + ", " + l.name) + "\"></a><figcaption>" + Html(label) +
           " &mdash; " + Html(l.name) + "</figcaption></figure></td>";
    }
    h += "</tr>\n";
  }
  h += "</table>\n<h2>Findings</h2>\n";
  if (findings.empty()) {
    h += "<p>None: every text fits its control, no access key is used twice on a page and the "
         "panel picture fits its box.</p>\n";
  } else {
    h += "<ul>\n";
    // A finding without a row, such as the one about the panel picture, is written without a link.
    for (const PreviewFinding& f : findings)
      h += "<li class=\"finding\">" +
           (f.row.empty() ? "" : "<a href=\"#" + Html(f.row) + "\">" + Html(f.row) + "</a>: ") +
           Html(f.message) + "</li>\n";
    h += "</ul>\n";
  }
  h += "<p><small>" + Html(footer) + "</small></p>\n</body></html>\n";
  return h;
}

namespace {

// The option values as parsed. Zero or an empty string means "not given" and is settled where the
// value is used: jobs 0 becomes 3, dpi 0 is shown as 96, an empty output becomes a preview folder
// beside the input.
struct PreviewArgs {
  std::string input, output, kit, cache;
  std::vector<std::string> languages;
  int dpi = 0;
  uint32_t system_code_page = 0;  // 0: each language's own
  unsigned jobs = 0;
  bool strict = false, json = false, quiet = false, keep = false;
};

// What the walks and the sheet need from the setup, copied out so that the archive need not stay
// open. `languages` and `pages` run in parallel, indexed by the language's number. The worker
// threads share one Setup and only read it.
struct Setup {
  fs::path program;               // the setup program
  std::vector<fs::path> volumes;  // its data volumes, in order
  std::vector<PreviewLanguage> languages;
  std::vector<std::vector<std::string>> pages;  // per language
  std::vector<uint8_t> dialogs;
  bool background = false;
  int panel_width = 0, panel_height = 0;
  std::string title;
};

// Makes a name for folders and picture files. Each run of other characters becomes one hyphen, and
// hyphens at the ends are dropped: "English (US)" as language 2 gives "2-english-us". The number
// in front keeps languages apart whose names reduce to the same letters, and a name with none left
// gives "language".
std::string Slug(const std::string& name, int index) {
  std::string s;
  for (unsigned char c : name) {
    if (std::isalnum(c))
      s += char(std::tolower(c));
    else if (!s.empty() && s.back() != '-')
      s += '-';
  }
  while (!s.empty() && s.back() == '-') s.pop_back();
  return std::to_string(index) + "-" + (s.empty() ? "language" : s);
}

// The pages a language's wizard shows, as the setup's own page order gives them.
std::vector<std::string> PagesOf(const Language* language, int languages) {
  const WizardFacts facts = FactsOf(language, languages);
  std::vector<std::string> pages;
  // Follows the path of a user who presses Next on every page. The limit of 16 ends the loop even
  // if the order never reached WizardEnd.
  for (int p = PageWelcome; p != WizardEnd && pages.size() < 16; p = NextPage(p, ResultNext, facts))
    pages.push_back(PageKey(p));
  return pages;
}

Setup ReadSetup(const fs::path& program) {
  Setup s;
  s.program = fs::absolute(program);
  SetupFile f;
  std::string error;
  if (!f.Open(s.program, &error)) throw std::runtime_error(error);
  // A file can be opened and still hold a damaged or incomplete archive, so this is tested before
  // anything in it is used.
  if (f.status() != ArchiveOk || !f.archive().complete)
    throw std::runtime_error(s.program.string() +
                             ": the archive is damaged or incomplete (setwright inspect says "
                             "more)");
  const LoadedArchive& a = f.archive();
  if (a.singlePageSelection && a.startPage != 0xFFFF)
    throw std::runtime_error(s.program.string() +
                             ": the setup shows a single page ([single_page]); preview walks "
                             "whole wizards only");
  s.background = a.setupFlags & SetupBackgroundMode;
  const auto* dialogs = static_cast<const uint8_t*>(a.dialogTable.data);
  if (dialogs) s.dialogs.assign(dialogs, dialogs + a.dialogTable.size);
  // 14 bytes of file header and 40 of info header must be there for the two reads below, which
  // take width and height at 4 and 8 bytes into the info header. A negative height marks rows
  // stored top-down, so its absolute value is the picture's height.
  if (a.panelBitmap.data && a.panelBitmap.size >= 14 + 40) {
    const auto* b = static_cast<const uint8_t*>(a.panelBitmap.data) + 14;
    s.panel_width = int32_t(ReadU32(b + 4));
    int32_t h = int32_t(ReadU32(b + 8));
    s.panel_height = h < 0 ? -h : h;
  }
  s.volumes = f.Volumes();
  for (int i = 0; i < a.languageCount; ++i) {
    PreviewLanguage l;
    l.index = i;
    l.code_page = f.CodePage(i);
    const Language* r = &a.languages[i].record;
    l.name = r->languageName ? ArchiveTextUtf8(r->languageName, l.code_page)
                             : "language " + std::to_string(i);
    l.slug = Slug(l.name, i);
    l.texts.resize(StringListCount);
    for (uint32_t list = 0; list < StringListCount; ++list) {
      // A list the language does not have counts as empty. Since every text from 0 on is appended
      // in turn, texts[list][n] is always slot list.n, as PreviewRow expects.
      uint32_t count = r->stringLists[list] ? StringListSize(r->stringLists[list], r->end) : 0;
      for (uint32_t n = 0; n < count; ++n)
        l.texts[list].push_back(ArchiveTextUtf8(LanguageText(r, list, uint16_t(n)), l.code_page));
    }
    s.pages.push_back(PagesOf(r, a.languageCount));
    s.languages.push_back(l);
  }
  // The sheet's title is message 0 of the first language, decoded with that language's own code
  // page.
  const char* caption = LanguageText(&a.languages[0].record, ListMessages, 0);
  s.title = ArchiveTextUtf8(caption, f.CodePage(0));
  return s;
}

// The languages asked for by name or number; all when none is.
std::vector<int> ChosenLanguages(const Setup& s, const std::vector<std::string>& asked) {
  // The result keeps the order of the request and names a language once, even when it is asked for
  // both by number and by name. An unknown one throws and lists what the setup has.
  std::vector<int> out;
  for (const std::string& a : asked) {
    int found = -1;
    for (const PreviewLanguage& l : s.languages)
      if (a == std::to_string(l.index) || SameText(a.c_str(), l.name.c_str())) found = l.index;
    if (found < 0) {
      std::string names;
      for (const PreviewLanguage& l : s.languages)
        names += (names.empty() ? "" : ", ") + std::to_string(l.index) + " " + l.name;
      throw std::runtime_error("--language " + a + ": the setup has no such language (it has " +
                               names + ")");
    }
    if (std::find(out.begin(), out.end(), found) == out.end()) out.push_back(found);
  }
  if (out.empty())
    for (const PreviewLanguage& l : s.languages) out.push_back(l.index);
  return out;
}

// The outcome of one walk. `failure` holds an exception that stopped it; report.error holds what
// went wrong in a walk that was started. Each worker fills its own element, and the main thread
// reads them after the join.
struct LanguageRun {
  WalkReport report;
  std::vector<std::string> unread;  // report lines that were no record
  std::string failure;              // why the walk could not be made
  double seconds = 0;
};

void Link(const fs::path& target, const fs::path& link) {
  // A relative target would be looked up from the link's folder rather than the current one, hence
  // the absolute path.
  fs::create_symlink(fs::absolute(target), link);
}

// One language's walk in a session of its own: the setup on its "disk" (drive T:), its
// volumes there too, or in a spare folder when the setup has them, so that it asks for
// the next disk.
void WalkLanguage(const WineTools& tools, const fs::path& prefix, const fs::path& kit,
                  const Setup& s, int language, const PreviewArgs& args, const fs::path& work,
                  LanguageRun* run) {
  auto start = std::chrono::steady_clock::now();
  fs::path t = work / "t";
  fs::create_directories(t / "disk");
  fs::create_directories(t / "shots");
  std::string name = s.program.filename().string();
  Link(s.program, t / "disk" / name);
  bool removable = !s.volumes.empty();
  if (removable) fs::create_directories(t / "spare");
  for (const fs::path& v : s.volumes) Link(v, t / "spare" / v.filename());
  Link(kit / "walker.exe", t / "walker.exe");
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // walker starts.
  std::ofstream(t / "dialogs.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(s.dialogs.data()), std::streamsize(s.dialogs.size()));
  SessionSettings settings;
  settings.folder = work / "session";
  settings.prefix = prefix;
  settings.drives['t'] = t;
  const uint32_t code_page = s.languages[size_t(language)].code_page;
  // The session's locale stands for the user's system, the walker's --code-page for the language's
  // texts. With --system-code-page 1252 and a Japanese language (932), the session runs as a
  // Western system while the texts are still measured in 932.
  settings.locale = LocaleForCodePage(args.system_code_page ? args.system_code_page : code_page);
  settings.dpi = args.dpi;
  // A denser screen makes the windows larger, so the screen grows in step: 144 dpi gives 1536 x
  // 1152. At 96 dpi or below the session's default size stays.
  if (args.dpi > 96) {
    settings.screen_width = 1024 * args.dpi / 96;
    settings.screen_height = 768 * args.dpi / 96;
  }
  WineSession session(tools, settings);
  session.Open();
  // The walker gets the expected pages as one argument, such as "welcome,folder,ready".
  std::string pages;
  for (const std::string& p : s.pages[size_t(language)]) pages += (pages.empty() ? "" : ",") + p;
  std::vector<std::string> walker = {"T:\\walker.exe",
                                     "--setup",
                                     "T:\\disk\\" + name,
                                     "--language",
                                     std::to_string(language),
                                     "--out",
                                     "T:\\shots",
                                     "--dialogs",
                                     "T:\\dialogs.bin",
                                     "--pages",
                                     pages};
  if (s.background) walker.push_back("--background");
  // The setup shows the language's texts in its own code page: the walker measures them
  // in the dialog font of that code page's character set.
  if (code_page) walker.insert(walker.end(), {"--code-page", std::to_string(code_page)});
  if (removable) walker.insert(walker.end(), {"--spare", "T:\\spare"});
  // Each line is read as it arrives. One that is no record is kept, and RunPreview later counts it
  // as a failure. The limit of 240 seconds is the four minutes named in the message below, so the
  // two must change together.
  int code = session.Run(walker, 240, [&](const std::string& line) {
    std::string why;
    if (!ReadWalkLine(line, &run->report, &why)) run->unread.push_back(line);
  });
  session.Close();
  // An error the walker reported itself says more than its exit code, so the code supplies a
  // reason only when the report has none.
  if (code < 0 && run->report.error.empty())
    run->report.error =
        "the walk did not end within four minutes (see " + session.log().string() + ")";
  else if (code != 0 && run->report.error.empty())
    run->report.error =
        "the walker ended with " + std::to_string(code) + " (see " + session.log().string() + ")";
  run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Paces the progress page of a setup made for the preview so that the walk can stop the
// installation part way, between two files, to picture it: a setup of few files installs
// one a tick (50 ms apart), as setups did before batched steps; a larger one a millisecond's
// worth a tick, a millisecond apart, nearly as fast as batched. A setup without batched
// steps is left as it is.
void PaceForPreview(const fs::path& program) {
  SetupFile f;
  std::string error;
  if (!f.Open(program, &error)) throw std::runtime_error(error);
  // One pacing serves every language's walk, so the longest file list decides: 60 files still get
  // the slow pacing, 61 the quick one.
  uint32_t entries = 0;
  for (int i = 0; i < f.archive().languageCount; ++i)
    entries = std::max(entries, LanguageFiles(&f.archive(), i).count);
  for (const SetupFile::ChunkInfo& c : f.chunks()) {
    // The patch overwrites bytes in place. A packed chunk does not hold its values in plain form,
    // and a chunk that is too short may not hold them all, so both are passed over.
    if (c.header.id != ChunkProgressPacing || (c.header.flags & ChunkPacked) ||
        c.header.length < ProgressPacingSize)
      continue;
    const char few[4] = {0, 0, 50, 0}, many[4] = {1, 0, 1, 0};
    // Opening for reading and writing keeps the file's contents; opening for writing alone would
    // empty it.
    std::fstream patch(program, std::ios::in | std::ios::out | std::ios::binary);
    // The chunk's position is that of its header, so the values begin one header further on.
    patch.seekp(std::streamoff(c.position + ChunkHeaderSize));
    patch.write(entries <= 60 ? few : many, 4);
  }
}

// A copy of a built setup, its volumes linked beside it, paced for the preview.
fs::path CopyForPreview(const fs::path& original, const fs::path& into) {
  fs::create_directories(into);
  fs::path copy = into / original.filename();
  // The program is copied because PaceForPreview writes into it, and the user's file must stay as
  // it is. The volumes are not changed, so links to them will do.
  fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
  SetupFile f;
  std::string error;
  if (!f.Open(original, &error)) throw std::runtime_error(error);
  // The volumes are looked up from the original, beside which they lie. Each link takes the copy's
  // name and the volume's extension, so a volume ending in .001 appears as setup.001 next to
  // setup.exe.
  for (const fs::path& v : f.Volumes()) {
    fs::path link = copy;
    link.replace_extension(v.extension());
    fs::create_symlink(fs::absolute(v), link);
  }
  PaceForPreview(copy);
  return copy;
}

// The files a preview wrote into its output folder, one name a line, so that the next one
// removes exactly those.
constexpr const char* kWrittenList = ".preview-files";

std::vector<std::string> WrittenEarlier(const fs::path& list) {
  std::vector<std::string> names;
  std::ifstream in(list);
  // RunPreview deletes each name returned here inside the output folder. Skipping names with a
  // slash or a leading dot keeps a changed list from reaching other folders or the hidden work
  // folder. Without a list there are no names.
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '.' && line.find('/') == std::string::npos)
      names.push_back(line);
  return names;
}

fs::path BuildForPreview(const fs::path& project_file, const fs::path& into,
                         const std::string& kit) {
  Project p = LoadProject(project_file);
  p.signing.reset();  // a preview needs no key
  fs::create_directories(into);
  // Just the file name of the project's output is kept, so a project that writes dist/app.exe is
  // built as app.exe in the work folder and its real output is not touched.
  p.output = into / (p.output.empty() ? fs::path("setup.exe") : p.output.filename());
  p.output_at = SourceLoc{"preview", 0, 0};
  BuildOptions o;
  if (!kit.empty()) o.kit_dir = kit;
  o.warn = [](const Warning&) {};
  BuildSummary summary = Build(p, o);
  // The first output is taken as the setup program. It is patched before the path is returned, so
  // that ReadSetup and the walks see the paced file.
  PaceForPreview(summary.outputs.front().path);
  return summary.outputs.front().path;
}

// Checks the options, the kit and the tools before it makes the output folder. A language that
// fails is noted while the others go on, and the sheet is still written from what there is.
// Returns 1 after any failure, or with --strict after any finding, and 0 otherwise.
int RunPreview(const PreviewArgs& a) {
  auto started = std::chrono::steady_clock::now();
  // Progress goes to standard error, which leaves standard output to the JSON summary or the
  // closing line.
  auto say = [&](const std::string& text) {
    if (!a.quiet && !a.json) std::fprintf(stderr, "preview: %s\n", text.c_str());
  };
  try {
    if (a.system_code_page && !CodePageKnown(a.system_code_page))
      throw std::runtime_error("--system-code-page " + std::to_string(a.system_code_page) +
                               ": not a code page the builder knows (874, 932, 936, 949, 950, "
                               "1250 to 1258)");
    fs::path input = a.input;
    // True when the preview has to build the setup itself: an input that does not end in .exe or
    // .EXE is taken for a project file.
    bool built = input.extension() != ".exe" && input.extension() != ".EXE";
    fs::path out = a.output.empty()
                       ? (built ? input.parent_path() : input.parent_path()) / "preview"
                       : fs::path(a.output);
    out = fs::absolute(out);
    fs::path kit = a.kit.empty() ? KitDirectory() : fs::absolute(a.kit);
    if (!fs::exists(kit / "walker.exe"))
      throw std::runtime_error(kit.string() +
                               " holds no walker.exe: the kit is incomplete (make build puts "
                               "it in out/, make install in share/setwright)");
    WineTools tools;
    std::string missing;
    if (!FindWineTools(&tools, &missing)) throw std::runtime_error(missing);
    fs::create_directories(out);
    // The pictures of an earlier preview would mix with the new ones on the sheet: the
    // files it listed go; any other file stays, and a sheet it did not write is kept.
    const fs::path listed = out / kWrittenList;
    std::vector<std::string> earlier = WrittenEarlier(listed);
    if (fs::exists(out / "index.html") &&
        std::find(earlier.begin(), earlier.end(), "index.html") == earlier.end())
      throw std::runtime_error((out / "index.html").string() +
                               " was not written by a preview: name another folder with -o");
    fs::path work = out / ".preview-work";
    // Leftovers of a kept or interrupted preview would be in the way, since create_symlink fails
    // on a name that exists.
    fs::remove_all(work);
    // The work folder goes however the preview ends, unless it is to be kept.
    struct RemoveWork {
      // A reference is enough, as `work` is declared earlier and so is destroyed later. The error
      // code in the destructor matters: a failed removal must not throw while another exception is
      // on its way.
      const fs::path& work;
      bool keep;
      ~RemoveWork() {
        std::error_code ec;
        if (!keep) fs::remove_all(work, ec);
      }
    } remove_work{work, a.keep};
    fs::path program;
    if (built) {
      say("building " + input.string());
      program = BuildForPreview(input, work / "build", a.kit);
    } else {
      program = CopyForPreview(input, work / "setup");
    }
    Setup s = ReadSetup(program);
    std::vector<int> chosen = ChosenLanguages(s, a.languages);
    fs::path prefix = TemplatePrefix(tools, PreviewCacheFolder(a.cache), say);
    // The old pictures go only now that the new setup is read, its languages are chosen and the
    // prefix is ready; a failure before this point leaves the earlier preview whole. The list is
    // removed last, so a deletion that was cut short can be finished by the next run.
    for (const std::string& name : earlier) fs::remove(out / name);
    fs::remove(listed);

    // Sized before the threads start, so no element moves while a worker holds a pointer to its
    // own.
    std::vector<LanguageRun> runs(chosen.size());
    std::atomic<size_t> next{0};
    std::mutex say_lock;
    unsigned jobs = a.jobs ? a.jobs : 3;
    auto worker = [&] {
      // The atomic counter hands each index to one worker. With 5 languages and 3 jobs, indices 0
      // to 2 are taken first, then 3 and 4 by whichever workers are free; an index past the end
      // finishes the loop.
      for (size_t i; (i = next++) < chosen.size();) {
        const PreviewLanguage& l = s.languages[size_t(chosen[i])];
        {
          std::lock_guard<std::mutex> hold(say_lock);
          say("walking the wizard in " + l.name);
        }
        // An exception that left the thread's function would end the whole program, so it is kept
        // as this language's failure.
        try {
          WalkLanguage(tools, prefix, kit, s, l.index, a, work / l.slug, &runs[i]);
        } catch (const std::exception& e) {
          runs[i].failure = e.what();
        }
      }
    };
    std::vector<std::thread> threads;
    // No more threads than languages. The join comes before `runs` is read, which is why the
    // results need no lock.
    for (unsigned j = 0; j < std::min<size_t>(jobs, chosen.size()); ++j)
      threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();

    std::vector<PreviewPicture> pictures;
    std::vector<PreviewFinding> findings;
    std::vector<std::string> failures;
    std::vector<PreviewLanguage> shown;
    for (size_t i = 0; i < chosen.size(); ++i) {
      const PreviewLanguage& l = s.languages[size_t(chosen[i])];
      shown.push_back(l);
      LanguageRun& r = runs[i];
      if (!r.failure.empty()) failures.push_back(l.name + ": " + r.failure);
      if (!r.report.error.empty()) failures.push_back(l.name + ": " + r.report.error);
      for (const std::string& line : r.unread)
        failures.push_back(l.name + ": the walker said: " + line);
      // A page pictured twice (the progress page, later on) keeps its last picture.
      std::vector<WalkShot> shots;
      for (const WalkShot& shot : r.report.shots) {
        auto same = std::find_if(shots.begin(), shots.end(),
                                 [&](const WalkShot& x) { return x.name == shot.name; });
        if (same == shots.end())
          shots.push_back(shot);
        else
          *same = shot;
      }
      for (const WalkShot& shot : shots) {
        std::string row = PreviewRow(shot, l);
        // Two boxes of one language can match the same message and would then share a file name.
        // The later one goes under its shot's name instead, as file and as row, so neither picture
        // overwrites the other.
        PreviewPicture p{row, row + "." + l.slug + ".png", l.index, 0, 0};
        if (std::any_of(pictures.begin(), pictures.end(),
                        [&](const PreviewPicture& x) { return x.file == p.file; }))
          p.file = shot.name + "." + l.slug + ".png", p.row = shot.name;
        RgbImage image;
        std::string error;
        // A shot that cannot be converted is recorded as a failure and left out of `pictures`, so
        // the sheet and the list name files that were written.
        if (!BmpFileToPng(work / l.slug / "t/shots" / shot.file, out / p.file, &image, &error)) {
          failures.push_back(l.name + ": " + error);
          continue;
        }
        p.width = image.width;
        p.height = image.height;
        pictures.push_back(p);
      }
      // The panel picture is shared by all languages, so its finding would come back with each
      // walk; one with the same message is added once. Findings on texts and keys belong to one
      // language and are all kept.
      for (PreviewFinding& f : PreviewFindings(r.report, l, s.panel_width, s.panel_height, a.dpi))
        if (f.kind != "picture" ||
            std::none_of(findings.begin(), findings.end(),
                         [&](const PreviewFinding& x) { return x.message == f.message; }))
          findings.push_back(f);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char footer[256];
    std::snprintf(footer, sizeof footer, "Made by setwright preview under %s at %d dpi in %.1f s.",
                  tools.version.c_str(), a.dpi ? a.dpi : 96, seconds);
    std::ofstream(out / "index.html") << ContactSheet(s.title + ": the wizard in every language",
                                                      shown, pictures, findings, footer);
    std::ofstream list(listed);
    // The sheet has to be on the list itself: the next preview refuses to replace an index.html
    // that it does not find there.
    list << "index.html\n";
    for (const PreviewPicture& p : pictures) list << p.file << "\n";

    bool failed = !failures.empty();
    if (a.json) {
      nlohmann::json j;
      // The same condition as the exit code below, so a script may rely on either one.
      j["ok"] = !failed && !(a.strict && !findings.empty());
      j["sheet"] = (out / "index.html").string();
      j["seconds"] = seconds;
      j["pictures"] = nlohmann::json::array();
      for (const PreviewPicture& p : pictures)
        j["pictures"].push_back({{"row", p.row},
                                 {"language", s.languages[size_t(p.language)].name},
                                 {"file", (out / p.file).string()},
                                 {"width", p.width},
                                 {"height", p.height}});
      j["findings"] = nlohmann::json::array();
      for (const PreviewFinding& f : findings)
        j["findings"].push_back(
            {{"kind", f.kind}, {"language", f.language}, {"row", f.row}, {"message", f.message}});
      j["errors"] = failures;
      std::printf("%s\n", j.dump(2).c_str());
    } else {
      for (const std::string& f : failures)
        std::fprintf(stderr, "setwright: error: %s\n", f.c_str());
      for (const PreviewFinding& f : findings)
        std::fprintf(stderr, "setwright: %s: %s\n", a.strict ? "error" : "warning",
                     f.message.c_str());
      if (!a.quiet)
        std::printf("wrote %zu pictures and %s in %.1f s; %zu finding(s)\n", pictures.size(),
                    (out / "index.html").c_str(), seconds, findings.size());
    }
    return failed || (a.strict && !findings.empty()) ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "setwright: error: %s\n", e.what());
    // With --json a failure still prints an object, with "ok" false and the message, so a reader
    // of standard output gets valid JSON either way.
    if (a.json)
      std::printf("%s\n", nlohmann::json{{"ok", false}, {"error", e.what()}}.dump(2).c_str());
    return 1;
  }
}

}  // namespace

void AddPreviewCommand(CLI::App& app, int& exit_code) {
  // The options are parsed after this function has returned, so their storage is shared with the
  // callback, which keeps it alive. exit_code is captured by reference and must outlive the parse.
  auto args = std::make_shared<PreviewArgs>();
  CLI::App* p = app.add_subcommand(
      "preview", "Picture every page of a setup's wizard in every language, under Wine");
  p->add_option("project", args->input,
                "the project file (built first), or a built setup program (.exe)")
      ->required();
  p->add_option("-o,--output", args->output,
                "the folder for the pictures and index.html (default: preview/ beside the input)");
  p->add_option("--language", args->languages,
                "a language to walk, by name or number (repeat it; default: all)");
  p->add_option("--dpi", args->dpi, "the screen density to walk at (default 96)")
      ->check(CLI::Range(72, 480));
  p->add_option("--system-code-page", args->system_code_page,
                "the ANSI code page of the system the walks run on, e.g. 1252 for a Western one "
                "(default: each language's own)");
  p->add_flag("--strict", args->strict,
              "fail (exit 1) when a text is cut off, an access key is used twice or the picture "
              "is cut");
  p->add_option("--kit", args->kit,
                "folder holding setup.exe, uninstall.exe and walker.exe (default: beside "
                "setwright, or its share/setwright)");
  p->add_option("--cache", args->cache,
                "where the Wine prefix the walks start from is kept (default: "
                "$XDG_CACHE_HOME/setwright, or ~/.cache/setwright)");
  p->add_option("-j,--jobs", args->jobs, "languages walked at once (default 3)")
      ->check(CLI::Range(1u, 16u));
  p->add_flag("--keep-work", args->keep,
              "keep the walks' work folder (.preview-work in the output folder) to look into");
  p->add_flag("-q,--quiet", args->quiet, "print nothing but errors and findings");
  p->add_flag("--json", args->json, "print a JSON summary on standard output");
  p->callback([args, &exit_code] { exit_code = RunPreview(*args); });
}

}  // namespace sw
