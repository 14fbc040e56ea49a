#pragma once
// The wizard's shared user-interface state and the behaviour every page has in common.
#include <windows.h>
#include <stdint.h>

#include "core/archive/dialogs.h"
#include "core/archive/texts.h"
#include "core/ui/pages.h"
#include "core/ui/wizard_logic.h"

// Buttons by their bits in ButtonStates; bit 8: Cancel ends the page without a question.
enum : uint32_t { ButtonBack = 1, ButtonNext = 2, ButtonCancel = 4, ButtonNoConfirm = 0x100 };

extern int CurrentPosition;  // page that runs or runs next; -1 ends the loop
extern int PageResult;       // 0 while the page runs
extern uint32_t ButtonStates;
extern HWND CurrentPage;
extern HFONT DialogFont;
extern HBRUSH FaceBrush;

bool SinglePageMode();

void InitPage(HWND page, uint32_t states);
void SetButtons(uint32_t states);
void SetButtonCaption(uint32_t button, TextId caption);
void EndPage(uint32_t button);
void GoToPage(int page);
INT_PTR ReportHandled(HWND page);
INT_PTR DefaultPageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ApplyDialogFont(HWND dialog);
// The Cancel rule of the frame (confirmation unless bit 8 of ButtonStates is set).
void FrameCancel();
// Asks `question` (Yes, No); on Yes tells the user that the setup is cancelled, forgets
// the end-of-run actions and ends the page with Cancel. True when cancelled. The frame's
// Cancel, the progress page's and the disk prompt's all ask through here.
bool ConfirmCancel(TextId question);
// Forgets the readme, the program to run and the screen saver.
void DropEndOfRunActions();
// Gives the keyboard focus to the frame's Next button (pages then answer WM_INITDIALOG 0).
void FocusNext();
// Text of a control of `page` (if it exists) := a text of the current language
// (SetShownText).
void SetControlText(HWND page, int id, const char* text);

// Main window and frame.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Makes the main window a Unicode window (its procedure gets the wide form of every
// message) and gives it the setup caption (unicodeWindows, base/run_state.h).
void MakeUnicodeWindow(HWND window);
// A dialog of the wizard (the frame, a page) from a template: a Unicode dialog when the
// texts are shown through the wide functions, so that the template's own texts keep
// every character.
HWND CreateWizardDialog(const DLGTEMPLATE* dialog, HWND parent, DLGPROC procedure);
INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
void FillSolid(HDC dc, int x, int y, int width, int height, COLORREF colour);
void DrawSunkenFrame(HDC dc, int left, int top, int right, int bottom, bool fill);
// A bitmap file as carried by the archive: header at 14, colour table, then pixels.
struct Picture {
  const BITMAPINFOHEADER* header;
  const void* pixels;
};
// Reads a bitmap chunk; false when absent or damaged (bounds checked against `size`).
bool ReadPicture(const void* file, uint32_t size, Picture* picture);
HPALETTE MakePicturePalette(HDC dc, const BITMAPINFOHEADER* header);
// Draws the picture at (x, y) with `width` x `height` pixels: an enlarged one smoothly
// (halftone; where the system lacks it, the 9x family, colour on colour).
void DrawPicture(HDC dc, int x, int y, int width, int height, const Picture& picture);
// The palette of an 8-bit picture, selected into a context and realized for the scope,
// then taken out again and deleted; nothing for pictures of other depths.
class PicturePalette {
 public:
  PicturePalette(HDC dc, const BITMAPINFOHEADER* header);
  PicturePalette(const PicturePalette&) = delete;
  PicturePalette& operator=(const PicturePalette&) = delete;
  ~PicturePalette();

 private:
  HDC dc_;
  HPALETTE palette_;
  HPALETTE previous_;
};
// The picture centred in control `id` of `dialog`, clipped to it, with a sunken border.
void DrawPicturePanel(HWND dialog, HDC dc, int id, const void* file, uint32_t size);

// The procedure of each page of the page table (core/ui/pages.h).
#define SW_PAGE_PROCEDURE(name, stored, slot, list, key, shown) \
  INT_PTR CALLBACK name##PageProc(HWND, UINT, WPARAM, LPARAM);
SW_PAGES(SW_PAGE_PROCEDURE)
#undef SW_PAGE_PROCEDURE

// Folder browser on the old-style Save As dialog, opened at the install folder: the folder
// chosen becomes the install folder.
void BrowseInstallFolder(HWND owner);
