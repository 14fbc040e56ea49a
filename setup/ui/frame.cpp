// The frame dialog: Back, Next and Cancel, the sunken panel and the picture box.
#include "base/run_state.h"
#include "core/ui/wizard_logic.h"
#include "ui/archive_view.h"
#include "ui/wizard.h"

// Drawing an empty text with ETO_OPAQUE fills the rectangle in the background colour, so no brush
// has to be made. The context keeps that colour afterwards.
void FillSolid(HDC dc, int x, int y, int width, int height, COLORREF colour) {
  SetBkColor(dc, colour);
  RECT r = {x, y, x + width, y + height};
  ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// `right` and `bottom` lie just outside the frame. The dark lines stop one pixel short, leaving
// the top right and bottom left corners to the light ones: in a frame from 0 to 100, the dark top
// line covers 0 to 98 and the light column stands at 99.
void DrawSunkenFrame(HDC dc, int left, int top, int right, int bottom, bool fill) {
  int w = right - left, h = bottom - top;
  if (fill) FillSolid(dc, left + 1, top + 1, w - 2, h - 2, GetSysColor(COLOR_BTNFACE));
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  FillSolid(dc, left, top, w - 1, 1, shadow);
  FillSolid(dc, left, top, 1, h - 1, shadow);
  FillSolid(dc, left, bottom - 1, w, 1, light);
  FillSolid(dc, right - 1, top, 1, h, light);
}

static bool ControlRect(HWND dialog, int id, RECT* r) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return false;
  GetWindowRect(control, r);
  ScreenToClient(dialog, reinterpret_cast<POINT*>(&r->left));
  ScreenToClient(dialog, reinterpret_cast<POINT*>(&r->right));
  return true;
}

// Out of line: inlined into its callers it makes the setup program's image larger.
__attribute__((noinline)) void DrawPicturePanel(HWND dialog, HDC dc, int id, const void* file,
                                                uint32_t size) {
  RECT box;
  if (!ControlRect(dialog, id, &box)) return;
  IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
  Picture picture;
  if (!ReadPicture(file, size, &picture)) return;
  const BITMAPINFOHEADER* h = picture.header;
  // At a higher density the box has grown with the dialog font: so does the picture.
  int dpi = GetDeviceCaps(dc, LOGPIXELSY), bw = box.right - box.left, bh = box.bottom - box.top;
  int w = PictureSpan(h->biWidth, bw, dpi), ht = PictureSpan(h->biHeight, bh, dpi);
  int px = box.left + (bw - w) / 2, py = box.top + (bh - ht) / 2;
  {
    PicturePalette palette(dc, h);
    DrawPicture(dc, px, py, w, ht, picture);
  }
  DrawSunkenFrame(dc, px, py, px + w, py + ht, false);
}

INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      RECT m, f;
      GetWindowRect(Wide.mainWindow, &m);
      GetWindowRect(frame, &f);
      int mw = m.right - m.left, mh = m.bottom - m.top;
      int fw = f.right - f.left, fh = f.bottom - f.top;
      int x = Wide.screenCentreX - fw / 2, y = Wide.screenCentreY - fh / 2;
      if (x > mw - fw) x = mw - fw;
      if (y > mh - fh) y = mh - fh;
      if (x < 0) x = 0;
      if (y < 0) y = 0;
      SetWindowPos(frame, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      ApplyDialogFont(frame);
      PostMessageA(frame, WM_NCACTIVATE, TRUE, 0);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(frame, &ps)) {
        RECT panel;
        if (ControlRect(frame, IdPanel, &panel))
          DrawSunkenFrame(dc, panel.left, panel.top, panel.right, panel.bottom, true);
        DrawPicturePanel(frame, dc, IdPicture, Archive.panelBitmap.data, Archive.panelBitmap.size);
      }
      EndPaint(frame, &ps);
      break;
    }
    case WM_COMMAND:
      if (CurrentPage && SendMessageA(CurrentPage, WM_COMMAND, wParam, lParam)) return 1;
      // Next and Back move the wizard only while they are enabled: a click or a key that
      // arrives for a disabled button (posted before the page changed, as a second click
      // on Install is) must not leave the progress page before the installation ran.
      switch (LOWORD(wParam)) {
        case IdNext:
          if (ButtonStates & ButtonNext) PageResult = ResultNext;
          break;
        case IdBack:
          if (ButtonStates & ButtonBack) PageResult = ResultBack;
          break;
        case IdCancel:
          FrameCancel();
          break;
      }
      return 1;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          ShowWindow(Wide.mainWindow, SW_MINIMIZE);
          break;
        case SC_CLOSE:
          // Taken here: the dialog's own Close handling would post a Cancel command that
          // the closing page, created next, would take as its end.
          PageResult = ResultCancel;
          return 1;
      }
      break;
  }
  return DefaultPageMessage(frame, message, wParam, lParam);
}
