// The page table, the page runner and the page loop.
#include "startup/page_loop.h"

#include "startup/run_state.h"
#include "ui/archive_view.h"
#include "ui/wizard.h"

struct PageRow {
  uint8_t templateIndex;
  DLGPROC procedure;
};

static const PageRow PageTable[PageCount] = {
    {5, WelcomePageProc}, {3, InformationPageProc}, {8, LanguagePageProc},
    {2, FolderPageProc},  {5, ReadyPageProc},       {4, ProgressPageProc},
    {6, FinishPageProc},  {10, ClosingPageProc},
};

int RunPage(int index, DLGPROC procedure, LPARAM value) {
  PageResult = 0;
  OwnedTemplate copy(index);
  if (!copy.get()) return ResultNext;
  HWND page = CreateDialogIndirectParamA(Wide.instance, copy.dialog(), Wide.frameDialog,
                                         procedure, value);
  if (!page) return ResultCancel;
  MSG msg;
  while (!PageResult) {
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
      PageResult = ResultCancel;
      break;
    }
    if (IsDialogMessageA(Wide.frameDialog, &msg) || IsDialogMessageA(page, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  DestroyWindow(page);
  CurrentPage = nullptr;
  return PageResult;
}

void RunWizard() {
  bool single = SinglePageMode();
  CurrentPosition = single ? int(Archive.startPage) : int(PageWelcome);
  // A single page outside the table ends the wizard at once.
  if (CurrentPosition >= PageCount) return;
  for (;;) {
    const PageRow& row = PageTable[CurrentPosition];
    int r = RunPage(row.templateIndex, row.procedure, 0);
    if (single) break;
    if (r == ResultNext) {
      CurrentPosition = CurrentPosition < PageClosing ? CurrentPosition + 1 : -1;
    } else if (r == ResultCancel) {
      CurrentPosition = CurrentPosition < PageClosing ? PageClosing : -1;
    } else if (r == ResultBack) {
      if (CurrentPosition > 0) --CurrentPosition;
    }
    if (CurrentPosition < 0) break;
  }
}
