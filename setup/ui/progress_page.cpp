// Progress page: installs one file per timer tick, draws the block bar off-screen.
#include "core/ui/wizard_logic.h"
#include "startup/run_state.h"
#include "system/after_install.h"
#include "ui/archive_view.h"
#include "ui/progress.h"
#include "ui/wizard.h"
#include "win32/gdi.h"
#include "win32/memory.h"

HWND ProgressWindow;
uint32_t ProgressPercent;
bool Installing;
static UINT_PTR InstallTimer;
static bool CancelQuestionOpen;

enum : int { TimerId = 11 };

void SetProgress(uint32_t value) {
  ProgressPercent = value > 100 ? 100 : value;
  DrawProgress(ProgressWindow, nullptr);
}

void ShowFileName(const char* path) {
  OwnedBlock<char> text(PathSize);
  if (!text) return;
  lstrcpynA(text, path, PathSize);
  ShortenPath(text, 30);
  SetControlText(ProgressWindow, IdFileName, text);
}

void DrawProgress(HWND page, HDC dc) {
  if (!page) return;
  HDC own = nullptr;
  if (!dc && !(dc = own = GetDC(page))) return;
  char percent[16];
  wsprintfA(percent, "%d%%", int(ProgressPercent));
  SetControlText(page, IdPercent, percent);
  RECT r;
  HWND bar = GetDlgItem(page, IdBar);
  if (bar) {
    GetWindowRect(bar, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    POINT at = {r.left, r.top};
    ScreenToClient(page, &at);
    OwnedMemoryDc memory(dc);
    OwnedGdi<HBITMAP> bitmap(memory ? CreateCompatibleBitmap(dc, w, h) : nullptr);
    if (bitmap) {
      ScopedSelection selected(memory, bitmap);
      FillSolid(memory, 0, 0, w, h, GetSysColor(COLOR_BTNFACE));
      COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
      FillSolid(memory, 0, 0, w, 1, shadow);
      FillSolid(memory, 0, 0, 1, h, shadow);
      FillSolid(memory, w - 1, 0, 1, h, light);
      FillSolid(memory, 0, h - 1, w, 1, light);
      OwnedGdi<HBRUSH> brush(CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION)));
      if (brush) {
        int count = ProgressBlockCount(w, h, ProgressPercent);
        for (int k = 0; k < count; ++k) {
          BarBlock b = ProgressBlock(k, h);
          RECT block = {b.left, b.top, b.right, b.bottom};
          FillRect(memory, &block, brush);
        }
        BitBlt(dc, at.x, at.y, w, h, memory, 0, 0, SRCCOPY);
      }
    }
  }
  if (own) ReleaseDC(page, own);
}

static void InstallRest() {
  while (InstallNextFile(ProgressWindow)) {
  }
  AfterInstall();
}

static void StartTimer(HWND page, UINT delay) {
  InstallTimer = SetTimer(page, TimerId, delay, nullptr);
  if (!InstallTimer) InstallRest();
}

INT_PTR CALLBACK ProgressPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      ProgressWindow = page;
      InitPage(page, ButtonCancel);
      SetButtonCaption(ButtonCancel, TextBrowserAndProgressCancel);
      if (StartInstallation()) {
        CancelQuestionOpen = false;
        StartTimer(page, 100);
      }
      return 1;
    case WM_TIMER:
      if (!Installing || CancelQuestionOpen) return 0;
      KillTimer(page, TimerId);
      InstallTimer = 0;
      if (!InstallNextFile(page)) AfterInstall();
      else StartTimer(page, 50);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IdCancel && !SinglePageMode()) {
        CancelQuestionOpen = true;
        if (ShowMessage(GetText(TextCancelInstallQuestion), MB_YESNO | MB_ICONQUESTION) == IDYES) {
          ShowMessage(GetText(TextErrorCancelled), MB_ICONINFORMATION);
          PageResult = ResultCancel;
          DropEndOfRunActions();
        } else {
          CancelQuestionOpen = false;
        }
        return ReportHandled(page);
      }
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(page, &ps);
      if (dc) DrawProgress(page, dc);
      EndPaint(page, &ps);
      return 0;
    }
    case WM_DESTROY:
      if (InstallTimer) {
        KillTimer(page, TimerId);
        InstallTimer = 0;
      }
      ProgressWindow = nullptr;
      break;
  }
  return DefaultPageMessage(page, message, wParam, lParam);
}
