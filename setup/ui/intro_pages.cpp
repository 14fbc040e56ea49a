// Welcome, information and language pages. When each is shown is its row of the page
// table (core/ui/pages.h).
#include "base/run_state.h"
#include "ui/archive_view.h"
#include "ui/wizard.h"

// Handles the welcome, information and language pages, which mostly set up their buttons and leave
// the other messages to DefaultPageMessage. Only the language page keeps a choice: it names a
// radio button for each language of the archive and passes the checked one to SelectLanguage.
INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitPage(page, ButtonNext | ButtonCancel);
    return 1;
  }
  return DefaultPageMessage(page, message, wParam, lParam);
}

INT_PTR CALLBACK InformationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitPage(page, ButtonBack | ButtonNext | ButtonCancel);
    FocusNext();
    // Zero keeps the dialog manager from setting its default focus over the one from FocusNext.
    return 0;
  }
  return DefaultPageMessage(page, message, wParam, lParam);
}

INT_PTR CALLBACK LanguagePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitPage(page, ButtonBack | ButtonNext | ButtonCancel);
    for (int i = 0; i < Archive.languageCount; ++i) {
      HWND button = GetDlgItem(page, IdFirstLanguage + i);
      // The template may hold fewer buttons than the archive has languages; those without one are
      // passed over.
      if (!button) continue;
      const Language* language = LanguageAt(i);
      // Each name in its own language's code page.
      if (language && language->languageName)
        SetTextIn(button, language->languageName,
                  Wide.unicodeWindows ? Archive.languages[i].codePage : 0);
      EnableWindow(button, TRUE);
      ShowWindow(button, SW_SHOWNORMAL);
    }
    CheckRadioButton(page, IdFirstLanguage, IdLastLanguage, IdFirstLanguage + CurrentLanguage);
    FocusNext();
    return 0;
  }
  if (message == WM_COMMAND) {
    int id = LOWORD(wParam);
    if (id >= IdFirstLanguage && id <= IdLastLanguage) {
      for (int i = 0; i < Archive.languageCount; ++i)
        if (IsDlgButtonChecked(page, IdFirstLanguage + i) == BST_CHECKED) {
          SelectLanguage(i);
          // Sets the page up again after the change of language, so that it does not keep the
          // texts of the previous one.
          InitPage(page, ButtonBack | ButtonNext | ButtonCancel);
          break;
        }
    }
  }
  return DefaultPageMessage(page, message, wParam, lParam);
}
