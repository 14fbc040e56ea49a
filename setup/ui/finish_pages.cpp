// Finish page (outcome, readme, program to run, restart) and closing page.
#include "archive/stub.h"
#include "base/run_state.h"
#include "core/ui/wizard_logic.h"
#include "install/install.h"
#include "install/replace.h"
#include "system/integration.h"
#include "ui/archive_view.h"
#include "ui/wizard.h"
#include "win32/memory.h"

// Drives the wizard's last two pages. The finish page calls InstallationOutcome while it is set up
// and then, by Wide.errorCode, either spreads an error text over its lines or offers the readme,
// the program to run and a restart. The closing page hands its caption to a window the user sees
// and waits for a command. Both pages end by setting PageResult. The small helpers pass over a
// control that the page's template lacks.
static RECT ScreenRect(HWND page, int id) {
  RECT r = {0, 0, 0, 0};
  if (HWND control = GetDlgItem(page, id)) GetWindowRect(control, &r);
  return r;
}

static void Show(HWND page, int id, int how) {
  if (HWND control = GetDlgItem(page, id)) ShowWindow(control, how);
}

static bool Visible(HWND page, int id) {
  HWND control = GetDlgItem(page, id);
  return control && IsWindowVisible(control);
}

static void ShowError(HWND page) {
  RECT main = ScreenRect(page, IdLine1), below = ScreenRect(page, IdLine3);
  Show(page, IdLine2, SW_HIDE);
  Show(page, IdLine3, SW_HIDE);
  if (HWND control = GetDlgItem(page, IdLine1))
    SetWindowPos(control, nullptr, 0, 0, main.right - main.left, below.bottom - main.top,
                 SWP_NOMOVE | SWP_NOZORDER);
  // The message is made in the second half, the page's text from it in the first.
  OwnedBlock<char> text(2 * ErrorTextSize);
  if (text) {
    FormatErrorText(text + ErrorTextSize, Wide.errorCode);
    FormatOne(text, GetText(TextFinishError), 's', text + ErrorTextSize, 0);
    SetControlText(page, IdLine1, text);
  }
  DropEndOfRunActions();
}

static void ShowSuccess(HWND page) {
  bool single = SinglePageMode();
  bool readmeOffered = false;
  if (Wide.readmeEntry || single) {
    const char* caption = GetText(TextFinishReadmeButton);
    if (*caption) {
      SetControlText(page, IdReadme, caption);
      Show(page, IdReadme, SW_SHOWNORMAL);
      readmeOffered = true;
    } else {
      // Without a caption for the button there is nothing to click, so the readme opens at once.
      ShowReadme();
    }
  }
  bool moved = false;
  const char* runCaption = GetText(TextFinishRunCheckBox);
  if ((Wide.runProgramEntry || single) && *runCaption) {
    SetControlText(page, IdRunProgram, runCaption);
    Show(page, IdRunProgram, SW_SHOWNORMAL);
    if (!readmeOffered && !*GetText(TextFinishLine2)) {
      RECT box = ScreenRect(page, IdRunProgram), readme = ScreenRect(page, IdReadme);
      POINT at = {box.left, readme.top};
      // A child window is placed in its parent's client coordinates, while ScreenRect gives screen
      // ones.
      ScreenToClient(page, &at);
      if (HWND control = GetDlgItem(page, IdRunProgram))
        SetWindowPos(control, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      SetControlText(page, IdLine2, GetText(TextFinishLine3));
      SetControlText(page, IdLine3, "");
      moved = true;
    }
  }
  SetControlText(page, IdLine4, "");
  if (RestartNeeded) {
    int line;
    if (Visible(page, IdRunProgram))
      line = moved ? IdLine3 : IdLine4;
    else if (!readmeOffered && !*GetText(TextFinishLine2))
      line = IdLine2;
    else if (!*GetText(TextFinishLine3))
      line = IdLine3;
    else
      line = IdLine4;
    SetControlText(page, line, GetText(TextFinishRestartNote));
  }
}

static void Restart() {
  if (Wide.ntFamily) {
    HANDLE token;
    // The NT family refuses a restart unless the shutdown privilege is enabled in the process
    // token; other systems go straight to ExitWindowsEx.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
      return;
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
  }
  ExitWindowsEx(EWX_REBOOT, 0);
}

INT_PTR CALLBACK FinishPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Must come before InitPage, which chooses the buttons by this flag: after an error no restart
    // is offered.
    if (Wide.errorCode) RestartNeeded = false;
    // Back has no page to return to here, so it serves as the Restart button; its IdBack command
    // is answered by Restart below.
    InitPage(page, ButtonNext | ButtonNoConfirm | (RestartNeeded ? uint32_t(ButtonBack) : 0u));
    if (RestartNeeded) SetButtonCaption(ButtonBack, TextButtonRestart);
    Show(page, IdReadme, SW_HIDE);
    if (GetDlgItem(page, IdRunProgram)) {
      CheckDlgButton(page, IdRunProgram, Wide.runAfterSetup ? BST_CHECKED : BST_UNCHECKED);
      Show(page, IdRunProgram, SW_HIDE);
    }
    InstallationOutcome();
    if (Wide.errorCode)
      ShowError(page);
    else
      ShowSuccess(page);
    FocusNext();
    return 0;
  }
  if (message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case IdNext:
      case IdCancel:
        PageResult = ResultCancel;
        return ReportHandled(page);
      case IdBack:
        Restart();
        return ReportHandled(page);
      case IdReadme:
        ShowReadme();
        return ReportHandled(page);
      case IdRunProgram:
        // Stored at each click, so Next has nothing left to read from the page.
        Wide.runAfterSetup = IsDlgButtonChecked(page, IdRunProgram) == BST_CHECKED;
        return ReportHandled(page);
    }
  }
  return DefaultPageMessage(page, message, wParam, lParam);
}

INT_PTR CALLBACK ClosingPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitPage(page, ButtonCancel | ButtonNoConfirm);
    HWND captioned = (Wide.setupFlags & SetupBackgroundMode) ? Wide.frameDialog : Wide.mainWindow;
    // The template's text, moved in the form the windows hold it (at most 99 characters).
    auto send = Wide.unicodeWindows ? SendMessageW : SendMessageA;
    WCHAR caption[100];
    // If the caption control is missing nothing is copied, and this zero makes the text an empty
    // string in either form.
    caption[0] = 0;
    send(GetDlgItem(page, IdClosingCaption), WM_GETTEXT, 100, LPARAM(caption));
    send(captioned, WM_SETTEXT, 0, LPARAM(caption));
    return 1;
  }
  if (message == WM_COMMAND) {
    if (LOWORD(wParam) == IdWebLink) {
      char address[StubWebAddressSize];
      StubWebAddress(address, sizeof address);
      if (*address) OpenDocument(address, ".htm");
    } else {
      // The id of the control becomes the page's result as it stands.
      PageResult = LOWORD(wParam);
      return ReportHandled(page);
    }
  }
  return DefaultPageMessage(page, message, wParam, lParam);
}
