#include "core/ui/wizard_logic.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive_writer.h"

namespace {

std::string Shorten(const char* path, uint32_t limit) {
  char buffer[300];
  strcpy(buffer, path);
  ShortenPath(buffer, limit);
  return buffer;
}

// Each file counts in whole 32 KiB blocks, the sum in megabytes rounded up, also where
// one file's rounding or the sum passes 4 GiB.
TEST(WizardNeededSpace, WholeBlocksSummedPastFourGigabytes) {
  struct Case {
    std::vector<uint32_t> sizes;
    uint32_t megabytes;
  } cases[] = {
      {{}, 0},
      {{1}, 1},
      {{32768}, 1},
      {std::vector<uint32_t>(33, 1), 2},  // 33 blocks of 32 KiB
      {{0xFFFFFFFFu}, 4096},
      {{0x80000000u, 0x80000000u, 1}, 4097},
      {std::vector<uint32_t>(5, 1u << 30), 5120},
  };
  for (const auto& c : cases) {
    std::vector<archtest::Bytes> entries;
    for (uint32_t size : c.sizes) {
      archtest::EntrySpec e;
      e.fileSize = size;
      entries.push_back(archtest::FileEntryBytes(e));
    }
    archtest::Bytes list = archtest::FileListBytes(entries);
    EXPECT_EQ(NeededMegabytes(FileListOf(list.data())), c.megabytes) << c.sizes.size() << " files";
  }
}

TEST(WizardShortenPath, Cases) {
  struct Case {
    const char* in;
    uint32_t limit;
    const char* out;
  } cases[] = {
      {"C:\\Program Files\\My App\\Sub\\file.txt", 30, "C:\\Program Files\\...\\file.txt"},
      {"\\\\server\\share\\dir1\\dir2\\dir3\\file.dat", 30,
       "\\\\server\\share\\dir1\\...\\file.dat"},
      {"C:\\exactly\\thirty\\chars\\12.txt", 30, "C:\\exactly\\thirty\\chars\\12.txt"},
      {"C:averyveryverylongfilenamewithoutfolders\\x.txt", 30,
       "C:averyveryverylongfilenamewithoutfolders\\x.txt"},
      // The first folder alone is too long: the prefix stops at the first backslash,
      // and the result stays longer than the limit.
      {"C:\\a-very-long-folder-name-indeed\\sub\\file-with-a-long-name.txt", 30,
       "C:\\...\\file-with-a-long-name.txt"},
      // Folders between first and last backslash shorter than four characters: unchanged.
      {"C:\\ab\\a-rather-long-file-name-for-this.txt", 30,
       "C:\\ab\\a-rather-long-file-name-for-this.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shorten(c.in, c.limit), c.out) << c.in;
}

TEST(WizardGradient, LinesAndOverflow) {
  EXPECT_EQ(GradientBlue(0, 600), 255u);
  EXPECT_EQ(GradientBlue(600, 600), 0u);
  EXPECT_EQ(GradientBlue(300, 600), 255u - 63u);  // 255 / 4 = 63.75
  EXPECT_EQ(GradientBlue(900, 600), 0u);          // below the area: black
  EXPECT_EQ(GradientBlue(5, 0), 0u);
  // 255 * y^2 leaves 32 bits for tall areas: exact up to 4096 lines, within one step of
  // the exact curve beyond, never wrapped.
  EXPECT_EQ(GradientBlue(3000, 6000), 255u - 63u);
  for (int32_t height : {1, 7, 600, 1080, 4096, 4097, 6000, 70000, 2000000000}) {
    int32_t step = height > 5000 ? height / 4999 : 1;
    for (int32_t y = 0; y <= height; y += step) {
      using Wide = unsigned __int128;  // 255 * y * y passes even 64 bits here
      uint32_t exact =
          255u - uint32_t(Wide(255) * Wide(y) * Wide(y) / (Wide(height) * Wide(height)));
      uint32_t got = GradientBlue(y, height);
      if (height <= 4096)
        ASSERT_EQ(got, exact) << y << " of " << height;
      else
        ASSERT_LE(got > exact ? got - exact : exact - got, 1u) << y << " of " << height;
    }
  }
  for (int y = 1; y <= 600; ++y) EXPECT_LE(GradientBlue(y, 600), GradientBlue(y - 1, 600));
}

TEST(WizardGradient, DitherTableAndPattern) {
  int seen[8] = {};
  for (uint8_t v : DitherTable) ++seen[v];
  for (int v = 0; v < 8; ++v) EXPECT_EQ(seen[v], 8) << v;

  uint8_t pixels[192];
  // Top band of a 600-line area samples lines 0, 8, ..., 56.
  FillDitherPattern(pixels, 0, 600);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(pixels[i * 3], GradientBlue(8 * DitherTable[i], 600)) << i;
    EXPECT_EQ(pixels[i * 3 + 1], 0);
    EXPECT_EQ(pixels[i * 3 + 2], 0);
  }
  // From y0 = 544 on, samples past line 600 are taken at line 600 (black).
  FillDitherPattern(pixels, 592, 600);
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(pixels[i * 3], DitherTable[i] == 0 ? GradientBlue(592, 600) : 0u) << i;
}

TEST(WizardProgressBar, BlockGeometry) {
  BarBlock b0 = ProgressBlock(0, 20), b2 = ProgressBlock(2, 20);
  EXPECT_EQ(b0.left, 1);
  EXPECT_EQ(b0.right, 11);
  EXPECT_EQ(b0.top, 2);
  EXPECT_EQ(b0.bottom, 18);
  EXPECT_EQ(b2.left, 25);
  EXPECT_EQ(b2.right, 35);

  // 200 x 20: blocks end at 11, 23, ..., 1 + 12k + 10.
  EXPECT_EQ(ProgressBlockCount(200, 20, 0), 1);     // first block always drawn
  EXPECT_EQ(ProgressBlockCount(200, 20, 50), 8);    // right edges < 100: 11 .. 95
  EXPECT_EQ(ProgressBlockCount(200, 20, 100), 16);  // last right edge 191 < 200; next 203
  EXPECT_EQ(ProgressBlockCount(200, 20, 250), 16);  // clamped to 100
  EXPECT_EQ(ProgressBlockCount(191, 20, 100), 15);  // edge must stay left of the border
  EXPECT_EQ(ProgressBlockCount(50, 1, 100), 25);    // zero-width blocks still end
  // Widths where width * percent passes 32 bits (no 64-bit arithmetic in the image).
  EXPECT_EQ(ProgressBlockCount(2000000000, 2000000000, 100), 1);
  EXPECT_EQ(ProgressBlockCount(-5, 20, 50), 1);
}

// Pictures at a density: pixel for pixel at 96 dpi (larger or smaller than the box);
// above, grown with the density but never past the box, a picture larger than its box
// keeping its size; within a twelfth of the box, all of it. The boxes are the default
// frame's picture box as Wine makes it at 144 and 192 dpi (its font grows by 1.49 and
// 1.54 at 144, by 1.49 at 192), and as a font that grows with the density makes it.
TEST(WizardDensity, PictureSpans) {
  struct Case {
    int32_t length, box, dpi, span;
  } cases[] = {
      {135, 135, 96, 135},  {60, 100, 96, 60},    {200, 135, 96, 200},  {135, 135, 72, 135},
      {135, 203, 144, 203}, {270, 415, 144, 415}, {270, 405, 144, 405}, {135, 203, 192, 203},
      {270, 410, 192, 410}, {135, 270, 192, 270}, {60, 203, 144, 90},   {60, 415, 192, 120},
      {200, 135, 144, 200}, {300, 203, 192, 300}, {200, 230, 144, 230}, {120, 203, 144, 180},
      {135, 180, 120, 180}, {10, 8, 144, 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PictureSpan(c.length, c.box, c.dpi), c.span)
        << c.length << " in " << c.box << " at " << c.dpi;
  EXPECT_EQ(AtDensity(10, 144), 15);
  EXPECT_EQ(AtDensity(-16, 192), -32);  // a font's character height
  EXPECT_EQ(AtDensity(4, 120), 5);
  EXPECT_EQ(AtDensity(10, 96), 10);
  // Lengths and densities no screen has are left alone: no overflow.
  EXPECT_EQ(AtDensity(0x7FFFFFFF, 192), 0x7FFFFFFF);
  EXPECT_EQ(AtDensity(-0x7FFFFFFF, 192), -0x7FFFFFFF);
  EXPECT_EQ(AtDensity(100, 0x7FFFFFFF), 100);
}

}  // namespace

namespace {

TEST(WizardNextPage, Cases) {
  const uint32_t information = 1u << PageInformation;
  const WizardFacts plain = {0, 1}, informed = {information, 1}, languages = {0, 2},
                    both = {information, 3}, otherTexts = {~information, 1};
  const int Other = 1003;  // a page's own control id as its result
  struct Case {
    const char* name;
    int position, result;
    WizardFacts facts;
    int next;
  } cases[] = {
      {"welcome, Next, information", PageWelcome, ResultNext, informed, PageInformation},
      {"welcome, Next, no information", PageWelcome, ResultNext, plain, PageFolder},
      {"welcome, Next, only other pages have text", PageWelcome, ResultNext, otherTexts,
       PageFolder},
      {"welcome, Next, languages", PageWelcome, ResultNext, languages, PageLanguage},
      {"information, Next, one language", PageInformation, ResultNext, informed, PageFolder},
      {"information, Next, languages", PageInformation, ResultNext, both, PageLanguage},
      {"language, Next", PageLanguage, ResultNext, both, PageFolder},
      {"folder, Next", PageFolder, ResultNext, plain, PageReady},
      {"ready, Next", PageReady, ResultNext, plain, PageProgress},
      {"progress, Next (after the installation)", PageProgress, ResultNext, plain, PageFinish},
      {"finish, Next", PageFinish, ResultNext, plain, PageClosing},
      {"closing, Next ends", PageClosing, ResultNext, plain, WizardEnd},
      {"folder, Back, one language, no information", PageFolder, ResultBack, plain, PageWelcome},
      {"folder, Back, information", PageFolder, ResultBack, informed, PageInformation},
      {"folder, Back, languages", PageFolder, ResultBack, both, PageLanguage},
      {"language, Back, no information", PageLanguage, ResultBack, languages, PageWelcome},
      {"language, Back, information", PageLanguage, ResultBack, both, PageInformation},
      {"ready, Back", PageReady, ResultBack, both, PageFolder},
      {"welcome, Back stays", PageWelcome, ResultBack, both, PageWelcome},
      {"ready, Cancel", PageReady, ResultCancel, plain, PageClosing},
      {"welcome, Cancel", PageWelcome, ResultCancel, plain, PageClosing},
      {"closing, Cancel ends", PageClosing, ResultCancel, plain, WizardEnd},
      {"another result shows the page again", PageClosing, Other, plain, PageClosing},
      {"another result on the folder page", PageFolder, Other, both, PageFolder},
  };
  for (const Case& c : cases) EXPECT_EQ(NextPage(c.position, c.result, c.facts), c.next) << c.name;
}

// Archives store a page by its number, not by its place in the table: the numbers stay
// what they have always been, each names one page, and a number no page has names none.
TEST(WizardPages, StoredNumbers) {
  const std::pair<int, uint32_t> pages[] = {
      {PageWelcome, 0}, {PageInformation, 1}, {PageLanguage, 2}, {PageFolder, 3},
      {PageReady, 4},   {PageProgress, 5},    {PageFinish, 6},   {PageClosing, 7},
  };
  for (auto [position, stored] : pages) {
    EXPECT_EQ(PageStoredNumbers[position], stored) << position;
    EXPECT_EQ(PageOfStoredNumber(stored), position) << stored;
  }
  EXPECT_EQ(PageOfStoredNumber(8), PageCount);
  EXPECT_EQ(PageOfStoredNumber(0xFFFF), PageCount);
}

// Walking the whole wizard forward and back with each set of facts visits the same pages
// both ways.
TEST(WizardNextPage, ForwardAndBackAgree) {
  const uint32_t information = 1u << PageInformation;
  for (WizardFacts facts : {WizardFacts{0, 1}, WizardFacts{information, 1}, WizardFacts{0, 2},
                            WizardFacts{information, 2}}) {
    std::vector<int> forward, back;
    for (int p = PageWelcome; p != PageReady; p = NextPage(p, ResultNext, facts))
      forward.push_back(p);
    for (int p = PageReady; p != PageWelcome;)
      back.insert(back.begin(), p = NextPage(p, ResultBack, facts));
    EXPECT_EQ(forward, back) << facts.pagesWithText << " " << facts.languageCount;
    EXPECT_EQ(forward.size(), 2u + (facts.pagesWithText != 0) + (facts.languageCount > 1));
  }
}

}  // namespace
