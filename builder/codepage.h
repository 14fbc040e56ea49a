#pragma once
// Conversion of the project's UTF-8 texts into a Windows ANSI code page.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sw {

// Decodes the UTF-8 sequence at s[i] (i < s.size()) into *cp and returns its length;
// 0 when it is malformed: a stray or missing continuation byte, an overlong form, a
// surrogate or a value beyond U+10FFFF.
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t* cp);

// True when the builder can convert into this code page (874, 932, 936, 949, 950,
// 1250-1258).
bool CodePageKnown(uint32_t code_page);

// The LOGFONT character set that goes with a code page (ANSI_CHARSET for 1252).
uint8_t CharSetOfCodePage(uint32_t code_page);

struct Converted {
  std::string text;   // in the code page; valid when error is empty
  std::string error;  // e.g. "character 'ő' (U+0151) does not exist in code page 1252"
};

// Converts `utf8`; NUL characters and malformed UTF-8 are errors as well, since every
// converted text ends up NUL-terminated in the archive.
Converted ToCodePage(std::string_view utf8, uint32_t code_page);

// The UTF-8 form of `text`, written in `code_page`. A byte that is no character of the
// code page (also the first of two that make none), and every byte of a code page the
// builder cannot convert from, comes out as the Latin-1 character of its value: no byte
// is lost, and a text of a code page not known reads as it always did.
std::string FromCodePage(std::string_view text, uint32_t code_page);

// True when `utf8` holds a control character, which a terminal acts on and which no
// name of a file the builder writes or installs may hold: C0 (U+0000 to U+001F), DEL
// (U+007F) or C1 (U+0080 to U+009F).
bool HasControlCharacter(std::string_view utf8);

// `utf8` with each control character written as an escape ("\n", "\r", "\t", "\xNN"),
// for a terminal or a comment line; the rest as it stands.
std::string EscapeControls(std::string_view utf8);

}  // namespace sw
