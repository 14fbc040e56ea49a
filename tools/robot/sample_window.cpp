// A small window for the robot's own test: a text, an edit field, a check box, two
// radio buttons and Back/Next/Cancel, with message boxes behind Next and Cancel.
// The exit code tells what the robot set: 40 + 1 (box checked) + 2 (second radio)
// + 4 (edit reads "typed").
#include <windows.h>

namespace {

// Stays null until CreateWindowExA returns in WinMain, so SampleProc works on its own window
// argument for messages that arrive during creation.
HWND g_main;

// Needs g_main set first, as it is the parent. For a child window the menu parameter carries the
// control's id, which GetDlgItem and WM_COMMAND use later.
HWND Control(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
  return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, g_main,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// Reads the live controls, so it must run before the window is destroyed. Untouched controls give
// 40; box checked, second radio chosen and "typed" entered give 40 + 1 + 2 + 4 = 47.
int ExitValue() {
  char text[64];
  GetDlgItemTextA(g_main, 101, text, sizeof text);
  int value = 40;
  if (IsDlgButtonChecked(g_main, 102) == BST_CHECKED) value += 1;
  if (IsDlgButtonChecked(g_main, 104) == BST_CHECKED) value += 2;
  // The comparison is exact and minds case: "Typed" adds nothing.
  if (lstrcmpA(text, "typed") == 0) value += 4;
  return value;
}

LRESULT CALLBACK SampleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == 2) {
        if (MessageBoxA(window, "Go to page 2?", "Sample", MB_YESNO | MB_ICONQUESTION) == IDYES) {
          SetDlgItemTextA(window, 100, "Page 2");
          EnableWindow(GetDlgItem(window, 1), TRUE);
        } else {
          SetDlgItemTextA(window, 100, "Stayed on page 1");
        }
        return 0;
      }
      if (LOWORD(wParam) == 3) {
        if (MessageBoxA(window, "Quit the sample?", "Sample", MB_OKCANCEL) == IDOK) {
          // Taken before DestroyWindow, which destroys the child controls too.
          int value = ExitValue();
          DestroyWindow(window);
          PostQuitMessage(value);
        }
        return 0;
      }
      break;
    case WM_CLOSE:
      DestroyWindow(window);
      // Closing by the title bar gives 0, distinct from the 40 to 47 of a confirmed Cancel.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = SampleProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "RobotSample";
  RegisterClassA(&wc);
  g_main =
      CreateWindowExA(0, "RobotSample", "Robot sample", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                      100, 100, 360, 220, nullptr, nullptr, instance, nullptr);
  Control("STATIC", "Page 1", 0, 10, 10, 300, 20, 100);
  Control("EDIT", "", WS_BORDER, 10, 35, 200, 22, 101);
  Control("BUTTON", "Check", BS_AUTOCHECKBOX, 10, 62, 200, 20, 102);
  // WS_GROUP starts the radio group; the second button lacks it and so joins, and choosing one
  // clears the other.
  Control("BUTTON", "First", BS_AUTORADIOBUTTON | WS_GROUP, 10, 84, 100, 20, 103);
  Control("BUTTON", "Second", BS_AUTORADIOBUTTON, 120, 84, 100, 20, 104);
  HWND back = Control("BUTTON", "< Back", BS_PUSHBUTTON, 10, 140, 80, 26, 1);
  Control("BUTTON", "Next >", BS_PUSHBUTTON, 100, 140, 80, 26, 2);
  Control("BUTTON", "Cancel", BS_PUSHBUTTON, 190, 140, 80, 26, 3);
  CheckDlgButton(g_main, 103, BST_CHECKED);
  EnableWindow(back, FALSE);
  ShowWindow(g_main, show);
  MSG msg;
  // Stops on 0, which is WM_QUIT, and also on -1, an error.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // WM_QUIT carries the value given to PostQuitMessage here.
  return int(msg.wParam);
}
