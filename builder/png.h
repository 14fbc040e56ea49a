#pragma once
// Pictures for the preview: the walker's 24-bit BMP screenshots read and written out as
// PNG files, which every browser and review tool shows.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sw {

struct RgbImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel (red, green, blue)
};

// Reads an uncompressed 24-bit BMP (bottom-up or top-down). False with `error` saying
// what is wrong; nothing is read past the file's bytes, whatever its header says.
bool ReadBmp(const std::vector<uint8_t>& file, RgbImage* image, std::string* error);

// The image as a PNG file (8-bit RGB, no interlace), compressed with zlib.
std::vector<uint8_t> EncodePng(const RgbImage& image);

// Converts the BMP at `from` into the PNG at `to`; false with `error` on failure. The
// width and height come back in `image` (its pixels too).
bool BmpFileToPng(const std::filesystem::path& from, const std::filesystem::path& to,
                  RgbImage* image, std::string* error);

}  // namespace sw
