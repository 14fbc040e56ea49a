#pragma once
// Reads the version resource of a Windows program or library from its bytes.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sw {

struct FileVersion {
  uint32_t file_ms = 0, file_ls = 0;        // dwFileVersionMS / LS
  uint32_t product_ms = 0, product_ls = 0;  // dwProductVersionMS / LS
  bool has_language = false;
  uint16_t language = 0;                       // first language of \VarFileInfo\Translation
  std::map<std::string, std::string> strings;  // the first string table, in UTF-8
};

std::string Utf16ToUtf8(std::u16string_view text);

// nullopt with `error` set when the file is no PE image, is damaged, or carries no
// version resource. Every read is checked against the file's bounds.
std::optional<FileVersion> ReadFileVersion(std::span<const uint8_t> file, std::string* error);

}  // namespace sw
