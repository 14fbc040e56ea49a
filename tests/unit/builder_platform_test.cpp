// For which Windows and for whom a setup installs: the [setup] keys architecture, scope
// and shortcuts, the Platform chunk they give, the manifests of a user's setup, and the
// warnings about images that would not run where the setup puts them.
#include <gtest/gtest.h>

#include <cstring>

#include "builder/archive_reader.h"
#include "builder/pe_image.h"
#include "builder/platform.h"
#include "builder_fixture.h"
#include "core/archive/stub_layout.h"

namespace {

using swtest::ImageWithEmptyResources;
using swtest::ReadBytes;
using swtest::Scratch;

std::string Project(const std::string& setup, const std::string& rest = "") {
  return "[setup]\nname = \"Tool\"\n" + setup + "\n[[language]]\nname = \"English\"\n" + rest;
}

// Keys a user's setup refuses, each at the key that asks for the machine, and what it
// keeps; the words of the three keys.
TEST(BuilderPlatform, ProjectKeys) {
  const std::string user = "scope = \"user\"";
  const struct {
    const char* what;
    std::string toml;
    const char* expect;  // substring of the error, place included; "": none
  } cases[] = {
      {"architecture word", Project("architecture = \"amd64\""),
       "project.toml:3:16: 'architecture' in [setup] must be one of x86, x64, not 'amd64'"},
      {"scope word", Project("scope = \"admin\""), "project.toml:3:9: 'scope' in [setup] must be"},
      {"shortcuts word", Project("shortcuts = \"everyone\""),
       "'shortcuts' in [setup] must be one of all-users, current-user"},
      {"a user's shortcuts for all users", Project(user + "\nshortcuts = \"all-users\""),
       "project.toml:4:13: a setup with scope = \"user\" installs for its user alone"},
      {"a user's file in the System folder",
       Project(user, "[[file]]\nsource = \"a.txt\"\nbase = \"system\"\n"),
       "project.toml:8:8: a file for the windows, system or fonts folder needs administrator "
       "rights, which a setup with scope = \"user\" does not have"},
      {"a user's HKLM value",
       Project(user, "[[registry]]\nroot = \"HKLM\"\nkey = \"Software\\\\T\"\nvalue = \"v\"\n"),
       "project.toml:7:8: a registry value outside HKCU"},
      {"a user's class of HKCR",
       Project(user, "[[registry]]\nroot = \"HKCR\"\nkey = \".tool\"\nvalue = \"v\"\n"),
       "project.toml:7:8: a registry value outside HKCU"},
      {"a user's folder value under HKLM",
       Project(user, "folder_registry = { root = \"HKLM\", key = \"Software\\\\T\" }\n"),
       "project.toml:6:28: a registry value outside HKCU"},
      {"a user's INI file of the Windows folder",
       Project(user, "[[ini]]\nfile = \"tool.ini\"\nsection = \"S\"\nkey = \"K\"\nvalue = \"v\"\n"),
       "project.toml:7:8: an INI file of the Windows or System folder needs administrator"},
      {"a user's INI file named by #System#",
       Project(user,
               "[[ini]]\nfile = \"#system#\\\\t.ini\"\nsection = \"S\"\nkey = \"K\"\nvalue = "
               "\"v\"\n"),
       "project.toml:7:8: an INI file of the Windows or System folder"},
      {"a user's folder stored in the Windows folder's INI file",
       Project(user, "folder_ini = { file = \"tool.ini\", section = \"S\", key = \"K\" }\n"),
       "project.toml:6:23: storing the folder in an INI file of the Windows folder"},
      // What a user may write: HKCU (also by default), its own INI file, an INI file it
      // only reads the folder from.
      {"a user's own values",
       Project(user,
               "folder_ini = { file = \"tool.ini\", section = \"S\", key = \"K\", store = false }\n"
               "[[file]]\nsource = \"a.txt\"\ntarget = \"tool.ini\"\n"
               "[[registry]]\nkey = \"Software\\\\T\"\nvalue = \"v\"\n"
               "[[registry]]\nroot = \"HKCU\"\nkey = \"Software\\\\T\"\nname = \"n\"\nvalue = "
               "\"v\"\n"
               "[[ini]]\nfile = \"TOOL.INI\"\nsection = \"S\"\nkey = \"K\"\nvalue = \"v\"\n"),
       ""},
      {"a machine's setup keeps its HKLM default",
       Project("",
               "[[file]]\nsource = \"a.txt\"\nbase = \"system\"\n"
               "[[registry]]\nkey = \"Software\\\\T\"\nvalue = \"v\"\n"),
       ""},
  };
  for (const auto& c : cases) {
    Scratch s;
    s.Write("a.txt", "a");
    std::string err = s.Load(c.toml);
    if (!*c.expect)
      EXPECT_EQ(err, "") << c.what;
    else
      EXPECT_NE(err.find(c.expect), std::string::npos) << c.what << "\n  got: " << err;
  }
  // A user's registry values default to HKCU.
  Scratch s;
  s.Write("project.toml", Project(user, "[[registry]]\nkey = \"Software\\\\T\"\nvalue = \"v\"\n"));
  EXPECT_EQ(sw::LoadProject(s.Path("project.toml")).registry.at(0).root, 1u);
}

// A program image with a manifest that asks for `level` (none for ""), and the stub
// marker of a kit's setup program (its stub size the image's own).
std::vector<uint8_t> KitImage(const std::string& level) {
  std::vector<uint8_t> image = ImageWithEmptyResources();
  std::string manifest =
      "<assembly><trustInfo><security><requestedPrivileges><requestedExecutionLevel level=\"" +
      level + "\"/></requestedPrivileges></security></trustInfo></assembly>";
  std::vector<sw::Resource> resources;
  if (!level.empty())
    resources.push_back(
        {{sw::kResourceManifest, {}}, {1, {}}, 0, {manifest.begin(), manifest.end()}});
  std::string err;
  auto with = sw::ReplaceResources(image, resources, &err);
  EXPECT_TRUE(with) << err;
  if (!with) return image;
  std::vector<uint8_t> b = *with;
  std::string fields = SW_STUB_MARKER;
  for (int i = 0; i < 4; ++i) fields += char(b.size() >> (8 * i));
  std::memcpy(&b[0x160], fields.data(), fields.size());  // amid the headers
  return b;
}

void WriteKit(const Scratch& s, const std::vector<uint8_t>& setup,
              const std::vector<uint8_t>& uninstaller) {
  s.Write("kit/setup.exe", std::string(setup.begin(), setup.end()));
  s.Write("kit/uninstall.exe", std::string(uninstaller.begin(), uninstaller.end()));
}

// The Platform chunk's flags as built, and the manifests: a user's setup and the
// uninstaller it carries ask for the invoker's rights; any other setup keeps the kit's.
TEST(BuilderPlatform, ChunkAndManifests) {
  const std::vector<uint8_t> admin = KitImage("requireAdministrator");
  EXPECT_EQ(sw::ExecutionLevel(admin), "requireAdministrator");
  const struct {
    const char* setup;
    uint32_t platform;
    const char* level;
  } cases[] = {
      {"", PlatformAllUsersShortcuts, "requireAdministrator"},
      {"shortcuts = \"current-user\"", 0, "requireAdministrator"},
      {"architecture = \"x64\"", PlatformX64 | PlatformAllUsersShortcuts, "requireAdministrator"},
      {"architecture = \"x64\"\nshortcuts = \"current-user\"", PlatformX64, "requireAdministrator"},
      {"scope = \"user\"", PlatformUserScope, "asInvoker"},
      {"scope = \"user\"\narchitecture = \"x64\"", PlatformUserScope | PlatformX64, "asInvoker"},
  };
  for (const auto& c : cases) {
    Scratch s;
    WriteKit(s, admin, admin);
    ASSERT_EQ(s.Build(Project(c.setup)), "") << c.setup;
    sw::SetupFile f;
    std::string err;
    ASSERT_TRUE(f.Open(s.Path("project.exe"), &err)) << err;
    const LoadedArchive& a = f.archive();
    EXPECT_EQ(a.platform, c.platform) << c.setup;
    std::vector<uint8_t> program = ReadBytes(s.Path("project.exe"));
    program.resize(f.stubSize());
    EXPECT_EQ(sw::ExecutionLevel(program), c.level) << c.setup;
    const uint8_t* u = static_cast<const uint8_t*>(a.uninstallerImage.data);
    ASSERT_TRUE(u);
    EXPECT_EQ(sw::ExecutionLevel({u, a.uninstallerImage.size}), c.level) << c.setup;
  }
  // Without a manifest that names the rights, a user's setup cannot be made: the system
  // would take a program called setup for an installer and ask for an administrator.
  Scratch s;
  WriteKit(s, admin, ImageWithEmptyResources());
  EXPECT_NE(s.Build(Project("scope = \"user\""))
                .find("project.toml:3:9: the uninstaller has no "
                      "manifest that names the rights it asks for"),
            std::string::npos);
  WriteKit(s, KitImage(""), admin);
  EXPECT_NE(s.Build(Project("scope = \"user\"")).find("has no manifest"), std::string::npos);
}

// An image's machine and kind, as its headers say (from a copy of the stand-in image).
std::vector<uint8_t> ImageOf(uint16_t machine, bool library) {
  std::vector<uint8_t> b = ImageWithEmptyResources();
  b[0x44] = uint8_t(machine), b[0x45] = uint8_t(machine >> 8);
  b[0x57] = library ? 0x20 : 0;  // IMAGE_FILE_DLL, in the characteristics' high byte
  return b;
}

// Images that would not run where the setup puts them: warned of at their source.
TEST(BuilderPlatform, WarnsOfImagesForTheOtherArchitecture) {
  EXPECT_EQ(sw::PeKindOf(ImageOf(sw::kMachineAmd64, true)).machine, sw::kMachineAmd64);
  EXPECT_TRUE(sw::PeKindOf(ImageOf(sw::kMachineAmd64, true)).library);
  EXPECT_EQ(sw::PeKindOf(std::vector<uint8_t>(100, 'M')).machine, 0);
  const std::string files =
      "[[file]]\nsource = \"lib32.dll\"\nbase = \"system\"\n"     // line 7
      "[[file]]\nsource = \"tool64.exe\"\n"                       // line 10
      "[[file]]\nsource = \"lib64.dll\"\nbase = \"system\"\n"     // line 12
      "[[file]]\nsource = \"tool32.exe\"\nbase = \"windows\"\n";  // line 15
  const struct {
    const char* setup;
    std::vector<std::string> warnings;
  } cases[] = {
      {"architecture = \"x64\"",
       {"project.toml:7:10: 'lib32.dll' is a 32-bit image (i386), and this x64 setup installs it "
        "into the native System folder"}},
      {"", {"project.toml:10:10: 'tool64.exe' is a 64-bit program, and this setup is for 32-bit"}},
  };
  for (const auto& c : cases) {
    Scratch s;
    auto put = [&](const char* name, uint16_t machine, bool library) {
      std::vector<uint8_t> b = ImageOf(machine, library);
      s.Write(name, std::string(b.begin(), b.end()));
    };
    put("lib32.dll", sw::kMachineI386, true);
    put("tool64.exe", sw::kMachineAmd64, false);
    put("lib64.dll", sw::kMachineAmd64, true);
    put("tool32.exe", sw::kMachineI386, false);
    sw::BuildSummary sum;
    ASSERT_EQ(s.Build(Project(c.setup, files), &sum), "") << c.setup;
    std::vector<std::string> got;
    for (const sw::Warning& w : sum.warnings) got.push_back(w.at.Str() + ": " + w.text);
    ASSERT_EQ(got.size(), c.warnings.size()) << c.setup;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NE(got[i].find(c.warnings[i]), std::string::npos) << got[i];
  }
}

}  // namespace
