#pragma once
// The product's identity in its setup program: a version resource (the shell's
// properties, download bars) and the product's icon, written into the builder's copy of
// the kit's setup program.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "builder/pe_image.h"

namespace sw {

struct Identity {
  std::string product;                // ProductName (the project's name)
  std::array<uint16_t, 4> version{};  // FileVersion and ProductVersion
  std::string version_text;           // as the publisher wrote it: "1.2.3"
  std::string publisher;              // CompanyName; empty: none
  std::string description;            // FileDescription; empty: the product's name
  std::string file_name;              // OriginalFilename: the setup's own name
  bool has_version_resource = false;  // version, publisher or description were given
  std::vector<uint8_t> icon;          // an .ico file's bytes; empty: the kit's icon
};

// "1.2.3" or "1.2.3.4", each part 0 to 65535; nullopt otherwise.
std::optional<std::array<uint16_t, 4>> ParseVersion(const std::string& text);

// Empty when `ico` is an icon file the system can show: a header naming 1 to 255
// images, each stored inside the file as a bitmap or PNG image; otherwise why not.
std::string CheckIconFile(std::span<const uint8_t> ico);

// The VS_VERSIONINFO resource for `identity` (language neutral, Unicode strings).
std::vector<uint8_t> VersionResource(const Identity& identity);

// The icon group of the window class (800) and its images, replaced by the images of
// `ico` (checked with CheckIconFile); the other resources stay.
void ReplaceIconGroup(std::vector<Resource>* resources, std::span<const uint8_t> ico);

// The kit's setup program with the identity's resources written into it. Throws
// std::runtime_error when the kit's image cannot take them.
std::vector<uint8_t> ApplyIdentity(std::span<const uint8_t> stub, const Identity& identity);

// The resource id of the setup program's icon group, which its window class loads.
constexpr uint16_t kSetupIconGroup = 800;

}  // namespace sw
