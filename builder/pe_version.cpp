/*
 * Finds the version resource among a PE image's resources and decodes its tree of nested blocks
 * into version numbers, a language and a map of UTF-8 texts. ReadFileVersion walks the tree with
 * nested loops, and ReadBlock checks each block against the end of its parent before anything in
 * it is used. A missing or broken root block is an error, while a broken child block just ends the
 * walk at its level, so what was read before it is still returned.
 */
#include "builder/pe_version.h"

#include <vector>

#include "builder/bytes.h"
#include "builder/pe_image.h"

namespace sw {
namespace {

// Version blocks: u16 length, u16 value length, u16 type, UTF-16 key, padding to 4, the
// value, padding, then child blocks up to `length`.
struct Block {
  // Offsets into the resource's bytes, not pointers. ReadBlock leaves children at or below end,
  // and value_len at 0 when the value would run past end.
  size_t start, end, value, value_len, children;
  std::u16string key;
};

bool ReadBlock(std::span<const uint8_t> v, size_t at, size_t limit, Block* b) {
  if (at + 6 > limit) return false;
  uint16_t len = ReadU16(v, at), vlen = ReadU16(v, at + 2), type = ReadU16(v, at + 4);
  // A length under 6 could not cover the three header words, and refusing it also makes the
  // callers' loops advance at every step.
  if (len < 6 || at + len > limit) return false;
  b->start = at;
  b->end = at + len;
  size_t p = at + 6;
  b->key.clear();
  for (;;) {
    if (p + 2 > b->end) return false;
    uint16_t c = ReadU16(v, p);
    p += 2;
    if (!c) break;
    b->key.push_back(char16_t(c));
  }
  // Padding counts from the start of the resource, not of the block: a key that ends at offset 38
  // puts the value at 40.
  p = (p + 3) & ~size_t(3);
  b->value = p;
  b->value_len = type == 1 ? size_t(vlen) * 2 : vlen;  // text values count characters
  if (b->value > b->end || b->value_len > b->end - b->value) b->value_len = 0;
  b->children = (b->value + b->value_len + 3) & ~size_t(3);
  if (b->children > b->end) b->children = b->end;
  return true;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the ++i consumes the second half.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;  // an unpaired half
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<FileVersion> ReadFileVersion(std::span<const uint8_t> f, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<FileVersion> {
    if (error) *error = why;
    return std::nullopt;
  };
  auto resources = ReadResources(f, error);
  if (!resources) return std::nullopt;
  if (resources->empty()) return fail("the file has no resources");
  const Resource* found = FindResource(*resources, kResourceVersion);
  if (!found) return fail("the file has no version resource");
  if (found->data.size() < 6) return fail("the version resource is damaged");
  std::span<const uint8_t> v = found->data;

  Block root;
  if (!ReadBlock(v, 0, v.size(), &root) || root.key != u"VS_VERSION_INFO")
    return fail("the version resource is damaged");
  if (root.value_len < 52 || ReadU32(v, root.value) != 0xFEEF04BDu)
    return fail("the version resource has no fixed file information");
  FileVersion out;
  out.file_ms = ReadU32(v, root.value + 8);
  out.file_ls = ReadU32(v, root.value + 12);
  out.product_ms = ReadU32(v, root.value + 16);
  out.product_ls = ReadU32(v, root.value + 20);
  for (size_t p = root.children; p < root.end;) {
    Block c;
    if (!ReadBlock(v, p, root.end, &c)) break;
    if (c.key == u"VarFileInfo") {
      for (size_t q = c.children; q < c.end;) {
        Block var;
        if (!ReadBlock(v, q, c.end, &var)) break;
        // The first Translation wins, and only its first word is taken.
        if (var.key == u"Translation" && var.value_len >= 2 && !out.has_language) {
          out.has_language = true;
          out.language = ReadU16(v, var.value);
        }
        q = (var.end + 3) & ~size_t(3);
      }
    }
    if (c.key == u"StringFileInfo" && out.strings.empty()) {
      // The first table's texts (CompanyName, FileVersion, ...).
      Block table;
      if (ReadBlock(v, c.children, c.end, &table)) {
        for (size_t q = table.children; q < table.end;) {
          Block text;
          if (!ReadBlock(v, q, table.end, &text)) break;
          std::u16string value;
          // Stops at the first zero unit or at the end of the value; an odd last byte is left out.
          for (size_t k = 0; k + 1 < text.value_len; k += 2) {
            char16_t ch = char16_t(ReadU16(v, text.value + k));
            if (!ch) break;
            value.push_back(ch);
          }
          out.strings[Utf16ToUtf8(text.key)] = Utf16ToUtf8(value);
          q = (text.end + 3) & ~size_t(3);
        }
      }
    }
    p = (c.end + 3) & ~size_t(3);
  }
  return out;
}

}  // namespace sw
