/*
 * Builds the resources that give a setup program its product identity, a version block and an icon
 * group, and puts them into a copy of the program image. ApplyIdentity drives the work: it reads
 * the stub's resources into a list, edits that list through VersionResource and ReplaceIconGroup,
 * and has the whole list written back in one step. ParseVersion and CheckIconFile stand apart as
 * checks on input. ReplaceIconGroup reads image offsets without testing them, so CheckIconFile
 * must have accepted the same bytes first.
 */
#include "builder/identity.h"

#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>

#include "builder/bytes.h"
#include "builder/templates.h"

namespace sw {
namespace {

// A version block: u16 length, u16 value length, u16 type (1: text), the key with its
// NUL, padding to 4, the value, padding to 4, the children.
void Block(ByteWriter& w, std::u16string_view key, std::span<const uint8_t> value,
           uint16_t value_length, bool text, const std::function<void(ByteWriter&)>& children) {
  // The length is known only once the children are written, so a zero holds its place and is
  // patched last. It counts from this block's own start and takes in the padding and the nested
  // blocks.
  size_t start = w.Size();
  w.U16(0);
  w.U16(value_length);
  w.U16(text ? 1 : 0);
  for (char16_t c : key) w.U16(c);
  w.U16(0);
  w.Align(4);
  w.Raw(value);
  w.Align(4);
  if (children) children(w);
  w.PatchU16(start, uint16_t(w.Size() - start));
}

// Low byte first, with a closing NUL: u"A" becomes the bytes 41 00 00 00.
std::vector<uint8_t> Utf16Bytes(const std::u16string& s) {
  std::vector<uint8_t> b;
  for (char16_t c : s) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

// Language neutral, Unicode: the one string table every reader falls back to.
constexpr uint16_t kNeutralLanguage = 0x0000;
// Together with the language this forms the string table's key, "000004b0", and the same pair is
// stored again as numbers under Translation; the two have to agree for a reader to find the table.
constexpr uint16_t kUnicodeCodePage = 1200;

}  // namespace

// A part takes at most five digits, so value cannot overflow before the range test. "1.2.3" gives
// {1, 2, 3, 0}, as a part left out stays zero; "1.2" fails for having two parts and "1.65536.0"
// for a part above 65535.
std::optional<std::array<uint16_t, 4>> ParseVersion(const std::string& text) {
  std::array<uint16_t, 4> parts{};
  size_t count = 0, i = 0;
  while (count < 4) {
    size_t start = i;
    uint32_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 5)
      value = value * 10 + uint32_t(text[i++] - '0');
    if (i == start || value > 0xFFFF) return std::nullopt;
    parts[count++] = uint16_t(value);
    if (i == text.size()) break;
    if (text[i++] != '.') return std::nullopt;
  }
  if (i != text.size() || count < 3) return std::nullopt;
  return parts;
}

std::string CheckIconFile(std::span<const uint8_t> ico) {
  // The size is tested first, so that the header reads stay inside the bytes.
  if (ico.size() < 6 || ReadU16(ico, 0) != 0 || ReadU16(ico, 2) != 1)
    return "not an icon (.ico) file";
  uint16_t count = ReadU16(ico, 4);
  if (!count || count > 255)
    return "an icon file holds 1 to 255 images; this one names " + std::to_string(count);
  // A 6-byte header and 16 bytes for each image: three images need 54 bytes.
  if (ico.size() < 6 + size_t(count) * 16) return "the icon file's directory is cut short";
  for (uint16_t i = 0; i < count; ++i) {
    size_t e = 6 + size_t(i) * 16;
    uint32_t size = ReadU32(ico, e + 8), at = ReadU32(ico, e + 12);
    // Testing `at` first keeps the subtraction from wrapping below zero. The minimum of 8 bytes
    // covers the four-byte reads that follow.
    if (size < 8 || at > ico.size() || size > ico.size() - at)
      return "image " + std::to_string(i + 1) + " of the icon file lies outside the file";
    bool png = ico[at] == 0x89 && ico[at + 1] == 'P' && ico[at + 2] == 'N' && ico[at + 3] == 'G';
    // A bitmap image begins with a BITMAPINFOHEADER, whose first field is its own size, 40.
    if (!png && ReadU32(ico, at) != 40)
      return "image " + std::to_string(i + 1) + " of the icon file is neither a bitmap nor PNG";
  }
  return "";
}

std::vector<uint8_t> VersionResource(const Identity& id) {
  ByteWriter fixed;
  const auto& v = id.version;
  fixed.U32(0xFEEF04BDu);                    // signature
  fixed.U32(0x00010000u);                    // structure version
  for (int twice = 0; twice < 2; ++twice) {  // file version, then product version
    // Two parts share each number: {1, 2, 3, 4} is stored as 0x00010002 and 0x00030004.
    fixed.U32(uint32_t(v[0]) << 16 | v[1]);
    fixed.U32(uint32_t(v[2]) << 16 | v[3]);
  }
  fixed.U32(0x3F);  // the flags that are defined
  fixed.U32(0);     // none of them set
  fixed.U32(0x4);   // VOS__WINDOWS32: both system families
  fixed.U32(0x1);   // VFT_APP
  fixed.U32(0);     // subtype
  fixed.U32(0);     // date
  fixed.U32(0);

  std::vector<std::pair<std::u16string, std::string>> strings;
  if (!id.publisher.empty()) strings.push_back({u"CompanyName", id.publisher});
  strings.push_back({u"FileDescription", id.description.empty() ? id.product : id.description});
  if (!id.version_text.empty()) strings.push_back({u"FileVersion", id.version_text});
  if (!id.file_name.empty()) strings.push_back({u"OriginalFilename", id.file_name});
  strings.push_back({u"ProductName", id.product});
  if (!id.version_text.empty()) strings.push_back({u"ProductVersion", id.version_text});

  char table[16];
  std::snprintf(table, sizeof table, "%04x%04x", kNeutralLanguage, kUnicodeCodePage);
  ByteWriter w;
  Block(w, u"VS_VERSION_INFO", fixed.Data(), uint16_t(fixed.Size()), false, [&](ByteWriter& w) {
    Block(w, u"StringFileInfo", {}, 0, true, [&](ByteWriter& w) {
      Block(w, Utf8ToUtf16(table), {}, 0, true, [&](ByteWriter& w) {
        for (const auto& [key, value] : strings) {
          std::u16string text = Utf8ToUtf16(value);
          // The length of a text value counts UTF-16 units with the NUL, not bytes: "1.2.3" gives
          // 6 for 12 bytes.
          Block(w, key, Utf16Bytes(text), uint16_t(text.size() + 1), true, nullptr);
        }
      });
    });
    ByteWriter translation;
    translation.U16(kNeutralLanguage);
    translation.U16(kUnicodeCodePage);
    // Translation is binary, so its length counts bytes: two u16 make 4.
    Block(w, u"VarFileInfo", {}, 0, true,
          [&](ByteWriter& w) { Block(w, u"Translation", translation.Data(), 4, false, nullptr); });
  });
  return w.Take();
}

void ReplaceIconGroup(std::vector<Resource>* resources, std::span<const uint8_t> ico) {
  const ResourceId group_name{kSetupIconGroup, {}};
  uint16_t language = 0;
  std::set<uint16_t> dropped;  // the images of the group being replaced
  for (const Resource& r : *resources) {
    if (!r.type.text.empty() || r.type.number != kResourceGroupIcon || !(r.name == group_name))
      continue;
    language = r.language;
    // Entries follow a 6-byte header, 14 bytes each, with the image's id in the last two.
    for (size_t e = 6; e + 14 <= r.data.size(); e += 14) dropped.insert(ReadU16(r.data, e + 12));
  }
  // The ids had to be collected before this, because the group that lists them is erased too.
  std::erase_if(*resources, [&](const Resource& r) {
    if (!r.type.text.empty()) return false;
    if (r.type.number == kResourceGroupIcon) return r.name == group_name;
    return r.type.number == kResourceIcon && r.name.text.empty() && dropped.count(r.name.number);
  });
  // The images that remain keep their ids, so a new image takes a free number: with 1 and 3 taken,
  // two new images become 2 and 4.
  std::set<uint16_t> taken;
  for (const Resource& r : *resources)
    if (r.type.text.empty() && r.type.number == kResourceIcon && r.name.text.empty())
      taken.insert(r.name.number);
  uint16_t count = ReadU16(ico, 4);
  ByteWriter group;
  group.U16(0);
  group.U16(1);
  group.U16(count);
  uint16_t next = 1;
  for (uint16_t i = 0; i < count; ++i) {
    size_t e = 6 + size_t(i) * 16;
    uint32_t size = ReadU32(ico, e + 8), at = ReadU32(ico, e + 12);
    while (taken.count(next)) ++next;
    Resource image;
    image.type.number = kResourceIcon;
    image.name.number = next;
    image.language = language;
    image.data.assign(ico.begin() + at, ico.begin() + at + size);
    resources->push_back(std::move(image));
    // A group entry shares its first 12 bytes with the icon file's entry; the file's four-byte
    // offset then gives way to a two-byte resource id.
    group.Raw(ico.subspan(e, 12));  // width, height, colours, reserved, planes, bits, size
    group.U16(next++);
  }
  Resource g;
  g.type.number = kResourceGroupIcon;
  g.name = group_name;
  g.language = language;
  g.data = group.Take();
  resources->push_back(std::move(g));
}

std::vector<uint8_t> ApplyIdentity(std::span<const uint8_t> stub, const Identity& id) {
  std::string error;
  auto resources = ReadResources(stub, &error);
  if (!resources) throw std::runtime_error("the kit's setup.exe: " + error);
  if (id.has_version_resource) {
    // Version resources go whatever their name or language, which leaves the new one as the only
    // one.
    std::erase_if(*resources, [](const Resource& r) {
      return r.type.text.empty() && r.type.number == kResourceVersion;
    });
    Resource v;
    v.type.number = kResourceVersion;
    v.name.number = 1;
    v.language = kNeutralLanguage;
    v.data = VersionResource(id);
    resources->push_back(std::move(v));
  }
  if (!id.icon.empty()) ReplaceIconGroup(&*resources, id.icon);
  auto image = ReplaceResources(stub, *resources, &error);
  if (!image)
    throw std::runtime_error("the kit's setup.exe cannot take the product's resources: " + error);
  return *image;
}

}  // namespace sw
