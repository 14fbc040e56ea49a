#include "core/codec/checksum.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Checksum, KnownValues) {
  EXPECT_EQ(ChecksumUpdate(0, "", 0), 0u);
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
  for (size_t at = 0; at < data.size() - 3; at += 16384) {
    size_t n = std::min<size_t>(16384, data.size() - 3 - at);
    folded = ChecksumUpdate(folded, data.data() + at, n);
  }
  EXPECT_EQ(folded, whole);
}
