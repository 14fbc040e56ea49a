/*
 * Converts 24-bit BMP files into PNG files by way of an RgbImage in memory. BmpFileToPng reads the
 * whole input, ReadBmp checks the header and unpacks the pixels top row first, and EncodePng
 * filters, compresses and frames them as PNG chunks. Failures come back as false with a sentence
 * in `error`, to which BmpFileToPng adds the path.
 */
#include "builder/png.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace sw {
namespace {

// Reads up to 4 bytes, lowest first, by starting at the highest: 36 04 00 00 in hex gives 0x436.
// The caller must have checked that they lie inside `b`.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
  return v;
}

void PutBe32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

void Chunk(std::vector<uint8_t>* out, const char type[5], const std::vector<uint8_t>& data) {
  PutBe32(out, uint32_t(data.size()));
  // The checksum covers the type and the data but not the length, so it starts behind the length
  // just written.
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  uLong crc = crc32(0L, out->data() + start, uInt(out->size() - start));
  PutBe32(out, uint32_t(crc));
}

}  // namespace

bool ReadBmp(const std::vector<uint8_t>& b, RgbImage* image, std::string* error) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
    *error = "not a BMP file";
    return false;
  }
  uint32_t offset = Le(b, 10, 4), header = Le(b, 14, 4);
  int32_t width = int32_t(Le(b, 18, 4)), height = int32_t(Le(b, 22, 4));
  uint32_t bits = Le(b, 28, 2), compression = Le(b, 30, 4);
  if (header < 40 || bits != 24 || compression != 0) {
    *error = "not an uncompressed 24-bit BMP";
    return false;
  }
  bool topDown = height < 0;
  // The height is widened before it is negated, since the lowest 32-bit value has no positive
  // counterpart. A negative width becomes 0 and is refused below.
  uint64_t w = uint64_t(width < 0 ? 0 : width), h = uint64_t(topDown ? -int64_t(height) : height);
  if (!w || !h || w > 16384 || h > 16384) {
    *error = "a BMP of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return false;
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16. Dividing
  // the bytes left by the stride tests the size without a product of header values.
  uint64_t stride = (w * 3 + 3) & ~uint64_t(3);
  if (offset > b.size() || (b.size() - offset) / stride < h) {
    *error = "the BMP file is shorter than its pixels";
    return false;
  }
  image->width = uint32_t(w);
  image->height = uint32_t(h);
  image->rgb.resize(size_t(w * h * 3));
  for (uint64_t y = 0; y < h; ++y) {
    // Rows stored bottom-up are read from the last to the first, and the inner loop swaps blue,
    // green, red into red, green, blue.
    const uint8_t* row = b.data() + offset + (topDown ? y : h - 1 - y) * stride;
    uint8_t* to = image->rgb.data() + y * w * 3;
    for (uint64_t x = 0; x < w; ++x) {
      to[3 * x] = row[3 * x + 2];
      to[3 * x + 1] = row[3 * x + 1];
      to[3 * x + 2] = row[3 * x];
    }
  }
  return true;
}

std::vector<uint8_t> EncodePng(const RgbImage& image) {
  static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> out(signature, signature + sizeof signature);
  std::vector<uint8_t> head;
  PutBe32(&head, image.width);
  PutBe32(&head, image.height);
  head.insert(head.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
  Chunk(&out, "IHDR", head);
  // Each row behind its filter byte: "Sub", which suits screenshots' flat areas.
  size_t row = size_t(image.width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((row + 1) * image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* p = image.rgb.data() + y * row;
    raw.push_back(1);
    // Each byte is stored as its difference from the same colour one pixel to the left, modulo
    // 256: 10 after 20 gives 246. The first pixel has no left neighbour and is stored as it is.
    for (size_t x = 0; x < row; ++x) raw.push_back(uint8_t(p[x] - (x >= 3 ? p[x - 3] : 0)));
  }
  uLongf packed = compressBound(uLong(raw.size()));
  std::vector<uint8_t> data(packed);
  compress2(data.data(), &packed, raw.data(), uLong(raw.size()), 9);
  // The buffer was sized for the worst case; compress2 has set `packed` to the length really used.
  data.resize(packed);
  Chunk(&out, "IDAT", data);
  Chunk(&out, "IEND", {});
  return out;
}

bool BmpFileToPng(const std::filesystem::path& from, const std::filesystem::path& to,
                  RgbImage* image, std::string* error) {
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    *error = from.string() + ": cannot be read";
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (!ReadBmp(bytes, image, error)) {
    *error = from.string() + ": " + *error;
    return false;
  }
  std::vector<uint8_t> png = EncodePng(*image);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  // Flushing before the test brings out write errors, such as a full disk, that buffering would
  // hide.
  if (!out.flush()) {
    *error = to.string() + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace sw
