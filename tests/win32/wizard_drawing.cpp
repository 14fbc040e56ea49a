// The wizard's drawing routines on real device contexts: the sunken border, the picture
// panel's centring and clipping, pictures read from damaged bytes, the picture palette,
// the progress page's percentage, and the page colours.
#include <gtest/gtest.h>

#include <vector>

#include "ui/progress.h"
#include "ui/wizard.h"

namespace {

// An off-screen surface whose pixels a test can read back. The bitmap is made compatible with the
// screen, because one made from the new memory DC would be monochrome. It starts white, so
// untouched pixels can be told apart.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  Canvas(int w, int h) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    RECT all = {0, 0, w, h};
    FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    // A bitmap cannot be deleted while a DC has it selected, so the original one goes back in
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

// A bitmap file of w x h pixels, 24 bits, every pixel `rgb`.
std::vector<uint8_t> SolidPicture(int w, int h, COLORREF rgb) {
  // Bitmap rows are padded to a multiple of four bytes: a width of 5 takes 15 bytes of colour and
  // a row of (15 + 3) & ~3 = 16.
  int row = (w * 3 + 3) & ~3;
  std::vector<uint8_t> file(14 + 40 + row * h);
  BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(file.data() + 14);
  header->biSize = 40;
  header->biWidth = w;
  header->biHeight = h;
  header->biPlanes = 1;
  header->biBitCount = 24;
  uint8_t* pixels = file.data() + 54;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = pixels + y * row + x * 3;
      // 24-bit pixels are stored as blue, green, red, the reverse of COLORREF's byte order.
      p[0] = GetBValue(rgb), p[1] = GetGValue(rgb), p[2] = GetRValue(rgb);
    }
  return file;
}

TEST(WizardDrawing, SunkenFrameEdgesAndCorners) {
  Canvas c(40, 30);
  // Right and bottom are exclusive: with 25 and 15 the last column drawn is 24 and the last row is
  // 14.
  DrawSunkenFrame(c.dc, 5, 5, 25, 15, true);
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  EXPECT_EQ(c.At(5, 5), shadow);
  EXPECT_EQ(c.At(10, 5), shadow);  // top edge
  EXPECT_EQ(c.At(5, 10), shadow);  // left edge
  EXPECT_EQ(c.At(24, 5), light);   // top-right corner is highlight
  EXPECT_EQ(c.At(5, 14), light);   // bottom-left corner is highlight
  EXPECT_EQ(c.At(24, 10), light);  // right edge
  EXPECT_EQ(c.At(12, 14), light);  // bottom edge
  EXPECT_EQ(c.At(12, 10), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(c.At(25, 10), RGB(255, 255, 255));  // nothing outside
  EXPECT_EQ(c.At(4, 4), RGB(255, 255, 255));
}

// Gives each test a hidden parent window without border or caption, so Box coordinates match the
// ones probed on the canvas.
class PanelWindow : public ::testing::Test {
 protected:
  HWND window = nullptr;
  void SetUp() override {
    window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(window);
  }
  void TearDown() override { DestroyWindow(window); }
  // For a child window the menu argument carries the control id. Destroying the parent destroys
  // these children too.
  void Box(int id, int x, int y, int w, int h) {
    CreateWindowExA(0, "STATIC", "", WS_CHILD, x, y, w, h, window, HMENU(INT_PTR(id)),
                    GetModuleHandleA(nullptr), nullptr);
  }
};

TEST_F(PanelWindow, PictureIsCentredWithItsBorder) {
  Box(1011, 10, 20, 100, 100);
  // The picture is centred at x = 10 + (100 - 60) / 2 = 30 and y = 20 + (100 - 80) / 2 = 30, so it
  // ends at 89 and 109. The border covers the picture's own outermost pixels, which is why red
  // begins at 31 and stops at 88.
  std::vector<uint8_t> file = SolidPicture(60, 80, RGB(200, 0, 0));
  Canvas c(300, 300);
  DrawPicturePanel(window, c.dc, 1011, file.data(), uint32_t(file.size()));
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  EXPECT_EQ(c.At(30, 30), shadow);
  EXPECT_EQ(c.At(50, 30), shadow);
  EXPECT_EQ(c.At(30, 60), shadow);
  EXPECT_EQ(c.At(50, 109), light);
  EXPECT_EQ(c.At(89, 60), light);
  EXPECT_EQ(c.At(31, 31), RGB(200, 0, 0));
  EXPECT_EQ(c.At(88, 108), RGB(200, 0, 0));
  EXPECT_EQ(c.At(29, 60), RGB(255, 255, 255));
  EXPECT_EQ(c.At(90, 60), RGB(255, 255, 255));
}

TEST_F(PanelWindow, LargerPictureIsClippedToTheBox) {
  Box(1011, 10, 20, 100, 100);
  // Centring gives x = 10 + (100 - 140) / 2 = -10 and y = 20 + (100 - 120) / 2 = 10. The picture's
  // edges, and the border with them, fall outside the box.
  std::vector<uint8_t> file = SolidPicture(140, 120, RGB(0, 150, 0));
  Canvas c(300, 300);
  DrawPicturePanel(window, c.dc, 1011, file.data(), uint32_t(file.size()));
  EXPECT_EQ(c.At(10, 20), RGB(0, 150, 0));  // the centre part fills the box; border cut
  EXPECT_EQ(c.At(109, 119), RGB(0, 150, 0));
  EXPECT_EQ(c.At(9, 60), RGB(255, 255, 255));
  EXPECT_EQ(c.At(110, 60), RGB(255, 255, 255));
  EXPECT_EQ(c.At(60, 120), RGB(255, 255, 255));
}

TEST(WizardDrawing, DamagedPicturesAreRefused) {
  // A whole file here is 54 + 4 rows of 12 = 102 bytes. Each later case starts from a fresh copy,
  // so just one header field is wrong at a time.
  std::vector<uint8_t> good = SolidPicture(4, 4, RGB(1, 2, 3));
  Picture p;
  EXPECT_TRUE(ReadPicture(good.data(), uint32_t(good.size()), &p));
  EXPECT_FALSE(ReadPicture(good.data(), uint32_t(good.size() - 1), &p));  // pixels cut short
  EXPECT_FALSE(ReadPicture(good.data(), 40, &p));                         // header cut short
  EXPECT_FALSE(ReadPicture(nullptr, 0, &p));
  auto header = [&](std::vector<uint8_t>& f) {
    return reinterpret_cast<BITMAPINFOHEADER*>(f.data() + 14);
  };
  std::vector<uint8_t> f = good;
  header(f)->biClrUsed = 100000;  // a colour table far past the file
  EXPECT_FALSE(ReadPicture(f.data(), uint32_t(f.size()), &p));
  f = good;
  header(f)->biHeight = -4;  // top-down: not tiled or centred
  EXPECT_FALSE(ReadPicture(f.data(), uint32_t(f.size()), &p));
  f = good;
  header(f)->biWidth = 0x7FFFFFFF;  // the row size would overflow 32 bits
  EXPECT_FALSE(ReadPicture(f.data(), uint32_t(f.size()), &p));
}

TEST(WizardDrawing, PaletteOfAShortColourTable) {
  // The colour table must follow the header directly in memory, as it does in a bitmap file.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } picture = {};
  picture.header.biSize = 40;
  picture.header.biBitCount = 8;
  picture.header.biClrUsed = 2;
  // RGBQUAD lists blue first, so this entry is red 10, green 20, blue 30.
  picture.colours[1] = RGBQUAD{30, 20, 10, 0};
  HDC screen = GetDC(nullptr);
  HPALETTE palette = MakePicturePalette(screen, &picture.header);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(palette);
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(palette, 0, 256, e), 256u);
  EXPECT_EQ(e[1].peRed, 10);
  EXPECT_EQ(e[1].peGreen, 20);
  EXPECT_EQ(e[1].peBlue, 30);
  EXPECT_EQ(e[100].peRed + e[100].peGreen + e[100].peBlue, 0);  // past the table: black
  DeleteObject(palette);
  picture.header.biBitCount = 24;
  // At 24 bits the pixels hold their colours themselves, so no palette is made even though
  // biClrUsed is still 2.
  EXPECT_EQ(MakePicturePalette(nullptr, &picture.header), nullptr);
}

TEST_F(PanelWindow, ProgressPercentIsClamped) {
  Box(1009, 10, 10, 200, 20);
  Box(1010, 220, 10, 40, 20);
  ProgressWindow = window;
  SetProgress(250);
  char text[16] = "";
  GetDlgItemTextA(window, 1010, text, sizeof text);
  EXPECT_STREQ(text, "100%");
  EXPECT_EQ(ProgressPercent, 100u);
  SetProgress(42);
  GetDlgItemTextA(window, 1010, text, sizeof text);
  EXPECT_STREQ(text, "42%");
  // ProgressWindow is global and would otherwise keep the handle that TearDown destroys.
  ProgressWindow = nullptr;
  SetProgress(7);  // no page: nothing is drawn, nothing breaks
  EXPECT_EQ(ProgressPercent, 7u);
}

TEST(WizardDrawing, PageColoursLeaveEditsAlone) {
  FaceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  Canvas c(4, 4);
  for (UINT message : {WM_CTLCOLORSTATIC, WM_CTLCOLORDLG, WM_CTLCOLORBTN, WM_CTLCOLORMSGBOX}) {
    // A marker colour set before each message shows whether the handler changed the background
    // colour.
    SetBkColor(c.dc, RGB(1, 2, 3));
    EXPECT_EQ(DefaultPageMessage(nullptr, message, WPARAM(c.dc), 0), INT_PTR(FaceBrush)) << message;
    EXPECT_EQ(GetBkColor(c.dc), GetSysColor(COLOR_BTNFACE)) << message;
  }
  for (UINT message : {WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX, WM_CTLCOLORSCROLLBAR}) {
    SetBkColor(c.dc, RGB(1, 2, 3));
    EXPECT_EQ(DefaultPageMessage(nullptr, message, WPARAM(c.dc), 0), 0) << message;
    EXPECT_EQ(GetBkColor(c.dc), RGB(1, 2, 3)) << message;
  }
  DeleteObject(FaceBrush);
  FaceBrush = nullptr;
}

}  // namespace
