#pragma once
// Builds small TrueType files for the name-table reader's tests: `filler` table records
// before the "name" record, then a name table with the given (platform, name id, text)
// records. Only the parts the reader looks at are filled in.
#include <stdint.h>

#include <string>
#include <vector>

struct FontName {
  uint16_t platform, nameId;
  std::string text;
};

inline void PutBe16(std::string& s, uint32_t v) {
  s += char(v >> 8);
  s += char(v);
}
inline void PutBe32(std::string& s, uint32_t v) {
  PutBe16(s, v >> 16);
  PutBe16(s, v);
}

inline std::string MakeFont(int filler, const std::vector<FontName>& names) {
  uint32_t tables = uint32_t(filler) + 1;
  uint32_t nameAt = 12 + 16 * tables;
  std::string table;
  PutBe16(table, 0);
  PutBe16(table, uint32_t(names.size()));
  PutBe16(table, 6 + 12 * uint32_t(names.size()));
  std::string strings;
  for (const FontName& n : names) {
    for (uint32_t v : {uint32_t(n.platform), 0u, 0u, uint32_t(n.nameId), uint32_t(n.text.size()),
                       uint32_t(strings.size())})
      PutBe16(table, v);
    strings += n.text;
  }
  table += strings;
  std::string font;
  PutBe32(font, 0x00010000);
  PutBe16(font, tables);
  PutBe16(font, 0);
  PutBe16(font, 0);
  PutBe16(font, 0);
  for (int i = 0; i < filler; ++i) {
    font += "fil";
    font += char('A' + i % 26);
    PutBe32(font, 0);
    PutBe32(font, 0);
    PutBe32(font, 0);
  }
  font += "name";
  PutBe32(font, 0);
  PutBe32(font, nameAt);
  PutBe32(font, uint32_t(table.size()));
  return font + table;
}
