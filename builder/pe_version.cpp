#include "builder/pe_version.h"

#include <vector>

#include "builder/bytes.h"

namespace sw {
namespace {

struct Section {
  uint32_t va, vsize, raw, rawsize;
};

bool In(std::span<const uint8_t> f, uint64_t at, uint64_t n) {
  return at <= f.size() && n <= f.size() - at;
}

// File offset of `n` bytes at `rva`, or -1 when they do not lie inside one section's
// stored bytes.
int64_t RvaToOffset(std::span<const uint8_t> f, const std::vector<Section>& secs, uint32_t rva,
                    uint32_t n) {
  for (const Section& s : secs) {
    uint64_t size = std::max(s.vsize, s.rawsize);
    if (rva >= s.va && uint64_t(rva) - s.va < size) {
      uint64_t off = uint64_t(s.raw) + (rva - s.va);
      if (uint64_t(rva - s.va) + n > s.rawsize || !In(f, off, n)) return -1;
      return int64_t(off);
    }
  }
  return -1;
}

// Version blocks: u16 length, u16 value length, u16 type, UTF-16 key, padding to 4, the
// value, padding, then child blocks up to `length`.
struct Block {
  size_t start, end, value, value_len, children;
  std::u16string key;
};

bool ReadBlock(std::span<const uint8_t> v, size_t at, size_t limit, Block* b) {
  if (at + 6 > limit) return false;
  uint16_t len = ReadU16(v, at), vlen = ReadU16(v, at + 2), type = ReadU16(v, at + 4);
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
  p = (p + 3) & ~size_t(3);
  b->value = p;
  b->value_len = type == 1 ? size_t(vlen) * 2 : vlen;  // text values count characters
  if (b->value > b->end || b->value_len > b->end - b->value) b->value_len = 0;
  b->children = (b->value + b->value_len + 3) & ~size_t(3);
  if (b->children > b->end) b->children = b->end;
  return true;
}

}  // namespace

std::optional<FileVersion> ReadFileVersion(std::span<const uint8_t> f, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<FileVersion> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!In(f, 0, 0x40) || f[0] != 'M' || f[1] != 'Z') return fail("not a Windows program or library (no MZ header)");
  uint32_t pe = ReadU32(f, 0x3C);
  if (!In(f, pe, 24) || ReadU32(f, pe) != 0x00004550) return fail("not a PE image (no PE signature)");
  uint16_t nsec = ReadU16(f, pe + 6);
  uint16_t optsize = ReadU16(f, pe + 20);
  uint64_t opt = uint64_t(pe) + 24;
  if (!In(f, opt, optsize) || optsize < 2) return fail("the PE optional header is cut short");
  uint16_t magic = ReadU16(f, opt);
  uint64_t ndirs_at, dirs_at;
  if (magic == 0x10B) ndirs_at = 92, dirs_at = 96;
  else if (magic == 0x20B) ndirs_at = 108, dirs_at = 112;
  else return fail("unknown PE optional header kind");
  if (optsize < dirs_at + 8 * 3) return fail("the file has no resource directory");
  uint32_t ndirs = ReadU32(f, opt + ndirs_at);
  if (ndirs < 3) return fail("the file has no resource directory");
  uint32_t res_rva = ReadU32(f, opt + dirs_at + 16);
  uint32_t res_size = ReadU32(f, opt + dirs_at + 20);
  if (!res_rva || !res_size) return fail("the file has no resources");
  std::vector<Section> secs;
  uint64_t st = opt + optsize;
  for (uint32_t i = 0; i < nsec; ++i) {
    uint64_t s = st + uint64_t(i) * 40;
    if (!In(f, s, 40)) return fail("the section table is cut short");
    secs.push_back({ReadU32(f, s + 12), ReadU32(f, s + 8), ReadU32(f, s + 20), ReadU32(f, s + 16)});
  }
  int64_t rbase = RvaToOffset(f, secs, res_rva, 16);
  if (rbase < 0) return fail("the resource directory lies outside the file");
  // The resource tree lives within the resource section; offsets are relative to it.
  std::span<const uint8_t> rs = f.subspan(size_t(rbase));
  auto find = [&](uint32_t dir, bool want_id, uint32_t id, uint32_t* out) -> bool {
    if (!In(rs, dir, 16)) return false;
    uint32_t named = ReadU16(rs, dir + 12), ids = ReadU16(rs, dir + 14);
    for (uint32_t i = 0; i < named + ids; ++i) {
      uint64_t e = uint64_t(dir) + 16 + uint64_t(i) * 8;
      if (!In(rs, e, 8)) return false;
      uint32_t name = ReadU32(rs, e), off = ReadU32(rs, e + 4);
      if (want_id && (name & 0x80000000u || name != id)) continue;
      *out = off;
      return true;
    }
    return false;
  };
  uint32_t l1, l2, l3;
  if (!find(0, true, 16, &l1)) return fail("the file has no version resource");
  if (!(l1 & 0x80000000u) || !find(l1 & 0x7FFFFFFFu, false, 0, &l2))
    return fail("the version resource directory is damaged");
  if (!(l2 & 0x80000000u)) return fail("the version resource directory is damaged");
  if (!find(l2 & 0x7FFFFFFFu, false, 0, &l3) || (l3 & 0x80000000u))
    return fail("the version resource directory is damaged");
  if (!In(rs, l3, 16)) return fail("the version resource entry lies outside the file");
  uint32_t data_rva = ReadU32(rs, l3), data_size = ReadU32(rs, l3 + 4);
  int64_t data = RvaToOffset(f, secs, data_rva, data_size);
  if (data < 0 || data_size < 6) return fail("the version resource lies outside the file");
  std::span<const uint8_t> v = f.subspan(size_t(data), data_size);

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
        if (var.key == u"Translation" && var.value_len >= 2 && !out.has_language) {
          out.has_language = true;
          out.language = ReadU16(v, var.value);
        }
        q = (var.end + 3) & ~size_t(3);
      }
    }
    p = (c.end + 3) & ~size_t(3);
  }
  return out;
}

}  // namespace sw
