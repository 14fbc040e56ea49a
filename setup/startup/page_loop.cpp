// The page table, the page runner and the page loop.
#include "startup/page_loop.h"

#include "base/run_state.h"
#include "ui/archive_view.h"
#include "ui/wizard.h"

// The procedure of each page of the page table (core/ui/pages.h), in its order.
static const DLGPROC PageProcedures[PageCount] = {
#define SW_PAGE_PROCEDURE(name, stored, slot, list, key, shown) name##PageProc,
    SW_PAGES(SW_PAGE_PROCEDURE)
#undef SW_PAGE_PROCEDURE
};

int RunPage(int index, DLGPROC procedure) {
  PageResult = 0;
  OwnedTemplate copy(index);
  if (!copy.get()) return ResultNext;
  HWND page = CreateWizardDialog(copy.dialog(), Wide.frameDialog, procedure);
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
  // The archive stores its single page by the page's number, which is not its position.
  CurrentPosition = single ? PageOfStoredNumber(Archive.startPage) : int(PageWelcome);
  // A single page outside the table ends the wizard at once.
  if (CurrentPosition >= PageCount) return;
  for (;;) {
    int r = RunPage(PageTemplateSlots[CurrentPosition], PageProcedures[CurrentPosition]);
    if (single) break;
    // Read after the page: the language page may have changed the language.
    CurrentPosition = NextPage(CurrentPosition, r, FactsOf(CurrentBlock, Archive.languageCount));
    if (CurrentPosition == WizardEnd) break;
  }
}
