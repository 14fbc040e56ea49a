// Warnings of the build: what a setup will do that its publisher would not want, said
// with its place in the project (and, asked for, failing the build with nothing written);
// and the builder's own panel picture where a project brings none.
#include <gtest/gtest.h>

#include "builder/archive_reader.h"
#include "builder/bytes.h"
#include "builder/templates.h"
#include "builder_fixture.h"

namespace {

using swtest::Scratch;

// Builds project.toml with the options; the warnings, or the error as the only line.
std::vector<std::string> Warnings(const Scratch& s, const std::string& toml,
                                  bool as_errors = false) {
  // Each call overwrites project.toml, so one Scratch can serve many projects in turn while its
  // other files stay in place.
  s.Write("project.toml", toml);
  std::vector<std::string> out;
  try {
    sw::Project p = sw::LoadProject(s.Path("project.toml"));
    sw::BuildOptions o;
    o.kit_dir = s.Path("kit");
    o.warnings_as_errors = as_errors;
    std::vector<std::string> told;
    // The callback's list is kept apart from the summary's so that the two ways of reporting can
    // be compared, order included.
    o.warn = [&](const sw::Warning& w) { told.push_back(w.at.Str() + ": " + w.text); };
    sw::BuildSummary sum = sw::Build(p, o);
    for (const sw::Warning& w : sum.warnings) out.push_back(w.at.Str() + ": " + w.text);
    EXPECT_EQ(told, out) << "each warning is told as it is found, and kept in the summary";
  } catch (const std::exception& e) {
    // A failed load or build replaces whatever was gathered, so the caller sees exactly one line
    // and the comparison above is skipped.
    out = {std::string("error: ") + e.what()};
  }
  // Cuts the scratch directory, which differs from run to run, and also the "error: " prefix.
  // Every line must therefore mention project.toml: without it find gives npos and substr throws.
  for (auto& w : out) w = w.substr(w.find("project.toml"));
  return out;
}

// A picture of `w` x `h` pixels, 24 bits.
std::string Picture(int w, int h) {
  // Rows of a BMP are padded to four bytes: 135 pixels take 405 bytes and are stored in 408, while
  // 136 pixels take 408 and need no padding. The pixels start at 54, after a 14-byte file header
  // and a 40-byte info header.
  sw::ByteWriter b;
  uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
  b.U8('B'), b.U8('M'), b.U32(54 + stride * uint32_t(h)), b.U32(0), b.U32(54);
  b.U32(40), b.U32(uint32_t(w)), b.U32(uint32_t(h)), b.U16(1), b.U16(24);
  // The last 24 bytes of the info header, which the 16 bytes written before them bring to its
  // stated 40.
  b.Zeros(24);
  b.Zeros(stride * uint32_t(h));
  return std::string(b.Data().begin(), b.Data().end());
}

TEST(BuilderWarnings, EachWithItsPlace) {
  Scratch s;
  s.Write("a.txt", "a");
  s.Write("big.bmp", Picture(136, 100));
  s.Write("fits.bmp", Picture(135, 270));
  for (int i = 0; i < 596; ++i) s.Write("many/f" + std::to_string(i), "x");
  const std::string setup = "[setup]\nname = \"T\"\n";
  const std::string unbatched = setup + "progress_batching = false\n";
  const std::string english = "[[language]]\nname = \"English\"\n";
  const std::string file = "[[file]]\nsource = \"a.txt\"\n";
  using V = std::vector<std::string>;
  const struct {
    const char* what;
    std::string toml;
    V expect;
  } cases[] = {
      {"nothing to warn of", setup + "panel_bitmap = \"fits.bmp\"\n" + english + file, V{}},
      {"no files at all", setup + english + "[[file]]\nkind = \"folder\"\ntarget = \"logs\"\n",
       V{"project.toml: the project installs no files (no [[file]] with a source): the setup "
         "would install only the uninstaller, and register it"}},
      {"no files in one language",
       setup + english + "[[language]]\nname = \"Deutsch\"\ncatalogue = \"de\"\n" + file +
           "languages = \"English\"\n",
       V{"project.toml:5:1: language 'Deutsch' installs no files: the setup would install only "
         "the uninstaller, and register it"}},
      {"a picture larger than its place", setup + "panel_bitmap = \"big.bmp\"\n" + english + file,
       V{"project.toml:3:16: the panel picture is 136 x 100 pixels, larger than its place in the "
         "wizard at 96 dpi (135 x 270): the setup shows its middle part only; make it that size, "
         "which the setup enlarges to fill the box at higher densities"}},
      {"a picture in background mode",
       setup + "panel_bitmap = \"big.bmp\"\n[background]\n" + english + file,
       V{"project.toml:3:16: the panel picture is 136 x 100 pixels, larger than its place"}},
      // Names are written in the language's code page and read in the system's.
      {"a name outside ASCII",
       setup + "[[language]]\nname = \"Polski\"\ncatalogue = \"pl\"\n" + file +
           "target = \"Żółw.txt\"\n",
       V{"project.toml:8:10: the name 'Żółw.txt' in language 'Polski' holds letters outside "
         "ASCII: the setup writes the names of files, folders, shortcuts and the installation "
         "in the language's code page (1250) and the system reads them in its own, so on a "
         "system of another code page the name comes out otherwise ('¯ó³w.txt' on code page "
         "1252); names of ASCII letters install the same everywhere"}},
      {"names outside ASCII: the folder first, then targets and shortcuts",
       setup + english + "folder = \"C:\\\\Café\"\n" + file + "target = \"naïve.txt\"\n" +
           "start_menu = { group = \"Outils\", name = \"Déjà\" }\n",
       V{"project.toml:5:10: the name 'C:\\Café' (and 2 more in language 'English') holds letters "
         "outside ASCII: the setup writes the names of files, folders, shortcuts and the "
         "installation in the language's code page (1252) and the system reads them in its own, "
         "so on a system of another code page the name comes out otherwise ('C:\\Café' on code "
         "page 1250); names of ASCII letters install the same everywhere"}},
      // One entry a tick is the pace only without batched steps.
      {"596 files and the uninstaller: 29.95 s",
       unbatched + english + "[[file]]\nsource = \"many/*\"\n", V{}},
      {"one more: 30 s", unbatched + english + "[[file]]\nsource = \"many/*\"\n" + file,
       V{"project.toml:4:1: language 'English' installs 598 entries, one per tick of the setup's "
         "progress timer (50 ms, progress_batching = false): the installation takes at least 30 "
         "s, however fast the computer; fewer, larger files install faster, as do batched steps "
         "(progress_batching = true, the default)"}},
      {"598 entries in batched steps", setup + english + "[[file]]\nsource = \"many/*\"\n" + file,
       V{}},
      // A macro the setup does not know vanishes at run time; the known ones in any case.
      {"an unknown macro in the folder",
       setup + english + "folder = \"#ProgramFiles#\\\\Tool\"\n" + file,
       V{"project.toml:5:10: the folder '#ProgramFiles#\\Tool' holds '#ProgramFiles#', which is "
         "no macro the setup knows (#Windows#, #System#, #Program Files#, #InstallDir#, "
         "#SourceDir#, #Date#, #Common Files#): the setup removes it, its '#' signs and all"}},
      {"texts the setup expands",
       setup + english + file +
           "[[registry]]\nkey = \"Software\\\\T\"\nvalue = \"#installdir#\\\\t.exe #DATE# 100# and "
           "#200\"\n[[ini]]\nfile = \"#Windows#\\\\t.ini\"\nsection = \"s\"\nkey = \"k\"\nvalue = "
           "\"#Version#\"\n[[file_edit]]\nfile = \"#Sys#\\\\a.txt\"\ntext = \"#SourceDir#\"\nafter "
           "= "
           "\"x\"\n",
       V{"project.toml:10:1: the INI value '#Version#' holds '#Version#'",
         "project.toml:7:1: the registry value '#installdir#\\t.exe #DATE# 100# and #200' holds "
         "'# and #'",
         "project.toml:15:1: the file to edit '#Sys#\\a.txt' holds '#Sys#'"}},
      // An INI file or a file to edit that names an entry's target is that file: not
      // expanded.
      {"a file reference to an entry",
       setup + english +
           "[[file]]\nsource = \"a.txt\"\ntarget = \"#a#.txt\"\n[[file_edit]]\nfile = "
           "\"#a#.txt\"\ntext = \"t\"\noffset = 0\n",
       V{}},
      {"an exclude that leaves nothing out",
       setup + english +
           "[[file]]\nsource = \"many/*\"\nexclude = [\"f1\", \"*.bak\", \"many/f2\"]\n",
       V{"project.toml:7:18: the exclude pattern '*.bak' leaves out nothing the pattern 'many/*' "
         "reaches; check its spelling, or drop it"}},
  };
  for (const auto& c : cases) {
    V got = Warnings(s, c.toml);
    ASSERT_EQ(got.size(), c.expect.size()) << c.what << ": " << (got.empty() ? "" : got[0]);
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].substr(0, c.expect[i].size()), c.expect[i]) << c.what;
  }
}

// The strict build must come first: the second, lenient build of the same project writes
// project.exe, and the check that it is absent would then prove nothing.
TEST(BuilderWarnings, AsErrorsNothingIsWritten) {
  Scratch s;
  const std::string toml = "[setup]\nname = \"T\"\n[[language]]\nname = \"English\"\n";
  EXPECT_EQ(Warnings(s, toml, true),
            std::vector<std::string>{
                "project.toml: the project installs no files (no [[file]] with a source): the "
                "setup would install only the uninstaller, and register it (a warning, treated "
                "as an error); nothing is written"});
  EXPECT_FALSE(std::filesystem::exists(s.Path("project.exe")));
  EXPECT_EQ(Warnings(s, toml).size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(s.Path("project.exe")));
}

// The picture's size in pixels, or 0 x 0 when the setup carries none.
std::pair<uint32_t, uint32_t> PanelPicture(const Scratch& s, const std::string& toml) {
  // Build returns the error text, empty on success.
  EXPECT_EQ(s.Build(toml), "");
  sw::SetupFile f;
  std::string error;
  EXPECT_TRUE(f.Open(s.Path("project.exe"), &error)) << error;
  const ArchiveBlock& b = f.archive().panelBitmap;
  if (!b.data) return {0, 0};
  // Copies the block into a vector because the ReadU16 and ReadU32 helpers below are used on byte
  // vectors. The offsets are those of the BMP headers that Picture writes: file size at 2, width
  // at 18, height at 22 and bits per pixel at 28.
  std::vector<uint8_t> bmp(static_cast<const uint8_t*>(b.data),
                           static_cast<const uint8_t*>(b.data) + b.size);
  EXPECT_EQ(sw::ReadU16(bmp, 28), 8u);  // one byte a pixel, with its palette
  EXPECT_EQ(sw::ReadU32(bmp, 2), bmp.size());
  return {sw::ReadU32(bmp, 18), sw::ReadU32(bmp, 22)};
}

TEST(BuilderWarnings, APanelPictureWhereNoneIsGiven) {
  Scratch s;
  const std::string language = "[[language]]\nname = \"English\"\n";
  using Size = std::pair<uint32_t, uint32_t>;
  EXPECT_EQ(PanelPicture(s, "[setup]\nname = \"T\"\n" + language), Size(135, 270));
  EXPECT_EQ(PanelPicture(s, "[setup]\nname = \"T\"\npanel_bitmap = false\n" + language),
            Size(0, 0));
  // A frame of the project's own: the picture fills its box, or there is none without one.
  sw::Dialog frame;
  frame.style = 0x40 | 0x40000000;  // DS_SETFONT, WS_CHILD
  frame.font = u"MS Sans Serif";
  frame.cx = 300, frame.cy = 200;
  for (uint16_t id : {1, 2, 1007, 1006})
    frame.items.push_back({0, 0, 0, 0, 10, 10, id, 0x80, u"", u""});
  auto frame_file = [&](const sw::Dialog& d) {
    sw::Bytes b = sw::SerializeDialog(d);
    s.Write("frame.dlg", std::string(b.begin(), b.end()));
  };
  const std::string own = "[setup]\nname = \"T\"\n[templates]\nframe = \"frame.dlg\"\n" + language;
  frame_file(frame);
  EXPECT_EQ(PanelPicture(s, own), Size(0, 0));
  frame.items.push_back({0, 0, 4, 4, 61, 99, 1011, 0x82, u"", u""});
  frame_file(frame);
  EXPECT_EQ(PanelPicture(s, own), Size(92, 160));  // 61 x 99 dialog units at (4, 4)
}

}  // namespace
