#include "core/codec/checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/codec/content_check.h"

TEST(Checksum, KnownValues) {
  EXPECT_EQ(ChecksumUpdate(0, "", 0), 0u);
  // Bytes short of a word carry doubling weights: 4*0x61 + 2*0x62 + 0x63 = 0x2AB.
  EXPECT_EQ(ChecksumUpdate(0, "abc", 3), 0x2ABu);
  EXPECT_EQ(ChecksumUpdate(0, "abcd", 4), 0x64636261u);
  const unsigned char wrap[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  EXPECT_EQ(ChecksumUpdate(0, wrap, 5), 0u);
}

TEST(Checksum, PiecesOfWholeWordsFoldLikeOneCall) {
  std::vector<unsigned char> data(40000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);
  uint32_t whole = ChecksumUpdate(0, data.data(), data.size() - 3);
  uint32_t folded = 0;
  // 16384 is a multiple of four, so only the last piece (7229 bytes) ends in a partial word.
  for (size_t at = 0; at < data.size() - 3; at += 16384) {
    size_t n = std::min<size_t>(16384, data.size() - 3 - at);
    folded = ChecksumUpdate(folded, data.data() + at, n);
  }
  EXPECT_EQ(folded, whole);
}

// A file checked as it is written arrives in pieces of any length: the checksum and the
// digest come out as over the whole file at once, and a digest of other bytes fails.
TEST(ContentCheck, PiecesOfAnyLengthCheckLikeTheWholeFile) {
  std::vector<unsigned char> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37 + i / 7);
  uint8_t digest[Sha256Size], other[Sha256Size];
  for (size_t n : {0, 1, 3, 4, 5, 63, 64, 65, 4999}) {
    Sha256Of(data.data(), n, digest);
    Sha256Of(data.data(), n + 1, other);
    for (size_t step : {1, 2, 3, 5, 7, 64, 1000}) {
      ContentCheck check, wrong;
      ContentCheckStart(&check, digest);
      ContentCheckStart(&wrong, other);
      for (size_t at = 0; at < n; at += step) {
        size_t piece = std::min(step + at % 3, n - at);  // lengths that vary as they go
        ContentCheckAdd(&check, data.data() + at, piece);
        ContentCheckAdd(&wrong, data.data() + at, piece);
        at += piece - step;
      }
      EXPECT_EQ(ContentChecksum(&check), ChecksumUpdate(0, data.data(), n)) << n << " by " << step;
      EXPECT_TRUE(ContentDigestMatches(&check)) << n << " by " << step;
      EXPECT_FALSE(ContentDigestMatches(&wrong)) << n << " by " << step;
    }
  }
  ContentCheck none;  // without a digest only the checksum counts
  ContentCheckStart(&none, nullptr);
  ContentCheckAdd(&none, "abc", 3);
  EXPECT_EQ(ContentChecksum(&none), 0x2ABu);
  EXPECT_TRUE(ContentDigestMatches(&none));
}
