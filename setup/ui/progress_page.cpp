// Progress page: installs one file per timer tick, or as many as fit in the archive's
// time budget (ChunkProgressPacing); draws the block bar off-screen.
#include "core/ui/wizard_logic.h"
#include "install/hooks.h"
#include "install/install.h"
#include "system/after_install.h"
#include "ui/archive_view.h"
#include "ui/progress.h"
#include "ui/wizard.h"
#include "win32/gdi.h"
#include "win32/memory.h"

HWND ProgressWindow;
uint32_t ProgressPercent;
static bool Installing;  // the installation started and is not finished
static UINT_PTR InstallTimer;
static bool CancelQuestionOpen;

enum : int { TimerId = 11 };

void SetProgress(uint32_t value) {
  if (value > 100) value = 100;
  // Many small files share a percentage: the bar and its text change only with it.
  if (value == ProgressPercent) return;
  ProgressPercent = value;
  DrawProgress(ProgressWindow, nullptr);
}

void ShowFileName(const char* path) {
  char text[PathSize];
  lstrcpynA(text, path, PathSize);
  ShortenPath(text, 30);
  // A path, in the system's code page.
  SetDlgItemTextA(ProgressWindow, IdFileName, text);
}

void DrawProgress(HWND page, HDC dc) {
  if (!page) return;
  HDC own = nullptr;
  if (!dc && !(dc = own = GetDC(page))) return;
  char percent[16];
  wsprintfA(percent, "%d%%", int(ProgressPercent));
  SetDlgItemTextA(page, IdPercent, percent);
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

bool AskForDisk(uint32_t disk) {
  char message[ErrorTextSize];
  FormatOne(message, GetText(TextDiskPrompt), 'd', nullptr, disk);
  if (ShowMessage(message, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) return true;
  return !ConfirmCancel(TextCancelInstallQuestion);
}

static const InstallHooks PageHooks = {ShowFileName, SetProgress, AskForDisk, nullptr};

// After the last step: the after-install step, then on to the finish page, which shows
// what the installation came to. A cancellation confirmed at the disk prompt has ended
// the page already; it stays a cancellation.
static void FinishInstallation() {
  int outcome = AfterInstall();
  Installing = false;
  if (outcome != ErrorCancelled && !SinglePageMode()) GoToPage(PageFinish);
}

static void InstallRest() {
  while (InstallNextFile() == StepInstalled) {
  }
  FinishInstallation();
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
      SetInstallHooks(&PageHooks);
      if (!StartInstallation()) {
        Installing = true;
        CancelQuestionOpen = false;
        // The page is painted before the first tick in any case (a timer's message comes
        // after painting): with batched steps it need not wait the 100 ms first.
        StartTimer(page, Archive.pacing.budgetMs ? Archive.pacing.delayMs : 100);
      }
      return 1;
    case WM_TIMER: {
      if (!Installing || CancelQuestionOpen) return 0;
      KillTimer(page, TimerId);
      InstallTimer = 0;
      // The timer stays stopped for the whole tick: a question of the one-file step
      // cannot start another step inside it. With a budget the tick goes on with the
      // next file until the budget has passed, so messages (painting, Cancel) wait no
      // longer than that.
      const ProgressPacing pacing = Archive.pacing;
      DWORD start = GetTickCount();
      StepResult step;
      do step = InstallNextFile();
      while (step == StepInstalled && pacing.budgetMs && !CancelQuestionOpen &&
             GetTickCount() - start < pacing.budgetMs);
      if (step != StepInstalled)
        FinishInstallation();
      else
        StartTimer(page, pacing.budgetMs ? pacing.delayMs : 50);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IdCancel && !SinglePageMode()) {
        // Left set once the user confirms: no further file is installed before the page
        // closes.
        CancelQuestionOpen = true;
        if (!ConfirmCancel(TextCancelInstallQuestion)) CancelQuestionOpen = false;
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
      SetInstallHooks(nullptr);
      break;
  }
  return DefaultPageMessage(page, message, wParam, lParam);
}
