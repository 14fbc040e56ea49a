#pragma once
// Windows program and library images (PE32 and PE32+) read and edited natively: the
// section table, the resources, the checksum. Every read is checked against the file's
// bounds; a damaged file is refused with a sentence saying what is wrong.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sw {

struct PeSection {
  char name[9] = {};
  uint32_t virtual_address = 0, virtual_size = 0;
  uint32_t raw_offset = 0, raw_size = 0;
  uint64_t header_at = 0;  // file offset of its entry in the section table
};

struct PeHeaders {
  uint64_t pe = 0;        // file offset of "PE\0\0"
  uint64_t optional = 0;  // of the optional header
  bool pe32_plus = false;
  uint32_t directory_count = 0;
  uint64_t directories = 0;  // of the data directory
  uint32_t file_alignment = 0, section_alignment = 0;
  uint32_t size_of_headers = 0;
  std::vector<PeSection> sections;

  // The data directory's entry `index` (rva and size); zeros when it has none.
  std::pair<uint32_t, uint32_t> Directory(std::span<const uint8_t> file, uint32_t index) const;
  // The file offset of `size` bytes at `rva`, when they lie inside one section's stored
  // bytes and inside the file; nullopt otherwise.
  std::optional<uint64_t> RvaToOffset(std::span<const uint8_t> file, uint32_t rva,
                                      uint32_t size) const;
};

// Reads the headers and the section table; nullopt with `error` set when the file is no
// PE image or they are cut short.
std::optional<PeHeaders> ReadPeHeaders(std::span<const uint8_t> file, std::string* error);

enum : uint32_t {
  kResourceDirectory = 2,
  kResourceIcon = 3,
  kResourceGroupIcon = 14,
  kResourceVersion = 16,
  kResourceManifest = 24,
};

// A resource name or type: a number, or a text (UTF-16 as stored).
struct ResourceId {
  uint16_t number = 0;
  std::u16string text;  // used when not empty
  bool operator==(const ResourceId&) const = default;
  std::string Str() const;  // "16", or the text
};

struct Resource {
  ResourceId type, name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
};

// Every resource of the image, in the tree's order (types, names, languages); an empty
// list for an image without a resource directory. Nullopt with `error` when the tree is
// damaged: loops, entries outside the section, data outside the file.
std::optional<std::vector<Resource>> ReadResources(std::span<const uint8_t> file,
                                                   std::string* error);

// The first resource of `type` (and `name` when given), or null.
const Resource* FindResource(const std::vector<Resource>& resources, uint16_t type,
                             const ResourceId* name = nullptr);

// The image with its resource section rebuilt to hold `resources`: the section's stored
// and virtual sizes, the image's size, its initialised data size and the resource
// directory entry follow. The resource section must be the last section and the file
// must end with it (nothing appended, no signature); nullopt with `error` otherwise.
std::optional<std::vector<uint8_t>> ReplaceResources(std::span<const uint8_t> image,
                                                     const std::vector<Resource>& resources,
                                                     std::string* error);

// The image checksum of a file made of `head` then `tail` (the checksum field, which
// must lie in `head`, counted as 0), as the system computes it.
uint32_t PeFileChecksum(std::span<const uint8_t> head, std::span<const uint8_t> tail,
                        uint64_t checksum_field);

// The same over a file's bytes given piece by piece, in order.
class PeChecksum {
 public:
  explicit PeChecksum(uint64_t checksum_field) : field_(checksum_field) {}
  void Add(std::span<const uint8_t> bytes);
  uint32_t Value() const;

 private:
  uint64_t field_, sum_ = 0, position_ = 0;
  int pending_ = -1;  // the low byte of a word that the next byte completes
};

}  // namespace sw
