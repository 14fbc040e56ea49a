#pragma once
// TOML text as the builder reads it (project files, catalogue files): checked before it
// is parsed, so that no input can take the parser past what it is safe for, and parsed
// with every fault placed at its file, line and column.
#include <toml++/toml.h>

#include <string>
#include <string_view>

#include "builder/project.h"

namespace sw {

// The deepest tables and arrays may nest; a project file needs five levels.
constexpr size_t kTomlMaxDepth = 64;

// Where byte `offset` of `text` stands (lines and columns from 1; a column is a character).
SourceLoc Position(std::string_view text, size_t offset, const std::string& file);

// The offset of the first byte that is not part of a well-formed UTF-8 character, or npos.
size_t FirstNonUtf8(std::string_view s);

// A UTF-8 byte-order mark at the start is skipped (common editors write one).
// Throws ProjectError ("file:line:column: ...") for text that is not UTF-8, holds a
// control character TOML does not allow, nests deeper than kTomlMaxDepth, or is no TOML;
// a syntax error shows its line with a caret under the column.
toml::table ParseTomlText(const std::string& text, const std::string& file);

}  // namespace sw
