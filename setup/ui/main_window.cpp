// The main window: a plain frame around the wizard, or the full-screen background with a
// tiled picture or a blue gradient and a shadowed title.
#include "base/run_state.h"
#include "core/ui/wizard_logic.h"
#include "ui/archive_view.h"
#include "ui/wizard.h"
#include "win32/gdi.h"
#include "win32/memory.h"

// Checks and draws the archive's bitmaps, paints the full-screen background and answers the main
// window's messages. ReadPicture accepts a bitmap file held in memory and gives out pointers into
// it, so the data must outlive the Picture; the palette and drawing code rely on its checks.
// PaintBackground tiles such a picture, or paints a gradient when there is none, and draws the
// title on top.
bool ReadPicture(const void* file, uint32_t size, Picture* picture) {
  // The bitmap's 14-byte file header comes first, then the info header.
  if (!file || size < 14 + sizeof(BITMAPINFOHEADER)) return false;
  const BITMAPINFOHEADER* h =
      reinterpret_cast<const BITMAPINFOHEADER*>(static_cast<const uint8_t*>(file) + 14);
  // A negative height would mean rows stored from the top down; such pictures are refused along
  // with empty, oversized and compressed ones.
  if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biWidth <= 0 || h->biHeight <= 0 ||
      h->biWidth > 0x4000 || h->biHeight > 0x4000 || h->biPlanes != 1 || h->biCompression != BI_RGB)
    return false;
  uint32_t bits = h->biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // A count of 0 means a full table for up to 8 bits, so 4 bits give 16 colours, and no table for
  // deeper pictures.
  uint32_t colours = h->biClrUsed ? h->biClrUsed : bits <= 8 ? 1u << bits : 0;
  if (colours > 256) return false;
  // Summed in 64 bits because biSize has no upper limit yet and could wrap a 32-bit sum past the
  // size test.
  uint64_t table = 14ull + h->biSize + 4ull * colours;
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which take 8 words or 32 bytes.
  uint64_t row = ((uint64_t(h->biWidth) * bits + 31) / 32) * 4;
  if (table + row * uint64_t(h->biHeight) > size) return false;
  // Only the 40-byte header is passed on, so the colour table must follow it directly.
  if (h->biSize != sizeof(BITMAPINFOHEADER)) return false;
  picture->header = h;
  picture->pixels = static_cast<const uint8_t*>(file) + table;
  return true;
}

HPALETTE MakePicturePalette(HDC dc, const BITMAPINFOHEADER* header) {
  // Null is also the answer for pictures that need no palette, and PicturePalette then does
  // nothing.
  if (header->biBitCount != 8) return nullptr;
  // The header and 256 entries: the record the headers declare holds only one.
  OwnedBlock<uint8_t> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  LOGPALETTE* palette = reinterpret_cast<LOGPALETTE*>(block.get());
  if (!palette) return nullptr;
  palette->palVersion = 0x300;
  palette->palNumEntries = 256;
  uint32_t colours = header->biClrUsed ? header->biClrUsed : 256;
  const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(header + 1);
  // Entries past a short colour table stay black rather than being read from the pixels.
  for (uint32_t i = 0; i < 256; ++i) {
    PALETTEENTRY& e = palette->palPalEntry[i];
    if (i < colours) {
      e.peRed = table[i].rgbRed;
      e.peGreen = table[i].rgbGreen;
      e.peBlue = table[i].rgbBlue;
    }
    e.peFlags = (i < 10 || i >= 246) ? PC_NOCOLLAPSE : 0;
  }
  // On an 8-bit palette display the system keeps ten colours at each end of the palette. Taking
  // them over leaves the picture the 236 entries between.
  if (GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL) == 8 &&
      (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
    GetSystemPaletteEntries(dc, 0, 10, palette->palPalEntry);
    GetSystemPaletteEntries(dc, 246, 10, palette->palPalEntry + 246);
  }
  return CreatePalette(palette);
}

PicturePalette::PicturePalette(HDC dc, const BITMAPINFOHEADER* header)
    : dc_(dc), palette_(MakePicturePalette(dc, header)), previous_(nullptr) {
  if (!palette_) return;
  previous_ = SelectPalette(dc, palette_, FALSE);
  RealizePalette(dc);
}

PicturePalette::~PicturePalette() {
  if (!palette_) return;
  // A palette cannot be deleted while it is selected, so the previous one goes back first. The
  // context must therefore outlive this object.
  SelectPalette(dc_, previous_, TRUE);
  DeleteObject(palette_);
}

void DrawPicture(HDC dc, int x, int y, int width, int height, const Picture& picture) {
  const BITMAPINFOHEADER* h = picture.header;
  if (width != h->biWidth || height != h->biHeight) {
    // HALFTONE is missing on the Windows 9x family, where the call returns 0 and plain stretching
    // is used instead.
    if (!SetStretchBltMode(dc, HALFTONE)) SetStretchBltMode(dc, COLORONCOLOR);
    // Windows asks for the brush origin to be set again after HALFTONE is chosen.
    SetBrushOrgEx(dc, 0, 0, nullptr);
  }
  // The header pointer can pass as a BITMAPINFO because ReadPicture made sure that the colour
  // table follows it directly.
  StretchDIBits(dc, x, y, width, height, 0, 0, h->biWidth, h->biHeight, picture.pixels,
                reinterpret_cast<const BITMAPINFO*>(h), DIB_RGB_COLORS, SRCCOPY);
}

static COLORREF GradientColour(int y, int height) { return RGB(0, 0, GradientBlue(y, height)); }

static void PaintGradient(HDC dc, const RECT& client, const RECT& update) {
  int height = client.bottom - client.top;
  if (height <= 0) return;
  // With more than 8 bits a pixel the gradient is dithered in bands of 8 rows; otherwise each row
  // gets a solid brush.
  if (GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL) > 8) {
    // A packed 8 x 8 picture of 24 bits: the header, then the pixels.
    OwnedBlock<uint8_t> block(sizeof(BITMAPINFOHEADER) + 192);
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(block.get());
    if (!h) return;
    h->biSize = 40;
    h->biWidth = 8;
    h->biHeight = 8;
    h->biPlanes = 1;
    h->biBitCount = 24;
    // A row of 8 pixels takes 24 bytes, already a multiple of 4, and 8 rows make 192.
    h->biSizeImage = 192;
    for (int y0 = 0; y0 < height; y0 += 8) {
      FillDitherPattern(reinterpret_cast<uint8_t*>(h + 1), y0, height);
      OwnedGdi<HBRUSH> brush(CreateDIBPatternBrushPt(h, DIB_RGB_COLORS));
      if (!brush) continue;
      ScopedSelection selected(dc, brush);
      RECT band = {client.left, y0, client.right, y0 + 8};
      FillRect(dc, &band, brush);
    }
    return;
  }
  // One brush a colour, selected while it is used; the context's own brush goes back at
  // the end.
  OwnedGdi<HBRUSH> brush;
  HGDIOBJ original = nullptr;
  COLORREF last = 0;
  for (int y = update.top; y <= update.bottom; ++y) {
    COLORREF colour = GradientColour(y, height);
    if (!brush || colour != last) {
      HBRUSH made = CreateSolidBrush(colour);
      if (!made) continue;
      HGDIOBJ previous = SelectObject(dc, made);
      // Only the first selection returns the context's own brush; later ones return a brush made
      // here.
      if (!brush) original = previous;
      // The new brush is already selected at this point, so the old one is free to be let go.
      brush.Reset(made);
      last = colour;
    }
    RECT line = {update.left, y, update.right, y + 1};
    FillRect(dc, &line, brush);
  }
  // Puts the context's brush back before the last one made here is released on return.
  if (brush) SelectObject(dc, original);
}

static void PaintBackground(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (dc) {
    // The tiles, the title's font and its place grow with the density.
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    Picture picture;
    // A missing or unacceptable picture falls back to the gradient.
    if (ReadPicture(Archive.backgroundBitmap.data, Archive.backgroundBitmap.size, &picture)) {
      const BITMAPINFOHEADER* h = picture.header;
      PicturePalette palette(dc, h);
      int w = AtDensity(h->biWidth, dpi), ht = AtDensity(h->biHeight, dpi);
      for (int y = 0; y < client.bottom; y += ht)
        for (int x = 0; x < client.right; x += w) DrawPicture(dc, x, y, w, ht, picture);
    } else {
      PaintGradient(dc, client, ps.rcPaint);
    }
    const char* title = static_cast<const char*>(Archive.backgroundTitle.data);
    uint32_t titleSize = Archive.backgroundTitle.size;
    const uint8_t* style = static_cast<const uint8_t*>(Archive.titleStyle.data);
    // The title must end inside its chunk; the style must be whole.
    int titleLength = 0;
    while (title && uint32_t(titleLength) < titleSize && title[titleLength]) ++titleLength;
    // An unterminated title is not drawn, because the widening gets no length and depends on the
    // zero. The style's 68 bytes are two colours of 4 bytes and a LOGFONTA of 60.
    if (title && titleLength && uint32_t(titleLength) < titleSize && style &&
        Archive.titleStyle.size >= 68) {
      LOGFONTA font;
      CopyMemory(&font, style + 8, sizeof font);
      // The face name comes from the archive and might fill its field without a final zero.
      font.lfFaceName[LF_FACESIZE - 1] = 0;
      font.lfHeight = AtDensity(font.lfHeight, dpi);
      font.lfWidth = AtDensity(font.lfWidth, dpi);
      OwnedGdi<HFONT> made(CreateFontIndirectA(&font));
      ScopedSelection selected(dc, made);
      SetBkMode(dc, TRANSPARENT);
      // Written in the first language's code page; the shadow first, below and right.
      const WCHAR* wide =
          WidenedTitle(title, Wide.unicodeWindows ? Archive.languages[0].codePage : 0);
      for (int pass = 0; pass < 2; ++pass) {
        // The first pass draws the shadow 14 units in with the style's first colour, the second
        // the title at 10 with the second colour.
        int at = AtDensity(pass ? 10 : 14, dpi);
        RECT r = {at, at, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SetTextColor(dc, ReadU32(style + 4 * pass));
        if (wide)
          DrawTextW(dc, wide, -1, &r, DT_NOPREFIX | DT_NOCLIP);
        else
          DrawTextA(dc, title, titleLength, &r, DT_NOPREFIX | DT_NOCLIP);
      }
    }
  }
  EndPaint(window, &ps);
}

// Messages come to the main window in the form its procedure was last set for.
static bool UnicodeMainWindow;

void MakeUnicodeWindow(HWND window) {
  SetWindowLongW(window, GWL_WNDPROC, LONG(MainWindowProc));
  // Set before the caption, whose message already reaches the window in its new form and must go
  // to the matching default procedure.
  UnicodeMainWindow = true;
  SetShownText(window, GetText(TextSetupCaption));
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    case WM_PAINT:
      // Without the background mode, or while the window is an icon, painting is left to the
      // default procedure.
      if ((Wide.setupFlags & SetupBackgroundMode) && !IsIconic(window)) {
        PaintBackground(window);
        if (Wide.frameDialog) RedrawWindow(Wide.frameDialog, nullptr, nullptr, RDW_FRAME);
        return 0;
      }
      break;
    case WM_ACTIVATEAPP:
      // The frame's title bar is drawn active or inactive along with the whole application.
      if (Wide.frameDialog) PostMessageA(Wide.frameDialog, WM_NCACTIVATE, wParam, 0);
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam itself, so they are masked off before
      // comparing.
      switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
        case SC_RESTORE:
          ShowWindow(Wide.frameDialog, SW_SHOWNORMAL);
          break;
        case SC_CLOSE:
          // Closing is only recorded as a cancel. Returning here keeps the default procedure from
          // destroying the window under the running wizard.
          PageResult = ResultCancel;
          return 0;
      }
      break;
  }
  // The default procedure must match the form the window procedure was set in, or texts in
  // messages would be misread.
  return (UnicodeMainWindow ? DefWindowProcW : DefWindowProcA)(window, message, wParam, lParam);
}
