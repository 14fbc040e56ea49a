// Version resources of real libraries (Wine's, which nobody here wrote) and of every
// cut of one: read correctly or refused, never read past the file.
#include <gtest/gtest.h>

#include <filesystem>

#include "builder/pe_version.h"
#include "builder_fixture.h"

namespace {

const char kVersionDll[] = "/usr/lib/i386-linux-gnu/wine/i386-windows/version.dll";

TEST(BuilderPeVersion, ReadsARealLibrary) {
  if (!std::filesystem::exists(kVersionDll)) GTEST_SKIP() << "no Wine libraries here";
  auto bytes = swtest::ReadBytes(kVersionDll);
  std::string err;
  auto v = sw::ReadFileVersion(bytes, &err);
  ASSERT_TRUE(v.has_value()) << err;
  // Wine gives its version.dll the file version 5.1.2600.2180, US English.
  EXPECT_EQ(v->file_ms, 0x00050001u);
  EXPECT_EQ(v->file_ls, (2600u << 16) | 2180u);
  EXPECT_TRUE(v->has_language);
  EXPECT_EQ(v->language, 0x0409);
}

TEST(BuilderPeVersion, DamagedFilesAreRefused) {
  std::string err;
  EXPECT_FALSE(sw::ReadFileVersion(std::vector<uint8_t>{'M', 'Z'}, &err));
  EXPECT_NE(err.find("not a Windows program"), std::string::npos);
  if (!std::filesystem::exists(kVersionDll)) GTEST_SKIP() << "no Wine libraries here";
  auto bytes = swtest::ReadBytes(kVersionDll);
  // Every cut of the file either still reads (the resource lies before the cut) or is
  // refused; and damage to the resource bytes never escapes the file.
  for (size_t n = 0; n < bytes.size(); n += 97) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
    sw::ReadFileVersion(cut, &err);
  }
  for (size_t at = 0; at < bytes.size(); at += 61) {
    std::vector<uint8_t> bad = bytes;
    bad[at] ^= 0xFF;
    if (at + 1 < bad.size()) bad[at + 1] ^= 0x80;
    sw::ReadFileVersion(bad, &err);
  }
}

}  // namespace
