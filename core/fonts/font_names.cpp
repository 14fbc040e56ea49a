#include "core/fonts/font_names.h"

namespace {

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

bool Inside(const FontSource& s, uint64_t offset, uint64_t size) {
  return offset <= s.fileSize && size <= s.fileSize - offset;
}

// A read that must lie wholly inside the file; offsets are summed in 64 bits.
bool ReadAt(const FontSource& s, uint64_t offset, void* out, uint32_t size) {
  return Inside(s, offset, size) && s.read(s.context, uint32_t(offset), out, size);
}

}  // namespace

uint32_t FindMacFullName(const FontSource& s, char* name, uint32_t capacity) {
  if (!capacity) return 0;
  name[0] = 0;
  uint8_t b[16];
  if (!ReadAt(s, 0, b, 12)) return 0;
  uint32_t tables = Be16(b + 4);
  if (tables > FontMaxTables) tables = FontMaxTables;
  uint32_t table = 0;
  bool found = false;
  for (uint32_t i = 0; i < tables && !found; ++i) {
    if (!ReadAt(s, 12 + 16 * i, b, 16)) return 0;
    found = b[0] == 'n' && b[1] == 'a' && b[2] == 'm' && b[3] == 'e';
    table = Be32(b + 8);
  }
  if (!found || !ReadAt(s, table, b, 6)) return 0;
  uint32_t count = Be16(b + 2);
  uint64_t strings = uint64_t(table) + Be16(b + 4);
  uint32_t length = 0;
  char text[256];
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadAt(s, uint64_t(table) + 6 + 12 * i, b, 12)) break;
    if (Be16(b) != 1 || Be16(b + 6) != 4) continue;
    uint64_t at = strings + Be16(b + 10);
    uint32_t size = Be16(b + 8);
    // A name whose bytes run past the end of the file is damage: passed over, so an
    // earlier name stays. Only what fits the caller's buffer is read.
    if (!Inside(s, at, size)) continue;
    uint32_t take = size < capacity - 1 ? size : capacity - 1;
    if (take > sizeof text) take = sizeof text;
    if (take && !ReadAt(s, at, text, take)) continue;
    length = 0;
    while (length < take && text[length]) {
      name[length] = text[length];
      ++length;
    }
    name[length] = 0;
  }
  return length;
}
