#pragma once
// `setwright preview`: a setup's wizard in every language as pictures, walked under Wine in
// a throwaway prefix, with a contact sheet and the faults a person looking at it would miss.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/walk_report.h"

namespace CLI {
class App;
}

namespace sw {

// Adds "preview" to `app`; its run stores the exit status in `exit_code`.
void AddPreviewCommand(CLI::App& app, int& exit_code);

// What the sheet shows of a setup's texts: for each language, its texts by list and index.
struct PreviewLanguage {
  int index = 0;
  std::string name;  // UTF-8, as its language page shows it
  std::string slug;  // for file names: ASCII, unique among the languages
  uint32_t code_page = 0;
  std::vector<std::vector<std::string>> texts;  // [list][index], UTF-8
};

// One fault found on a picture.
struct PreviewFinding {
  std::string kind;      // "cut-off", "access-key" or "picture"
  std::string language;  // its name, or empty for the setup as a whole
  std::string row;       // the picture's row on the sheet (a page or box), or empty
  std::string message;   // what is wrong and what to do, in one sentence
};

// The row a walker's picture goes in: a page's name, "screen", or for a box "box-L.I" with
// the text (L, I) it shows (found among the language's texts; a format's placeholder stands
// for anything), else the walker's own name.
std::string PreviewRow(const WalkShot& shot, const PreviewLanguage& language);
// The caption of a row ("Folder page", "Message 6.14: ...").
std::string PreviewRowLabel(const std::string& row);
// Rows in the sheet's order: the wizard's, each box after the page it appears on.
bool PreviewRowBefore(const std::string& a, const std::string& b);

// The findings of one language's walk, in words a publisher acts on; `dpi` 0 is 96.
std::vector<PreviewFinding> PreviewFindings(const WalkReport& report,
                                            const PreviewLanguage& language, int panel_width,
                                            int panel_height, int dpi);

struct PreviewPicture {
  std::string row, file;  // the PNG's name in the output folder
  int language = 0;
  uint32_t width = 0, height = 0;
};

// The contact sheet: rows of pages, a column per language, each picture captioned, the
// findings below.
std::string ContactSheet(const std::string& title, const std::vector<PreviewLanguage>& languages,
                         const std::vector<PreviewPicture>& pictures,
                         const std::vector<PreviewFinding>& findings, const std::string& footer);

}  // namespace sw
