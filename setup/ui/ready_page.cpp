// Ready page: the folder the installation writes to, and the read-only question.
#include "base/run_state.h"
#include "core/ui/wizard_logic.h"
#include "ui/archive_view.h"
#include "ui/wizard.h"
#include "win32/memory.h"

INT_PTR CALLBACK ReadyPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitPage(page, ButtonBack | ButtonNext | ButtonCancel);
    if (OwnedBlock<char> text(ErrorTextSize); text) {
      FormatOne(text, GetText(TextReadyFolder), 'p', Wide.installFolder, 0);
      SetControlText(page, IdLine2, text);
    }
    SetButtonCaption(ButtonNext, TextButtonInstall);
    FocusNext();
    return 0;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IdNext) {
    // A second click while the question is open is not a second question, nor an
    // answer to this one.
    static bool asking;
    if (asking) return ReportHandled(page);
    if (ReadOnlyFilesFound) {
      asking = true;
      int answer = ShowMessage(GetText(TextReadOnlyQuestion), MB_YESNO | MB_ICONQUESTION);
      asking = false;
      if (answer == IDNO) return ReportHandled(page);
    }
  }
  return DefaultPageMessage(page, message, wParam, lParam);
}
