// The preview's native side: the walker's report read, pictures turned into PNG files,
// boxes placed on the sheet by the texts they show, findings worded, the sheet written.
#include "builder/preview.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "builder/png.h"
#include "builder/walk_report.h"

namespace {

// PNG stores its numbers with the high byte first. The first byte is widened to unsigned before
// the shift because a plain int would overflow for bytes of 0x80 and up. Four bytes must be
// readable at `p`.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A BMP of `w` x `h`, pixel (x, y) coloured x, y, x + y; bottom-up unless `top_down`.
std::vector<uint8_t> Bmp(int w, int h, bool top_down) {
  // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a stride of 16,
  // while 4 pixels take 12 and need no padding.
  size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  // The 54 bytes are the 14-byte file header and the 40-byte info header. Fields not set below
  // stay zero, which for the compression field means plain pixels.
  std::vector<uint8_t> b(54 + stride * size_t(h));
  // Writes the low `n` bytes of `v`, low byte first, as BMP fields are stored.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(w), 4);
  // A negative height, stored as its two's complement, is how a BMP says that its first row is the
  // top one.
  put(22, uint32_t(top_down ? -h : h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < h; ++y) {
    // Bottom-up files hold the last row first, so with three rows, row 0 of the picture lies at
    // row 2 of the file.
    uint8_t* row = &b[54 + stride * size_t(top_down ? y : h - 1 - y)];
    for (int x = 0; x < w; ++x) {
      // BMP pixels are stored blue, green, red; red is therefore written at offset 2.
      row[3 * x + 2] = uint8_t(x), row[3 * x + 1] = uint8_t(y), row[3 * x] = uint8_t(x + y);
    }
  }
  return b;
}

TEST(PreviewPng, BmpReadBothWaysUpAndWrittenAsAValidPng) {
  for (bool top_down : {false, true}) {
    sw::RgbImage image;
    std::string error;
    ASSERT_TRUE(sw::ReadBmp(Bmp(5, 3, top_down), &image, &error)) << error;
    ASSERT_EQ(image.width, 5u);
    ASSERT_EQ(image.height, 3u);
    // The last pixel, at byte (2 * 5 + 4) * 3 = 42 of 45. Its three values tell mistakes apart:
    // rows the wrong way up would give 4, 0, 4, and swapped channels 6, 2, 4.
    const uint8_t* p = &image.rgb[(2 * 5 + 4) * 3];  // (4, 2)
    EXPECT_EQ(p[0], 4);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 6);

    std::vector<uint8_t> png = sw::EncodePng(image);
    ASSERT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1A\n", 8), 0);
    // Every chunk's CRC holds; the pixels come back from IDAT through the Sub filter.
    std::vector<uint8_t> idat;
    size_t at = 8;
    // A chunk takes 12 bytes besides its data: length, type and CRC, four each. The walk ends when
    // not even an empty chunk would fit.
    while (at + 12 <= png.size()) {
      uint32_t length = Be32(&png[at]);
      ASSERT_LE(at + 12 + length, png.size());
      // The CRC covers the type and the data but not the length field, hence the start at +4 and
      // the count of length + 4.
      EXPECT_EQ(crc32(0, &png[at + 4], uInt(length + 4)), Be32(&png[at + 8 + length]));
      std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
      if (type == "IHDR") {
        EXPECT_EQ(Be32(&png[at + 8]), 5u);
        EXPECT_EQ(Be32(&png[at + 12]), 3u);
      }
      // The IDAT chunks together hold one zlib stream, so their data is joined here and unpacked
      // only after the walk.
      if (type == "IDAT") idat.insert(idat.end(), &png[at + 8], &png[at + 8 + length]);
      at += 12 + length;
    }
    // Each of the three rows is one filter byte and 5 * 3 bytes of pixels, 48 in all.
    std::vector<uint8_t> raw(3 * (1 + 15));
    uLongf size = uLongf(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &size, idat.data(), uLong(idat.size())), Z_OK);
    ASSERT_EQ(size, raw.size());
    for (int y = 0; y < 3; ++y) {
      uint8_t* row = &raw[size_t(y) * 16];
      ASSERT_EQ(row[0], 1);  // Sub
      // Undoes the Sub filter in place, left to right: each byte adds the already restored byte
      // three places before it. Bytes 1 to 3 are the first pixel, which has no left neighbour and
      // stays as it is.
      for (int x = 3; x < 16; ++x) row[x] = uint8_t(row[x] + (x > 3 ? row[x - 3] : 0));
      EXPECT_EQ(std::memcmp(row + 1, &image.rgb[size_t(y) * 15], 15), 0) << y;
    }
  }
}

// The damaged files are all made from one good 102-byte BMP (54 of headers, four rows of 12), so
// that a refusal can be put down to the single thing changed.
TEST(PreviewPng, DamagedBmpsAreRefusedWithoutReadingPastThem) {
  std::vector<uint8_t> good = Bmp(4, 4, false);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"cut inside the pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
  };
  auto huge = good;
  // The four rows would now need 196608 bytes each, where the file holds 48 bytes of pixels in
  // all.
  huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0;  // 65535 wide
  auto paletted = good;
  // Bits per pixel: 8 instead of the 24 that `Bmp` writes.
  paletted[28] = 8;
  auto far = good;
  far[10] = 0xFF, far[11] = 0xFF;  // pixels said to start past the end
  sw::RgbImage image;
  std::string error;
  for (const Case& c : cases) EXPECT_FALSE(sw::ReadBmp(c.bytes, &image, &error)) << c.what;
  for (const auto& b : {huge, paletted, far}) {
    EXPECT_FALSE(sw::ReadBmp(b, &image, &error));
    EXPECT_FALSE(error.empty());
  }
}

// Lines are fed one at a time into the same report, which collects them by kind. The fields are
// separated by tabs, so a tab, line end or backslash inside a text has to arrive escaped.
TEST(WalkReport, RecordsReadAndLinesThatAreNoneRefused) {
  sw::WalkReport r;
  std::string error;
  for (const char* line :
       {"shot\tfolder\tpage\tfolder.bmp\t503\t360\t",
        "shot\tcancel\tbox\tcancel.bmp\t320\t107\tLeave\\tthe setup?\\nReally\\\\",
        "picture\t164\t314", "cut\tfolder\tpage\t1001\t340\t48\t357\t39\tA long text",
        "keys\tready\tI\tframe\t1\t&Install\tpage\t1000\t&Info", "note\tsomething", "done"})
    EXPECT_TRUE(sw::ReadWalkLine(line, &r, &error)) << line << ": " << error;
  ASSERT_EQ(r.shots.size(), 2u);
  EXPECT_EQ(r.shots[1].text, "Leave\tthe setup?\nReally\\");
  EXPECT_EQ(r.shots[0].width, 503u);
  EXPECT_EQ(r.picture_width, 164);
  ASSERT_EQ(r.cuts.size(), 1u);
  EXPECT_EQ(r.cuts[0].id, 1001);
  ASSERT_EQ(r.keys.size(), 1u);
  // After the page and the letter, a keys line lists its uses in threes: window, control id and
  // text. The refused keys line below breaks off inside such a group.
  ASSERT_EQ(r.keys[0].uses.size(), 2u);
  EXPECT_EQ(r.keys[0].uses[1].text, "&Info");
  EXPECT_TRUE(r.done);

  // Kept to show that the refused lines leave the shots and the notes as they were, even where a
  // line begins with a valid kind.
  sw::WalkReport before = r;
  for (const char* line : {
           "",
           "shot",
           "shot\t../x\tpage\tx.bmp\t1\t1\t",     // leaves the folder
           "shot\tx\tpage\t/etc/passwd\t1\t1\t",  // not a plain name
           "shot\tx\tpage\tx.bmp\t0\t1\t",        // no picture
           "shot\tx\twindow\tx.bmp\t1\t1\t",      // no such kind
           "picture\t12x\t3",
           "cut\tx\tpage\t1\t2\t3\t4\t5",  // a field short
           "keys\tx\tA\tpage\t1000",
           "note\tends in \\",
           "note\tan \\q escape",
           "later\t1",
       }) {
    EXPECT_FALSE(sw::ReadWalkLine(line, &r, &error)) << line;
    EXPECT_NE(error.find("walker report"), std::string::npos);
  }
  EXPECT_EQ(r.shots.size(), before.shots.size());
  EXPECT_EQ(r.notes, before.notes);
}

// A language with just the message texts that the tests look up. The other groups exist but are
// empty, and 29 entries are needed in group 6 to reach index 28.
sw::PreviewLanguage Deutsch() {
  sw::PreviewLanguage l;
  l.index = 1;
  l.name = "Deutsch";
  l.slug = "1-deutsch";
  l.texts.resize(11);
  l.texts[6].resize(29);
  l.texts[6][6] = "Den Ordner gibt es nicht. Anlegen?";
  l.texts[6][8] = "Der Ordner kann nicht benutzt werden.";
  l.texts[6][13] = "Installation abbrechen?";
  l.texts[6][14] = "Setup verlassen?";
  l.texts[6][28] = "Bitte legen Sie Diskette %d ein.";
  return l;
}

// The walker's shot names say where a box came up, not which text it shows, so the row is found by
// comparing the text. A %d matches the number put in its place, and a box matching no text keeps
// its shot name as its row.
TEST(PreviewSheet, BoxesGoInTheRowOfTheTextTheyShow) {
  sw::PreviewLanguage l = Deutsch();
  struct Case {
    const char* name;
    const char* kind;
    const char* text;
    const char* row;
  } cases[] = {
      {"cancel", "box", "Setup verlassen?", "box-6.14"},
      {"progress-cancel", "box", "Installation abbrechen?", "box-6.13"},
      {"folder-box-1", "box", "Den Ordner gibt es nicht. Anlegen?", "box-6.6"},
      {"disk", "box", "Bitte legen Sie Diskette 2 ein.", "box-6.28"},
      // A failed folder check: its first line, a blank line and the error's message.
      {"folder-box-2", "box", "Der Ordner kann nicht benutzt werden.\n\nKein Platz", "box-6.8"},
      {"progress-box-3", "box", "Something no text says", "progress-box-3"},
      {"folder", "page", "", "folder"},
  };
  for (const Case& c : cases) {
    sw::WalkShot s;
    s.name = c.name;
    s.kind = c.kind;
    s.text = c.text;
    EXPECT_EQ(sw::PreviewRow(s, l), c.row) << c.name;
  }
  std::vector<std::string> rows = {"closing",  "box-6.13", "folder", "welcome",
                                   "box-6.14", "progress", "screen", "progress-box-3"};
  // Message rows sort next to the page they come up on: 6.14 after welcome, 6.13 after progress. A
  // row that is not known goes last.
  std::stable_sort(rows.begin(), rows.end(), sw::PreviewRowBefore);
  EXPECT_EQ(rows, (std::vector<std::string>{"screen", "welcome", "box-6.14", "folder", "progress",
                                            "box-6.13", "closing", "progress-box-3"}));
  EXPECT_EQ(sw::PreviewRowLabel("folder"), "Folder page");
  EXPECT_EQ(sw::PreviewRowLabel("box-6.28"), "Message 6.28: disk prompt, one %d (the disk number)");
}

// Three cuts, one access key used twice and one picture too large give five findings, in that
// order.
TEST(PreviewSheet, FindingsNameTheTextToShortenAndThePictureToShrink) {
  sw::WalkReport r;
  std::string error;
  for (const char* line :
       {"shot\tready\tpage\tready.bmp\t500\t360\t",
        "cut\tready\tframe\t1\t73\t13\t65\t23\t&Installieren",
        "cut\tready\tpage\t1001\t340\t52\t357\t39\tIn den Ordner C:\\\\X",
        "cut\tlanguage\tpage\t1022\t300\t13\t200\t13\tDeutsch (Schweiz)",
        "keys\tready\tI\tframe\t1\t&Installieren\tpage\t1000\t&Info", "picture\t164\t314"})
    ASSERT_TRUE(sw::ReadWalkLine(line, &r, &error)) << error;
  std::vector<sw::PreviewFinding> f = sw::PreviewFindings(r, Deutsch(), 220, 420, 144);
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0].kind, "cut-off");
  EXPECT_EQ(f[0].row, "ready");
  // The test language has no texts in group 7, so the number 7.3 must come from the page and the
  // control id, not from matching the words.
  EXPECT_NE(f[0].message.find("the ready page in Deutsch: text 7.3 (ButtonInstall) is cut off: "
                              "it needs 73 x 13 pixels, its control gives 65 x 23"),
            std::string::npos)
      << f[0].message;
  EXPECT_NE(f[1].message.find("text 3.2 (ReadyFolder)"), std::string::npos) << f[1].message;
  // The backslash is doubled in the report line and single again in the message.
  EXPECT_NE(f[1].message.find("\"In den Ordner C:\\X\""), std::string::npos) << f[1].message;
  // The entries of the language page are language names, which have no text number to give.
  EXPECT_NE(f[2].message.find("the name of language 1"), std::string::npos) << f[2].message;
  EXPECT_EQ(f[3].kind, "access-key");
  EXPECT_NE(f[3].message.find("Alt+I is used 2 times: \"&Installieren\" (text 7.3 "
                              "(ButtonInstall)), \"&Info\" (text 3.1 (ReadyLine1))"),
            std::string::npos)
      << f[3].message;
  EXPECT_EQ(f[4].kind, "picture");
  EXPECT_NE(f[4].message.find("220 x 420 pixels, larger than its box of 164 x 314 pixels at 144 "
                              "dpi"),
            std::string::npos)
      << f[4].message;
  // A picture that fits its box is no finding.
  EXPECT_EQ(sw::PreviewFindings(r, Deutsch(), 164, 314, 0).size(), 4u);
}

// The pictures are passed out of order, and Deutsch has none for the welcome page, so sorting and
// the empty cell are both tested.
TEST(PreviewSheet, SheetLinksEveryPictureInItsRowAndColumn) {
  sw::PreviewLanguage en = Deutsch(), de = Deutsch();
  en.index = 0, en.name = "English <UK>";
  std::vector<sw::PreviewPicture> pictures = {
      {"folder", "folder.1-deutsch.png", 1, 500, 360},
      {"welcome", "welcome.0-english.png", 0, 500, 360},
      {"folder", "folder.0-english.png", 0, 500, 360},
  };
  std::vector<sw::PreviewFinding> findings = {{"cut-off", "Deutsch", "folder", "too \"long\""}};
  std::string html = sw::ContactSheet("Tool & Co", {en, de}, pictures, findings, "made");
  // Each picture is shown on the sheet and links to its own file.
  for (const auto& p : pictures)
    EXPECT_NE(html.find("<a href=\"" + p.file + "\"><img src=\"" + p.file + "\""),
              std::string::npos)
        << p.file;
  // Rows in the wizard's order, languages as columns, texts escaped.
  EXPECT_LT(html.find("welcome.0-english.png"), html.find("folder.0-english.png"));
  EXPECT_LT(html.find("folder.0-english.png"), html.find("folder.1-deutsch.png"));
  // The column heads follow the order of the languages passed in, with the markup characters in a
  // name escaped.
  EXPECT_NE(html.find("<th>English &lt;UK&gt;</th><th>Deutsch</th>"), std::string::npos);
  EXPECT_NE(html.find("Tool &amp; Co"), std::string::npos);
  EXPECT_NE(html.find("<td>(not shown)</td>"), std::string::npos);  // Deutsch's welcome
  EXPECT_NE(html.find("too &quot;long&quot;"), std::string::npos);
}

}  // namespace
