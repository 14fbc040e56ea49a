// The setup program's identity (version resource, icon) and signing: the project keys,
// the resource section rebuilt in a program image, and the signature reader on damage.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "builder/identity.h"
#include "builder/pe_image.h"
#include "builder/pe_version.h"
#include "builder/signature.h"
#include "builder_fixture.h"

namespace {

using swtest::ImageWithEmptyResources;
using swtest::Scratch;

// Project keys: each error names the line and column; the password is never in the file.
TEST(BuilderIdentity, ProjectKeys) {
  auto setup = [](const std::string& keys) {
    return "[setup]\nname = \"T\"\n" + keys + "[[language]]\nname = \"E\"\n";
  };
  auto signing = [&](const std::string& keys) { return setup("") + "[signing]\n" + keys; };
  struct Case {
    const char* what;
    std::string toml;
    const char* expect;  // "": no error
    bool build = false;
  } cases[] = {
      {"three-part version", setup("version = \"1.2.3\"\n"), ""},
      {"four-part version", setup("version = \"1.2.3.65535\"\n"), ""},
      {"two-part version", setup("version = \"1.2\"\n"),
       "project.toml:3:11: 'version' must be three or four numbers"},
      {"version part too large", setup("version = \"1.2.65536\"\n"),
       "project.toml:3:11: 'version'"},
      {"version with a letter", setup("version = \"1.2.3b\"\n"), "project.toml:3:11: 'version'"},
      {"publisher over two lines", setup("publisher = \"A\\nB\"\n"),
       "project.toml:3:13: 'publisher' must be one line"},
      {"long description", setup("description = \"" + std::string(201, 'd') + "\"\n"),
       "project.toml:3:15: 'description' may be at most 200 characters"},
      {"missing icon", setup("icon = \"none.ico\"\n"),
       "project.toml:3:8: the file 'none.ico' does not exist"},
      {"not an icon", setup("icon = \"a.txt\"\n"),
       "project.toml:3:8: a.txt: not an icon (.ico) file", true},
      {"a password in the file", signing("pkcs12 = \"a.txt\"\npassword = \"x\"\n"),
       "project.toml:7:12: the password is never written into the project file"},
      {"pkcs12 and certificate", signing("pkcs12 = \"a.txt\"\ncertificate = \"a.txt\"\n"),
       "project.toml:5:1: [signing] needs either 'pkcs12'"},
      {"certificate without key", signing("certificate = \"a.txt\"\n"),
       "[signing] needs the key 'key'"},
      {"bad variable name", signing("pkcs12 = \"a.txt\"\npassword_env = \"MY VAR\"\n"),
       "project.toml:7:16: 'password_env' names an environment variable"},
      {"time stamp server not http",
       signing("pkcs12 = \"a.txt\"\ntimestamp_server = \"ftp://x\"\n"),
       "project.toml:7:20: 'timestamp_server' must be an http:// or https:// address"},
      {"certificate and key", signing("certificate = \"a.txt\"\nkey = \"b.txt\"\n"), ""},
      {"the password's variable unset",
       signing("pkcs12 = \"a.txt\"\npassword_env = \"SETWRIGHT_TEST_UNSET_VARIABLE\"\n"),
       "project.toml:7:16: the environment variable SETWRIGHT_TEST_UNSET_VARIABLE that "
       "'password_env' names is not set",
       true},
  };
  for (const Case& c : cases) {
    Scratch s;
    s.Write("a.txt", "a");
    s.Write("b.txt", "b");
    std::string err = c.build ? s.Build(c.toml) : s.Load(c.toml);
    if (!*c.expect) {
      EXPECT_EQ(err, "") << c.what;
    } else {
      EXPECT_NE(err.find(c.expect), std::string::npos) << c.what << "\n  got: " << err;
    }
    if (c.build) {
      EXPECT_FALSE(std::filesystem::exists(s.Path("project.exe"))) << c.what;
    }
  }
}

TEST(BuilderIdentity, IconFiles) {
  // A header, one directory entry, then a 40-byte bitmap header: the smallest icon.
  std::vector<uint8_t> ico = {0, 0,  1, 0,  1, 0, 16, 16, 0, 0, 1,
                              0, 32, 0, 48, 0, 0, 0,  22, 0, 0, 0};
  ico.resize(22 + 48, 0);
  ico[22] = 40;
  EXPECT_EQ(sw::CheckIconFile(ico), "");
  auto with = [&](size_t at, uint8_t v) {
    auto b = ico;
    b[at] = v;
    return b;
  };
  EXPECT_NE(sw::CheckIconFile(with(2, 2)).find("not an icon"), std::string::npos);  // a cursor
  EXPECT_NE(sw::CheckIconFile(with(4, 0)).find("1 to 255 images"), std::string::npos);
  EXPECT_NE(sw::CheckIconFile(with(14, 49)).find("outside the file"), std::string::npos);
  EXPECT_NE(sw::CheckIconFile(with(18, 23)).find("outside the file"), std::string::npos);
  EXPECT_NE(sw::CheckIconFile(with(22, 41)).find("neither a bitmap nor PNG"), std::string::npos);
  EXPECT_NE(sw::CheckIconFile(std::span(ico).first(30)).find("outside the file"),
            std::string::npos);
}

// The version resource and the icon written into an image, read back by the builder's
// reader; the headers follow the section's new size; a second rewrite keeps the rest.
TEST(BuilderIdentity, ResourcesWrittenIntoAnImage) {
  sw::Identity id;
  id.product = "Tool";
  id.version = {1, 2, 3, 4};
  id.version_text = "1.2.3.4";
  id.publisher = "Ex\xC3\xA4mple";  // not ASCII
  id.file_name = "tool-setup.exe";
  id.has_version_resource = true;
  id.icon = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 48, 0, 0, 0, 22, 0, 0, 0};
  id.icon.resize(22 + 48, 7);
  id.icon[22] = 40, id.icon[23] = id.icon[24] = id.icon[25] = 0;
  std::vector<uint8_t> image = sw::ApplyIdentity(ImageWithEmptyResources(), id);

  std::string err;
  auto v = sw::ReadFileVersion(image, &err);
  ASSERT_TRUE(v) << err;
  EXPECT_EQ(v->file_ms, 0x00010002u);
  EXPECT_EQ(v->file_ls, 0x00030004u);
  EXPECT_EQ(v->strings["CompanyName"], "Ex\xC3\xA4mple");
  EXPECT_EQ(v->strings["FileDescription"], "Tool");
  EXPECT_EQ(v->strings["OriginalFilename"], "tool-setup.exe");
  EXPECT_EQ(v->strings["ProductVersion"], "1.2.3.4");
  EXPECT_TRUE(v->has_language);
  EXPECT_EQ(v->language, 0);

  auto resources = sw::ReadResources(image, &err);
  ASSERT_TRUE(resources) << err;
  const sw::ResourceId group{sw::kSetupIconGroup, {}};
  const sw::Resource* g = sw::FindResource(*resources, sw::kResourceGroupIcon, &group);
  ASSERT_TRUE(g);
  ASSERT_EQ(g->data.size(), 6u + 14u);
  uint16_t icon_id = uint16_t(g->data[18] | g->data[19] << 8);
  const sw::ResourceId icon_name{icon_id, {}};
  const sw::Resource* icon = sw::FindResource(*resources, sw::kResourceIcon, &icon_name);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->data, std::vector<uint8_t>(id.icon.begin() + 22, id.icon.end()));

  auto h = sw::ReadPeHeaders(image, &err);
  ASSERT_TRUE(h);
  const sw::PeSection& s = h->sections[0];
  EXPECT_EQ(s.raw_offset + s.raw_size, image.size());
  EXPECT_EQ(s.raw_size % 0x200, 0u);
  EXPECT_EQ(h->Directory(image, sw::kResourceDirectory).second, s.virtual_size);

  // Again, with a named resource beside: the icon group is replaced, the rest stays.
  resources->push_back({{0, u"CUSTOM"}, {0, u"NAME"}, 0x409, {1, 2, 3}});
  auto again = sw::ReplaceResources(image, *resources, &err);
  ASSERT_TRUE(again) << err;
  auto twice = sw::ApplyIdentity(*again, id);
  auto back = sw::ReadResources(twice, &err);
  ASSERT_TRUE(back) << err;
  EXPECT_EQ(back->size(), resources->size());
  EXPECT_EQ(back->front().type.text, u"CUSTOM");  // named entries come first

  // Not the last section, or bytes behind it: refused.
  std::vector<uint8_t> appended = image;
  appended.push_back(0);
  EXPECT_FALSE(sw::ReplaceResources(appended, *resources, &err));
  EXPECT_NE(err.find("bytes behind its last section"), std::string::npos);
  // A section whose stored bytes begin inside the headers (at offset 0): rewriting it
  // would write the resources over the headers.
  std::vector<uint8_t> overlapping = image;
  const sw::PeSection& first = h->sections[0];
  const uint32_t end = first.raw_offset + first.raw_size;
  for (int i = 0; i < 4; ++i) {
    overlapping[first.header_at + 20 + i] = 0;                        // raw offset 0
    overlapping[first.header_at + 16 + i] = uint8_t(end >> (8 * i));  // raw size: the file
  }
  EXPECT_FALSE(sw::ReplaceResources(overlapping, *resources, &err));
  EXPECT_NE(err.find("overlap the image's headers"), std::string::npos) << err;
}

TEST(BuilderIdentity, Versions) {
  struct {
    const char* text;
    bool ok;
  } cases[] = {{"1.2.3", true},   {"0.0.0.0", true},    {"65535.65535.65535.65535", true},
               {"1.2", false},    {"1.2.3.4.5", false}, {"1..3", false},
               {"1.2.3.", false}, {"01.2.3", true},     {"1.2.-3", false},
               {"", false},       {"123456.1.1", false}};
  for (const auto& c : cases) EXPECT_EQ(sw::ParseVersion(c.text).has_value(), c.ok) << c.text;
}

// The real libraries of the platform, every cut and damage of one: resources read or
// refused, never read past the file; the signature reader the same on a file that
// claims a certificate table anywhere.
TEST(BuilderIdentity, DamagedImagesAreRefused) {
  const char* dll = "/usr/lib/i386-linux-gnu/wine/i386-windows/version.dll";
  if (!std::filesystem::exists(dll)) GTEST_SKIP() << "no Wine libraries here";
  auto bytes = swtest::ReadBytes(dll);
  std::string err;
  auto resources = sw::ReadResources(bytes, &err);
  ASSERT_TRUE(resources) << err;
  EXPECT_TRUE(sw::FindResource(*resources, sw::kResourceVersion));
  // Its resources are not its last section: no rewrite.
  EXPECT_FALSE(sw::ReplaceResources(bytes, *resources, &err));
  EXPECT_NE(err.find("not the image's last section"), std::string::npos) << err;
  for (size_t n = 0; n < bytes.size(); n += 997) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
    sw::ReadResources(cut, &err);
  }
  auto pe = sw::ReadPeHeaders(bytes, &err);
  ASSERT_TRUE(pe);
  const size_t security = size_t(pe->pe) + 24 + 128;
  for (uint32_t at : {0u, 16u, uint32_t(bytes.size() - 64), uint32_t(bytes.size()), 0xFFFFFFF0u}) {
    std::vector<uint8_t> claim = bytes;
    for (int i = 0; i < 4; ++i) claim[security + i] = uint8_t(at >> (8 * i));
    for (int i = 0; i < 4; ++i) claim[security + 4 + i] = uint8_t(64u >> (8 * i));
    sw::SignatureInfo s = sw::ReadSignature(claim);
    EXPECT_TRUE(s.present);
    EXPECT_FALSE(s.error.empty()) << at;
    EXPECT_FALSE(sw::VerifySignature(claim).ok);
  }
  EXPECT_FALSE(sw::ReadSignature(bytes).present);
  EXPECT_EQ(sw::VerifySignature(bytes).detail, "the file is not signed");
}

}  // namespace
