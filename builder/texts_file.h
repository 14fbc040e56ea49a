#pragma once
// The translator's texts file: a catalogue as plain UTF-8 text, one text a line,
//
//   NAME = TEXT
//
// with the language's `name`, `english_name` and `code_page` on lines of their own, the
// setup's texts under their names and the uninstaller's as "uninstall.NAME". In a text,
// "\n" is a line break, "\t" a tab, "\r" a carriage return and "\\" a backslash. Lines
// that begin with "#." are written by `setwright texts export` (the heading, what each
// text is for, the reference text beside it) and left out when the file is read; every
// other comment line is the translator's and travels with the text below it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/catalogue.h"

namespace sw {

// Writes catalogue `c` as a texts file. `reference`, when given and not `c` itself, puts
// its text beside each one (a "#. en: ..." line); `origin` says in the heading where the
// texts come from.
std::string WriteTextsFile(const Catalogue& c, const Catalogue* reference,
                           const std::string& origin);

struct TextsFileProblem {
  uint32_t line = 0;  // 0: the file as a whole
  uint32_t column = 0;
  std::string message;
};

struct TextsFileResult {
  Catalogue catalogue;  // complete and sound when `errors` is empty
  std::vector<TextsFileProblem> errors, warnings;
};

// Reads a texts file and checks it by the rules of catalogue files: every text there,
// each one known, in the code page, with the conversions its use allows and no
// placeholder but {name}. Every problem is reported, not only the first. The warnings
// compare it with `reference` (may be null): a {name} or an access key the reference text
// has and this one lacks, and captions of one dialog that share an access key.
TextsFileResult ReadTextsFile(std::string_view text, const std::string& code,
                              const Catalogue* reference);

}  // namespace sw
