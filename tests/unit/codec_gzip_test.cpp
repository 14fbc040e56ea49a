// Streams nobody here wrote: the gzip-compressed documentation and manual pages of the
// machine. Each deflate stream is rewritten into a packed stream with its tokens
// unchanged, and our decoder must give exactly what zlib gives.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/encoder/transcode.h"
#include "codec_stream.h"
#include "core/codec/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// zlib's raw inflate of the stream at `data`: the bytes and how much input it took.
bool ZlibInflate(const uint8_t* data, size_t size, Bytes* out, size_t* used) {
  z_stream s{};
  if (inflateInit2(&s, -15) != Z_OK) return false;
  s.next_in = const_cast<uint8_t*>(data);
  s.avail_in = uInt(size);
  int r;
  do {
    size_t have = out->size();
    out->resize(have + 65536);
    s.next_out = out->data() + have;
    s.avail_out = 65536;
    r = inflate(&s, Z_NO_FLUSH);
    out->resize(have + 65536 - s.avail_out);
  } while (r == Z_OK);
  *used = s.total_in;
  inflateEnd(&s);
  return r == Z_STREAM_END;
}

std::vector<std::string> GzipFiles() {
  std::vector<std::string> files;
  for (const char* root : {"/usr/share/doc", "/usr/share/man"}) {
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) continue;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file(ec) && it->path().extension() == ".gz")
        files.push_back(it->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  // Spread a bounded sample over the whole list.
  const size_t most = 800;
  if (files.size() > most) {
    std::vector<std::string> sample;
    for (size_t i = 0; i < most; ++i) sample.push_back(files[i * files.size() / most]);
    files.swap(sample);
  }
  return files;
}

TEST(InflateRealStreams, MachineGzipFilesDecodeLikeZlib) {
  size_t checked = 0, bytes = 0;
  for (const std::string& path : GzipFiles()) {
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = GzipDataStart(file.data(), file.size());
    if (!start) continue;
    Bytes expect;
    size_t deflateUsed = 0;
    if (!ZlibInflate(file.data() + start, file.size() - start, &expect, &deflateUsed)) continue;

    Bytes packed;
    size_t used = 0;
    ASSERT_TRUE(TranscodeDeflate({file.data() + start, file.size() - start}, packed, &used))
        << path;
    EXPECT_EQ(used, deflateUsed) << path;
    Bytes out(expect.size());
    size_t packedUsed = 0;
    ASSERT_TRUE(UnpackBuffer(packed.data(), packed.size(), out.data(), out.size(), &packedUsed))
        << path;
    EXPECT_EQ(packedUsed, packed.size()) << path;
    ASSERT_TRUE(out == expect) << path;
    ++checked;
    bytes += expect.size();
  }
  EXPECT_GE(checked, 200u) << "too few gzip files found on this machine";
  std::printf("checked %zu gzip streams, %zu bytes\n", checked, bytes);
  RecordProperty("streams", int(checked));
  RecordProperty("bytes", int(bytes));
}

}  // namespace
