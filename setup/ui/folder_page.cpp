// Folder page and the folder browser built on the old-style Save As dialog.
#include <windows.h>
#include <commdlg.h>

#include "base/run_state.h"
#include "core/ui/wizard_logic.h"
#include "ui/archive_view.h"
#include "ui/wizard.h"
#include "win32/memory.h"

// Lets the user type or browse to the install folder, shows the space needed and free, and decides
// whether Next may leave the page. The edit control's text goes through ReadFolder to
// SetInstallFolder; FolderNext then enters or creates that folder and checks the space. The
// browser is a Save As dialog with its own template, whose hook shares one buffer with
// BrowseInstallFolder through a static pointer, so only one browser can be open at a time.
static void ShowMegabytes(HWND page, int id, uint32_t megabytes) {
  char text[ErrorTextSize];
  FormatOne(text, GetText(TextFolderMegabytes), 'd', nullptr, megabytes);
  SetControlText(page, id, text);
}

static void ShowFree(HWND page) {
  uint32_t free = FreeKilobytes(Wide.installFolder);
  // The highest value stands for an unknown amount and is shown as 0.
  if (free == 0xFFFFFFFFu) free = 0;
  // Rounds up to whole megabytes: 1 KB gives 1 and 1025 KB gives 2. The sum is made in 64 bits so
  // that a count near the 32-bit limit does not wrap.
  ShowMegabytes(page, IdFree, uint32_t((uint64_t(free) + 1023) / 1024));
}

// The folder the edit control holds becomes the install folder.
static void ReadFolder(HWND page) {
  char folder[PathSize];
  GetDlgItemTextA(page, IdFolderEdit, folder, PathSize);
  SetInstallFolder(folder);
}

// Tests the folder by making it the current directory, offering to create it first.
static bool EnterFolder() {
  if (EnterInstallFolder()) return true;
  if (ShowMessage(GetText(TextFolderCreateQuestion), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  if (CreateInstallFolder()) return true;
  ShowMessage(GetText(TextFolderNotEntered), MB_ICONINFORMATION);
  return false;
}

static bool FolderNext(HWND page) {
  ReadFolder(page);
  if (!EnterFolder()) return false;
  SetControlText(page, IdLine2, GetText(TextFolderChecking));
  SetControlText(page, IdLine3, "");
  SetControlText(page, IdLine4, "");
  // Paints the status text now, since no paint message is handled while CheckSpace runs.
  UpdateWindow(page);
  int r = CheckSpace();
  // Too little space is only a question, and Yes clears the error. Any other error is reported and
  // keeps the user on the page.
  if (r == ErrorDiskSpace) {
    if (ShowMessage(GetText(TextErrorDiskSpace), MB_YESNO | MB_ICONQUESTION) == IDYES) r = 0;
  } else if (r) {
    // The message is joined in the first half; the error text is made in the second.
    OwnedBlock<char> text(2 * ErrorTextSize);
    if (text) {
      FormatErrorText(text + ErrorTextSize, r);
      // The limit leaves room for the two line feeds: at most ErrorTextSize - 3 characters are
      // copied, so with the line feeds and the final zero the text still fits the first half.
      lstrcpynA(text, GetText(TextFolderCheckFailed), ErrorTextSize - 2);
      lstrcatA(text, "\n\n");
      int used = lstrlenA(text);
      // The rest of the first half bounds this copy, so it cannot run into the second half it
      // reads from.
      lstrcpynA(text + used, text + ErrorTextSize, ErrorTextSize - used);
      ShowMessage(text, MB_ICONINFORMATION);
    }
  }
  if (!r) return true;
  // The lines the status text replaced.
  for (int n = 2; n <= PageLineTexts; ++n)
    SetControlText(page, IdLine1 + n - 1, GetText(ListFolder, n));
  return false;
}

INT_PTR CALLBACK FolderPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitPage(page, ButtonBack | ButtonNext | ButtonCancel);
    SetDlgItemTextA(page, IdFolderEdit, Wide.installFolder);
    SetControlText(page, IdNeededLabel, GetText(TextFolderNeededLabel));
    SetControlText(page, IdFreeLabel, GetText(TextFolderFreeLabel));
    ShowMegabytes(page, IdNeeded, NeededMegabytes(CurrentFiles));
    ShowFree(page);
    const Language* language = CurrentBlock;
    // Without a current language block, or without its FolderEditable flag, the folder is only
    // displayed: the edit control is read-only and Browse is disabled.
    if (language && (language->flags & FolderEditable)) {
      SetFocus(GetDlgItem(page, IdFolderEdit));
      return 0;
    }
    SendDlgItemMessageA(page, IdFolderEdit, EM_SETREADONLY, TRUE, 0);
    EnableWindow(GetDlgItem(page, IdBrowse), FALSE);
    return 1;
  }
  if (message == WM_COMMAND) {
    int id = LOWORD(wParam);
    if (id == IdBrowse) {
      // Takes over what was typed, so that the browser starts from it.
      ReadFolder(page);
      BrowseInstallFolder(page);
      SetDlgItemTextA(page, IdFolderEdit, Wide.installFolder);
    } else if (!SinglePageMode()) {
      // The notification code is not looked at: each message from the edit control stores the text
      // and refreshes the free space, which thus follows the typing.
      if (id == IdFolderEdit) {
        ReadFolder(page);
        ShowFree(page);
      } else if (id == IdNext) {
        // Reported as handled, the command stops here and the frame does not move on. After a
        // success it falls through, and the frame turns it into ResultNext.
        if (!FolderNext(page)) return ReportHandled(page);
      }
    }
  }
  return DefaultPageMessage(page, message, wParam, lParam);
}

// ---- Folder browser -------------------------------------------------------------------

static UINT SelectionMessage;
// Points to a buffer of PathSize characters owned by BrowseInstallFolder, and is null while no
// browser is open.
static char* BrowserFolder;
// Set once the hook has handled WM_INITDIALOG; selection messages that come earlier are ignored,
// so they cannot replace the starting folder.
static bool HookReady;

static UINT_PTR CALLBACK BrowserHook(HWND browser, UINT message, WPARAM wParam, LPARAM) {
  // If the message could not be registered its number is 0, which would match WM_NULL; hence the
  // second test.
  if (message == SelectionMessage && SelectionMessage && HookReady) {
    char full[PathSize];
    // The dialog makes the selected folder the current directory, so "." resolves to it. A result
    // of 0 is a failure and one of PathSize or more did not fit; both leave the buffer alone.
    DWORD n = GetFullPathNameA(".", PathSize, full, nullptr);
    if (n && n < PathSize) {
      lstrcpynA(BrowserFolder, full, PathSize);
      OemToCharA(BrowserFolder, BrowserFolder);
      SetDlgItemTextA(browser, IdBrowserFolder, BrowserFolder);
    }
    return 0;
  }
  if (message == WM_INITDIALOG) {
    ApplyDialogFont(browser);
    SetDlgItemTextA(browser, IdBrowserFolder, BrowserFolder);
    HookReady = true;
    SetShownText(browser, GetText(TextBrowserTitle));
    SetControlText(browser, IdBrowserFoldersLabel, GetText(TextBrowserFoldersLabel));
    SetControlText(browser, IdBrowserDrivesLabel, GetText(TextBrowserDrivesLabel));
    SetControlText(browser, IdBrowserOk, GetText(TextBrowserOk));
    SetControlText(browser, IdBrowserCancel, GetText(TextBrowserAndProgressCancel));
    // Centred on the parent, or on the screen if there is none. A parent 400 wide at 0 and a
    // browser 500 wide give x = -50, which is raised to 0.
    RECT b, p = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    GetWindowRect(browser, &b);
    if (HWND parent = GetParent(browser)) GetWindowRect(parent, &p);
    int bw = b.right - b.left, bh = b.bottom - b.top;
    int x = p.left + (p.right - p.left - bw) / 2, y = p.top + (p.bottom - p.top - bh) / 2;
    SetWindowPos(browser, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return 1;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IdBrowserOk) {
    // The folder is taken from the field into the shared buffer, where BrowseInstallFolder finds
    // it; the dialog's own file name is not used. With an empty field no closing command is
    // posted.
    GetDlgItemTextA(browser, IdBrowserFolder, BrowserFolder, PathSize);
    if (*BrowserFolder) PostMessageA(browser, WM_COMMAND, IDABORT, 1);
  }
  return 0;
}

void BrowseInstallFolder(HWND owner) {
  if (!SelectionMessage) SelectionMessage = RegisterWindowMessageA("commdlg_LBSelChangedNotify");
  OwnedBlock<char> browserFolder(PathSize), fileName(PathSize);
  // The record in its old 76-byte form, the one the old-style dialog takes.
  OwnedBlock<uint8_t> recordBlock(76);
  OPENFILENAMEA* record = reinterpret_cast<OPENFILENAMEA*>(recordBlock.get());
  OwnedTemplate browser(TemplateBrowser);
  // If a block or the template cannot be had, no dialog opens and the install folder stays as it
  // is.
  if (record && browserFolder && fileName && browser.get()) {
    lstrcpynA(browserFolder, Wide.installFolder, PathSize);
    BrowserFolder = browserFolder;
    HookReady = false;
    record->lStructSize = 76;
    record->hwndOwner = owner;
    // The old-style dialog wants the locked template, not its handle.
    record->hInstance = static_cast<HINSTANCE>(browser.get());
    // The list ends with an empty string: the second zero is written out and the literal adds the
    // last one.
    record->lpstrFilter = "*.*\0*.*\0";
    record->nFilterIndex = 1;
    record->lpstrFile = fileName;
    record->nMaxFile = PathSize;
    record->lpstrInitialDir = browserFolder;
    // OFN_EXPLORER is left out on purpose: with a hook and a template this gives the old-style
    // dialog.
    record->Flags = OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE;
    record->lpfnHook = BrowserHook;
    if (GetSaveFileNameA(record)) SetInstallFolder(browserFolder);
  }
  // The buffer is freed on return, so the pointer must not outlive it.
  BrowserFolder = nullptr;
}
