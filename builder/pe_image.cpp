#include "builder/pe_image.h"

#include <algorithm>
#include <map>

#include "builder/bytes.h"

namespace sw {
namespace {

// Written as a subtraction because `at + n` could wrap for large values; the first test keeps
// `f.size() - at` from going below zero. An empty range right at the end passes.
bool In(std::span<const uint8_t> f, uint64_t at, uint64_t n) {
  return at <= f.size() && n <= f.size() - at;
}

// Rounds up to a multiple of `a`: with 512, 513 gives 1024 and 512 stays 512. An alignment of 0
// leaves `v` as it is instead of dividing by zero.
uint64_t AlignUp(uint64_t v, uint64_t a) { return a ? (v + a - 1) / a * a : v; }

// Damaged or hostile trees may name the same subtrees again and again: bounds on what
// one read collects.
constexpr size_t kMostResources = 16384;
constexpr uint64_t kMostResourceBytes = 64ull << 20;

// Field offsets in the optional header that PE32 and PE32+ share.
constexpr uint32_t kInitializedDataField = 8;
constexpr uint32_t kSectionAlignmentField = 32;
constexpr uint32_t kFileAlignmentField = 36;
constexpr uint32_t kImageSizeField = 56;
constexpr uint32_t kHeadersSizeField = 60;

}  // namespace

// For display only: characters outside ASCII become '?', so two different names can give the same
// string.
std::string ResourceId::Str() const {
  if (text.empty()) return std::to_string(number);
  std::string s;
  for (char16_t c : text) s += c < 0x80 ? char(c) : '?';
  return s;
}

// An index past the stored directories reads as {0, 0}, the same as an absent one. The reads need
// no bounds check because ReadPeHeaders limits directory_count to what fits in the optional
// header.
std::pair<uint32_t, uint32_t> PeHeaders::Directory(std::span<const uint8_t> f,
                                                   uint32_t index) const {
  if (index >= directory_count) return {0, 0};
  uint64_t at = directories + uint64_t(index) * 8;
  return {ReadU32(f, at), ReadU32(f, at + 4)};
}

// The first section whose range holds `rva` decides. The range is the larger of its two sizes, but
// only stored bytes have an offset: with virtual_address 0x2000, virtual_size 0x1000 and raw_size
// 0x200, 16 bytes at 0x2100 map to raw_offset + 0x100, while 16 at 0x2200 give nothing.
std::optional<uint64_t> PeHeaders::RvaToOffset(std::span<const uint8_t> f, uint32_t rva,
                                               uint32_t size) const {
  for (const PeSection& s : sections) {
    uint64_t extent = std::max(s.virtual_size, s.raw_size);
    if (rva < s.virtual_address || uint64_t(rva) - s.virtual_address >= extent) continue;
    uint64_t in = rva - s.virtual_address;
    uint64_t off = uint64_t(s.raw_offset) + in;
    if (in + size > s.raw_size || !In(f, off, size)) return std::nullopt;
    return off;
  }
  return std::nullopt;
}

std::optional<PeHeaders> ReadPeHeaders(std::span<const uint8_t> f, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<PeHeaders> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!In(f, 0, 0x40) || f[0] != 'M' || f[1] != 'Z')
    return fail("not a Windows program or library (no MZ header)");
  PeHeaders h;
  h.pe = ReadU32(f, 0x3C);
  if (!In(f, h.pe, 24) || ReadU32(f, h.pe) != 0x00004550)
    return fail("not a PE image (no PE signature)");
  uint16_t count = ReadU16(f, h.pe + 6);
  uint16_t optional_size = ReadU16(f, h.pe + 20);
  h.optional = h.pe + 24;
  if (!In(f, h.optional, optional_size) || optional_size < 2)
    return fail("the PE optional header is cut short");
  uint16_t magic = ReadU16(f, h.optional);
  uint32_t count_field, directories;
  if (magic == 0x10B) {
    count_field = 92, directories = 96;
  } else if (magic == 0x20B) {
    h.pe32_plus = true;
    count_field = 108, directories = 112;
  } else {
    return fail("unknown PE optional header kind");
  }
  // Covers the fixed fields read below and keeps the subtraction in the directory count from
  // wrapping.
  if (optional_size < directories) return fail("the PE optional header is cut short");
  h.directories = h.optional + directories;
  // The count the file states is cut to the room there is: a PE32 header of 224 bytes holds (224 -
  // 96) / 8 = 16 directories, whatever the field says.
  h.directory_count =
      std::min<uint32_t>(ReadU32(f, h.optional + count_field), (optional_size - directories) / 8);
  h.section_alignment = ReadU32(f, h.optional + kSectionAlignmentField);
  h.file_alignment = ReadU32(f, h.optional + kFileAlignmentField);
  h.size_of_headers = ReadU32(f, h.optional + kHeadersSizeField);
  // The section table begins where the stated optional header size ends, not at a fixed place for
  // each header kind.
  uint64_t table = h.optional + optional_size;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = table + uint64_t(i) * 40;
    if (!In(f, at, 40)) return fail("the section table is cut short");
    PeSection s;
    std::copy(f.begin() + long(at), f.begin() + long(at) + 8, s.name);
    s.virtual_size = ReadU32(f, at + 8);
    s.virtual_address = ReadU32(f, at + 12);
    s.raw_size = ReadU32(f, at + 16);
    s.raw_offset = ReadU32(f, at + 20);
    s.header_at = at;
    h.sections.push_back(s);
  }
  return h;
}

// An image without a resource directory gives an empty list, not an error. One damaged entry fails
// the whole read; no partial list is returned.
std::optional<std::vector<Resource>> ReadResources(std::span<const uint8_t> f, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<std::vector<Resource>> {
    if (error) *error = why;
    return std::nullopt;
  };
  auto headers = ReadPeHeaders(f, error);
  if (!headers) return std::nullopt;
  std::vector<Resource> out;
  auto [rva, size] = headers->Directory(f, kResourceDirectory);
  if (!rva || !size) return out;
  auto base = headers->RvaToOffset(f, rva, 16);
  if (!base) return fail("the resource directory lies outside the file");
  // The tree's offsets count from its start and stay inside its section's stored bytes.
  uint64_t end = *base + 16;
  for (const PeSection& s : headers->sections)
    if (*base >= s.raw_offset && *base < uint64_t(s.raw_offset) + s.raw_size)
      end = std::min<uint64_t>(uint64_t(s.raw_offset) + s.raw_size, f.size());
  std::span<const uint8_t> tree = f.subspan(size_t(*base), size_t(end - *base));

  struct Entry {
    ResourceId id;
    uint32_t target;  // high bit: a subdirectory
  };
  // Reads one directory table at `dir`: a 16-byte header with the counts of named and numbered
  // entries at 12 and 14, then 8 bytes for each entry. The high bit of an entry's name, not its
  // place in the table, tells whether it is named.
  auto entries = [&](uint32_t dir, std::vector<Entry>* list) -> bool {
    if (!In(tree, dir, 16)) return false;
    uint32_t n = uint32_t(ReadU16(tree, dir + 12)) + ReadU16(tree, dir + 14);
    if (!In(tree, uint64_t(dir) + 16, uint64_t(n) * 8)) return false;
    list->clear();
    for (uint32_t i = 0; i < n; ++i) {
      uint64_t e = uint64_t(dir) + 16 + uint64_t(i) * 8;
      uint32_t name = ReadU32(tree, e);
      Entry entry{{}, ReadU32(tree, e + 4)};
      if (name & 0x80000000u) {
        uint32_t at = name & 0x7FFFFFFFu;
        if (!In(tree, at, 2)) return false;
        uint16_t length = ReadU16(tree, at);
        // A name of length 0 is refused because an empty text marks a numbered id everywhere else
        // here.
        if (!length || !In(tree, uint64_t(at) + 2, uint64_t(length) * 2)) return false;
        for (uint16_t k = 0; k < length; ++k)
          entry.id.text.push_back(char16_t(ReadU16(tree, at + 2 + 2 * size_t(k))));
      } else {
        entry.id.number = uint16_t(name);
      }
      list->push_back(std::move(entry));
    }
    return true;
  };
  uint64_t bytes = 0;
  // One list for each level: refilling `names` or `languages` leaves the outer list that is being
  // walked untouched.
  std::vector<Entry> types, names, languages;
  if (!entries(0, &types)) return fail("the resource directory is damaged");
  for (const Entry& type : types) {
    // Types and names must lead to subdirectories and languages must not, so the walk is exactly
    // three levels deep and a table that points back to itself cannot keep it going.
    if (!(type.target & 0x80000000u) || !entries(type.target & 0x7FFFFFFFu, &names))
      return fail("the resource directory is damaged");
    for (const Entry& name : names) {
      if (!(name.target & 0x80000000u) || !entries(name.target & 0x7FFFFFFFu, &languages))
        return fail("the resource directory is damaged");
      for (const Entry& language : languages) {
        if ((language.target & 0x80000000u) || !In(tree, language.target, 16))
          return fail("the resource directory is damaged");
        uint32_t data_rva = ReadU32(tree, language.target);
        uint32_t data_size = ReadU32(tree, language.target + 4);
        // The descriptor itself lies in the tree, but its data is named by RVA and may be stored
        // in any section.
        auto data = headers->RvaToOffset(f, data_rva, data_size);
        if (!data) return fail("a resource's data lies outside the file");
        bytes += data_size;
        // Tested before the copy, so data that breaks a limit is never held in memory.
        if (out.size() == kMostResources || bytes > kMostResourceBytes)
          return fail("the resource directory names more resources than a file holds");
        Resource r;
        r.type = type.id;
        r.name = name.id;
        r.language = language.id.number;
        r.data.assign(f.begin() + long(*data), f.begin() + long(*data + data_size));
        out.push_back(std::move(r));
      }
    }
  }
  return out;
}

// Returns the first match in list order, whatever its language; a null `name` matches any name,
// and a type given by text never matches. The pointer leads into `resources` and lasts only as
// long as that vector is unchanged.
const Resource* FindResource(const std::vector<Resource>& resources, uint16_t type,
                             const ResourceId* name) {
  for (const Resource& r : resources)
    if (r.type.text.empty() && r.type.number == type && (!name || r.name == *name)) return &r;
  return nullptr;
}

namespace {

// Named entries first, ordered by their text, then numbered ones in ascending order:
// the order the system's lookup relies on.
struct IdOrder {
  bool operator()(const ResourceId& a, const ResourceId& b) const {
    if (a.text.empty() != b.text.empty()) return !a.text.empty();
    return a.text.empty() ? a.number < b.number : a.text < b.text;
  }
};

// The bytes of a resource section at `section_rva` holding `resources`; a later
// resource with the type, name and language of an earlier one replaces it.
Bytes ResourceSection(const std::vector<Resource>& resources, uint32_t section_rva) {
  using Languages = std::map<uint16_t, const std::vector<uint8_t>*>;
  using Names = std::map<ResourceId, Languages, IdOrder>;
  // Holds pointers to the callers' data; the bytes are copied once, when they are written behind
  // the tables.
  std::map<ResourceId, Names, IdOrder> tree;
  for (const Resource& r : resources) tree[r.type][r.name][r.language] = &r.data;

  // Sizes first: directory tables, data descriptors, name texts, then the data.
  auto table = [](size_t n) { return 16 + 8 * n; };
  // One numbered type with one name and one language takes three tables of 24 bytes, so
  // descriptors start at 72 and, with no texts, data starts at 88. A type named by three
  // characters adds 2 + 6 bytes of text and moves the data to 96.
  size_t tables = table(tree.size()), descriptors = 0, texts = 0;
  auto text_size = [](const ResourceId& id) {
    return id.text.empty() ? 0 : 2 + 2 * id.text.size();
  };
  for (const auto& [type, names] : tree) {
    tables += table(names.size());
    texts += text_size(type);
    for (const auto& [name, languages] : names) {
      tables += table(languages.size());
      texts += text_size(name);
      descriptors += 16 * languages.size();
    }
  }
  const size_t descriptors_at = tables;
  const size_t texts_at = descriptors_at + descriptors;
  size_t data_at = AlignUp(texts_at + texts, 8);

  ByteWriter w;
  // Everything before the data is laid down as zeros and patched in place, so header fields that
  // are not set below stay 0.
  w.Zeros(data_at);
  size_t next_table = 0, next_descriptor = descriptors_at, next_text = texts_at;
  // Takes the next free table. Space is used up in the order of the walk and must match the sizes
  // summed above, or tables would run into the descriptors.
  auto put_table = [&](size_t count, size_t* at) {
    *at = next_table;
    w.PatchU16(*at + 14, uint16_t(count));  // every entry counted as numbered, fixed below
    next_table += table(count);
  };
  auto put_name = [&](size_t entry, const ResourceId& id) {
    if (id.text.empty()) {
      w.PatchU32(entry, id.number);
      return;
    }
    // Texts are named by their offset from the section's start, with the high bit set, and begin
    // with their length in 16-bit units, as ReadResources expects.
    w.PatchU32(entry, 0x80000000u | uint32_t(next_text));
    w.PatchU16(next_text, uint16_t(id.text.size()));
    for (size_t k = 0; k < id.text.size(); ++k) w.PatchU16(next_text + 2 + 2 * k, id.text[k]);
    next_text += text_size(id);
  };
  auto counts = [&](size_t at, auto& map) {
    uint16_t named = 0;
    for (const auto& [id, _] : map) named += !id.text.empty();
    w.PatchU16(at + 12, named);
    w.PatchU16(at + 14, uint16_t(map.size() - named));
  };
  size_t root;
  put_table(tree.size(), &root);
  counts(root, tree);
  size_t type_index = 0;
  for (const auto& [type, names] : tree) {
    size_t type_entry = root + 16 + 8 * type_index++;
    size_t type_table;
    put_table(names.size(), &type_table);
    counts(type_table, names);
    put_name(type_entry, type);
    w.PatchU32(type_entry + 4, 0x80000000u | uint32_t(type_table));
    size_t name_index = 0;
    for (const auto& [name, languages] : names) {
      size_t name_entry = type_table + 16 + 8 * name_index++;
      size_t name_table;
      put_table(languages.size(), &name_table);
      put_name(name_entry, name);
      w.PatchU32(name_entry + 4, 0x80000000u | uint32_t(name_table));
      size_t language_index = 0;
      for (const auto& [language, data] : languages) {
        size_t language_entry = name_table + 16 + 8 * language_index++;
        w.PatchU32(language_entry, language);
        w.PatchU32(language_entry + 4, uint32_t(next_descriptor));
        // Must come before the data is appended: the writer's size is then where the data will
        // start. The value is an RVA, so the finished section is valid only at `section_rva`.
        w.PatchU32(next_descriptor, section_rva + uint32_t(w.Size()));
        w.PatchU32(next_descriptor + 4, uint32_t(data->size()));
        next_descriptor += 16;
        w.Raw(*data);
        w.Align(8);
      }
    }
  }
  return w.Take();
}

}  // namespace

std::optional<std::vector<uint8_t>> ReplaceResources(std::span<const uint8_t> image,
                                                     const std::vector<Resource>& resources,
                                                     std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<uint8_t>> {
    if (error) *error = why;
    return std::nullopt;
  };
  auto h = ReadPeHeaders(image, error);
  if (!h) return std::nullopt;
  auto [rva, size] = h->Directory(image, kResourceDirectory);
  const PeSection* section = nullptr;
  for (const PeSection& s : h->sections)
    if (rva && s.virtual_address == rva) section = &s;
  if (!section) return fail("the image has no resource section of its own");
  for (const PeSection& s : h->sections)
    if (&s != section &&
        (s.virtual_address > section->virtual_address || s.raw_offset > section->raw_offset))
      return fail("the resource section is not the image's last section");
  if (uint64_t(section->raw_offset) + section->raw_size != image.size())
    return fail("the image holds bytes behind its last section");
  // The section is rewritten from its start and the headers are patched in the bytes kept
  // in front of it: its stored bytes must begin behind every header field written below.
  const uint64_t headers_end = std::max({section->header_at + 40, h->optional + kImageSizeField + 4,
                                         h->optional + kInitializedDataField + 4,
                                         h->directories + 8 * uint64_t(kResourceDirectory) + 8});
  if (section->raw_offset < headers_end)
    return fail("the resource section's stored bytes overlap the image's headers");
  // The format's rule: a power of two from 512 to 64 KiB, the sections' at least as large.
  uint32_t fa = h->file_alignment, sa = h->section_alignment;
  if (fa < 512 || fa > 65536 || (fa & (fa - 1)) || sa < fa || (sa & (sa - 1)))
    return fail("the image's file or section alignment breaks the format's rules");

  Bytes data = ResourceSection(resources, section->virtual_address);
  uint64_t raw_size = AlignUp(data.size(), h->file_alignment);
  uint64_t image_size =
      AlignUp(uint64_t(section->virtual_address) + data.size(), h->section_alignment);
  if (image_size > 0xFFFFFFFFull) return fail("the resources would make the image too large");
  Bytes out(image.begin(), image.begin() + section->raw_offset);
  out.insert(out.end(), data.begin(), data.end());
  out.resize(section->raw_offset + raw_size, 0);
  auto put = [&](uint64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  put(section->header_at + 8, uint32_t(data.size()));
  put(section->header_at + 16, uint32_t(raw_size));
  put(h->optional + kImageSizeField, uint32_t(image_size));
  uint32_t initialized = ReadU32(image, h->optional + kInitializedDataField);
  put(h->optional + kInitializedDataField, uint32_t(initialized - section->raw_size + raw_size));
  put(h->directories + 8 * kResourceDirectory + 4, uint32_t(data.size()));
  return out;
}

// Sums `head` and `tail` as one file without joining them in memory; `checksum_field` counts from
// the start of `head`.
uint32_t PeFileChecksum(std::span<const uint8_t> head, std::span<const uint8_t> tail,
                        uint64_t checksum_field) {
  PeChecksum sum(checksum_field);
  sum.Add(head);
  sum.Add(tail);
  return sum.Value();
}

// May be called with pieces of any length: an odd last byte waits in pending_ and pairs with the
// first byte of the next piece, so the split does not change the sum.
void PeChecksum::Add(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    // The four bytes of the checksum field count as zero, so the result does not depend on what is
    // stored there.
    uint8_t v = position_ - field_ < 4 ? 0 : b;
    ++position_;
    if (pending_ < 0) {
      pending_ = v;
      continue;
    }
    sum_ += uint32_t(pending_) | uint32_t(v) << 8;
    // Adds the carry back in, which keeps the sum within 16 bits: 0xFFFF + 2 = 0x10001 becomes 2.
    sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
    pending_ = -1;
  }
}

// Works on a copy, so more bytes can be added afterwards. A byte still waiting counts as a low
// byte with a zero above it, and the number of bytes summed is added last, after the folding.
uint32_t PeChecksum::Value() const {
  uint64_t sum = sum_;
  if (pending_ >= 0) {
    sum += uint32_t(pending_);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return uint32_t(sum + position_);
}

}  // namespace sw
