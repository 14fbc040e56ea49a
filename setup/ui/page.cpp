// Common page behaviour: set-up, buttons, ending a page, routing, colours, the shared font.
#include "base/run_state.h"
#include "ui/archive_view.h"
#include "ui/wizard.h"
#include "win32/memory.h"

// Gives the wizard's pages a common set-up and common ways to finish. A page calls InitPage on
// WM_INITDIALOG, which places it in the frame, fills in its texts and resets the frame's buttons,
// so a page's own captions must be set afterwards. A page ends once PageResult is no longer 0, by
// way of EndPage, GoToPage, ConfirmCancel or FrameCancel. SetButtons keeps its bits in
// ButtonStates, where FrameCancel later finds whether to ask. Frame and pages share DialogFont,
// which is replaced only when the character set changes.
int CurrentPosition;
int PageResult;
uint32_t ButtonStates;
HWND CurrentPage;
HFONT DialogFont;
HBRUSH FaceBrush;

bool SinglePageMode() { return Archive.startPage != 0xFFFF; }

HWND CreateWizardDialog(const DLGTEMPLATE* dialog, HWND parent, DLGPROC procedure) {
  return (Wide.unicodeWindows ? CreateDialogIndirectParamW : CreateDialogIndirectParamA)(
      Wide.instance, dialog, parent, procedure, 0);
}

void SetControlText(HWND page, int id, const char* text) {
  if (HWND control = GetDlgItem(page, id)) SetShownText(control, text);
}

static void GiveDialogFont(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageA(child, WM_SETFONT, WPARAM(DialogFont), FALSE);
}

void ApplyDialogFont(HWND dialog) {
  static LOGFONTA look;  // the first dialog's font, at normal weight
  if (!DialogFont) {
    HFONT font = HFONT(SendMessageA(dialog, WM_GETFONT, 0, 0));
    // Without a readable font DialogFont stays null, and the next dialog is tried instead.
    if (!font || !GetObjectA(font, sizeof look, &look)) return;
    look.lfWeight = FW_NORMAL;
  }
  // Shown through the wide functions, a language's letters need not be the system's: the
  // font is made in the character set of the language's code page, and made again, for
  // the frame as well, when the language changes to one of another set.
  BYTE charset = look.lfCharSet;
  CHARSETINFO info;
  // With TCI_SRCCODEPAGE the call takes the code page number itself in the pointer argument, not
  // an address. Without a code page or a match the present character set stays.
  if (UINT codePage = ShownCodePage())
    if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t(codePage)), &info, TCI_SRCCODEPAGE))
      charset = BYTE(info.ciCharset);
  if (!DialogFont || charset != look.lfCharSet) {
    look.lfCharSet = charset;
    HFONT previous = DialogFont;
    if (HFONT made = CreateFontIndirectA(&look)) DialogFont = made;
    if (!DialogFont) return;
    // WM_SETFONT passes no ownership, so the frame's controls get the new font before the old one
    // is deleted.
    if (previous && previous != DialogFont) {
      GiveDialogFont(Wide.frameDialog);
      DeleteObject(previous);
    }
  }
  GiveDialogFont(dialog);
}

static const int ButtonIds[3] = {IdBack, IdNext, IdCancel};

void SetButtons(uint32_t states) {
  ButtonStates = states;
  // Bit i belongs to ButtonIds[i]: states 5 enables Back and Cancel and disables Next. Bit 8
  // reaches no control.
  for (int i = 0; i < 3; ++i)
    EnableWindow(GetDlgItem(Wide.frameDialog, ButtonIds[i]), (states >> i) & 1);
}

// Combined bits, such as 3, give 0, and the callers then change nothing.
static int ButtonId(uint32_t button) {
  return button == ButtonBack     ? IdBack
         : button == ButtonNext   ? IdNext
         : button == ButtonCancel ? IdCancel
                                  : 0;
}

void SetButtonCaption(uint32_t button, TextId caption) {
  if (int id = ButtonId(button)) SetControlText(Wide.frameDialog, id, GetText(caption));
}

void EndPage(uint32_t button) {
  int id = ButtonId(button);
  if (id) PageResult = id == IdBack ? ResultBack : id;
}

void GoToPage(int page) {
  // One short of the target, since ending with Next moves on by one: for page 5 this stores 4.
  CurrentPosition = page - 1;
  EndPage(ButtonNext);
}

INT_PTR ReportHandled(HWND page) {
  // A dialog procedure's return value only tells that the message was handled; the sender receives
  // what stands in DWL_MSGRESULT.
  SetWindowLongA(page, DWL_MSGRESULT, 1);
  return 1;
}

void FocusNext() { SetFocus(GetDlgItem(Wide.frameDialog, IdNext)); }

void InitPage(HWND page, uint32_t states) {
  CurrentPage = page;
  ApplyDialogFont(page);
  RECT r;
  GetWindowRect(GetDlgItem(Wide.frameDialog, IdPlaceholder), &r);
  POINT p = {r.left, r.top};
  ScreenToClient(Wide.frameDialog, &p);
  SetWindowPos(page, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

  // A position outside the page table falls back to the welcome texts.
  int list = CurrentPosition >= 0 && CurrentPosition < PageCount
                 ? int(PageTextLists[CurrentPosition])
                 : int(ListWelcome);
  const char* title = GetText(list, PageTitleText);
  const char* caption = GetText(TextSetupCaption);
  SetShownText(Wide.mainWindow, caption);
  if (*title) {
    if (Wide.setupFlags & SetupBackgroundMode) {
      SetShownText(Wide.frameDialog, title);
    } else if (OwnedBlock<char> text(1024); text) {
      // At most 500 + 3 + 500 characters and the terminator, 1004 bytes, go into the block of
      // 1024.
      wsprintfA(text, "%.500s - %.500s", caption, title);
      SetShownText(Wide.mainWindow, text);
    }
  }
  for (int n = PageFirstLineText; n <= PageLineTexts; ++n)
    SetControlText(page, IdLine1 + n - PageFirstLineText, GetText(list, n));
  // ButtonIds is in the order of the buttons' captions in ListButtons.
  for (int i = 0; i < 3; ++i)
    SetControlText(Wide.frameDialog, ButtonIds[i], GetText(ListButtons, i));
  if (SinglePageMode()) states |= ButtonNoConfirm;
  SetButtons(states);
}

void DropEndOfRunActions() {
  Wide.readmeEntry = nullptr;
  Wide.runProgramEntry = nullptr;
  Wide.screenSaverEntry = nullptr;
}

bool ConfirmCancel(TextId question) {
  if (ShowMessage(GetText(question), MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  ShowMessage(GetText(TextErrorCancelled), MB_ICONINFORMATION);
  PageResult = ResultCancel;
  DropEndOfRunActions();
  return true;
}

void FrameCancel() {
  // Unlike ConfirmCancel, this path keeps the end-of-run actions.
  if (ButtonStates & ButtonNoConfirm)
    PageResult = ResultCancel;
  else
    ConfirmCancel(TextLeaveSetupQuestion);
}

INT_PTR DefaultPageMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      SetBkColor(HDC(wParam), GetSysColor(COLOR_BTNFACE));
      // The colour messages are an exception among dialog messages: the brush is returned
      // directly, not through DWL_MSGRESULT.
      return INT_PTR(FaceBrush);
  }
  return 0;
}
