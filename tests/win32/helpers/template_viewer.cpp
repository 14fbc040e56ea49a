// Shows one dialog template of a built setup program the way the setup arranges it: the
// frame (template 0, or 1 in background mode) with a page placed at its control 1006, or
// the folder browser on its own. Sample texts fill the text controls so the layout can be
// judged on a screenshot. Exits 1 when a template cannot be created or lacks a control.
//   template_viewer.exe SETUP.EXE INDEX [MILLISECONDS]
// With "fit", it checks instead that one-line captions fit their controls: each line of
// the file (UTF-8) is "INDEX<TAB>ID<TAB>TEXT"; the text goes into control ID of template
// INDEX and is measured in that control's font. Exits 1 when any text does not fit.
//   template_viewer.exe SETUP.EXE fit TEXTS.TXT
// The setup must be built with compression 0, so that its dialog table is stored as is.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "win32/text_room.h"

// Pulls the dialog table out of a setup program and creates real dialogs from it, either to show
// one for a set time or to measure captions in its controls. LoadTable must succeed first, because
// it fills the table pointer and size that Template reads; the block stays allocated, since the
// templates handed out point into it. From there main either returns the result of Fit, which
// needs no message loop, or builds and fills windows and pumps messages until a timer posts the
// quit.
static unsigned char* g_table;
static DWORD g_size;

static DWORD U32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | (DWORD)p[3] << 24;
}

static bool LoadTable(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* b = (unsigned char*)malloc(n);
  if (!b || fread(b, 1, n, f) != (size_t)n) return false;
  fclose(f);
  long stub = -1;
  // The scan does not stop at a match, so the last marker in the file decides. The four bytes
  // after the marker are the file offset of the first record.
  for (long i = 0; i + 10 <= n; ++i)
    if (!memcmp(b + i, "wwgT)H", 6)) stub = (long)U32(b + i + 6);
  // Each record is an 8-byte header (id, flags, body length) followed by its body: one at 100 with
  // length 20 puts the next at 128. Without a marker the offset is still -1 and the walk never
  // starts.
  for (long p = stub; p >= 0 && p + 8 <= n;) {
    unsigned id = b[p] | b[p + 1] << 8, flags = b[p + 2] | b[p + 3] << 8;
    DWORD len = U32(b + p + 4);
    if (id == 0x7F7F || p + 8 + (long)len > n) break;
    // A record with flag bit 0 set is passed over even when its id matches, because its body could
    // not be used as it stands.
    if (id == 0x1239 && !(flags & 1)) {
      g_table = (unsigned char*)malloc(len);
      memcpy(g_table, b + p + 8, len);
      g_size = len;
      return true;
    }
    p += 8 + len;
  }
  return false;
}

// The table opens with 32-bit offsets counted from its own start. Template 7 has its offset in
// bytes 28 to 31, so a table shorter than 32 bytes yields NULL.
static LPCDLGTEMPLATEA Template(int i) {
  if ((DWORD)(4 * i + 4) > g_size) return NULL;
  DWORD off = U32(g_table + 4 * i);
  return off < g_size ? (LPCDLGTEMPLATEA)(g_table + off) : NULL;
}

static INT_PTR CALLBACK FrameProc(HWND w, UINT m, WPARAM, LPARAM) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    HWND panel = GetDlgItem(w, 1012);
    if (panel) {
      RECT r;
      GetWindowRect(panel, &r);
      // GetWindowRect answers in screen coordinates, but the paint DC draws in the frame's client
      // coordinates.
      MapWindowPoints(NULL, w, (POINT*)&r, 2);
      DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    }
    EndPaint(w, &ps);
    return TRUE;
  }
  return m == WM_INITDIALOG;
}

static INT_PTR CALLBACK PageProc(HWND, UINT m, WPARAM, LPARAM) {
  // The browser has its own timer, whose message arrives here and not in MainProc.
  if (m == WM_TIMER) PostQuitMessage(0);
  return m == WM_INITDIALOG;
}

static LRESULT CALLBACK MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_TIMER) PostQuitMessage(0);
  return DefWindowProcA(w, m, wp, lp);
}

// Names each absent control instead of stopping at the first; the result goes into the exit code
// while the dialog is still shown.
static int Missing(HWND dlg, const int* ids, int n, const char* what) {
  int bad = 0;
  for (int i = 0; i < n; ++i)
    if (!GetDlgItem(dlg, ids[i])) {
      printf("%s lacks control %d\n", what, ids[i]);
      bad = 1;
    }
  return bad;
}

static void Fill(HWND page) {
  static const struct {
    int id;
    const char* text;
  } samples[] = {
      {1000, "Welcome to the setup of Example Product"},
      {1001,
       "This wizard installs Example Product on your computer. A second sentence shows how longer "
       "texts wrap."},
      {1002,
       "Please close all other programs before you go on, so that files in use can be replaced."},
      {1003, "Click Next to go on, or Cancel to leave the setup."},
      {1004, "C:\\Program Files\\Example Product"},
      {1008, "C:\\Program Files\\...\\example.exe"},
      {1010, "42%"},
      {1014, "&View Readme"},
      {1015, "&Start Example Product now"},
      {1016, "3 MB"},
      {1017, "Space needed:"},
      {1018, "Space free:"},
      {1019, "1024 MB"},
      {1009, "&Folders:"},
      {1091, "Dri&ves:"},
      {101, "C:\\Program Files"},
  };
  for (size_t i = 0; i < sizeof samples / sizeof *samples; ++i)
    if (GetDlgItem(page, samples[i].id)) SetDlgItemTextA(page, samples[i].id, samples[i].text);
  for (int i = 0; i < 3; ++i) {
    HWND r = GetDlgItem(page, 1021 + i);
    if (!r) continue;
    EnableWindow(r, TRUE);
    ShowWindow(r, SW_SHOWNORMAL);
  }
  if (GetDlgItem(page, 1021)) CheckRadioButton(page, 1021, 1026, 1021);
  if (GetDlgItem(page, 1014)) ShowWindow(GetDlgItem(page, 1014), SW_SHOWNORMAL);
  if (GetDlgItem(page, 1015)) ShowWindow(GetDlgItem(page, 1015), SW_SHOWNORMAL);
}

static int Fit(HINSTANCE inst, HWND main, const char* file) {
  FILE* f = fopen(file, "rb");
  if (!f) return printf("cannot read %s\n", file), 2;
  HWND made[16] = {};
  int over = 0, lines = 0;
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    line[strcspn(line, "\r\n")] = 0;
    char* id_at = strchr(line, '\t');
    char* text = id_at ? strchr(id_at + 1, '\t') : NULL;
    if (!text) continue;
    *text++ = 0;
    int index = atoi(line), id = atoi(id_at + 1);
    if (index < 0 || index >= 16 || !Template(index)) return printf("no template %d\n", index), 1;
    if (!made[index])
      made[index] = CreateDialogIndirectParamA(inst, Template(index), main, PageProc, 0);
    HWND c = made[index] ? GetDlgItem(made[index], id) : NULL;
    if (!c) return printf("template %d has no control %d\n", index, id), 1;
    wchar_t w[512];
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, w, 512);
    if (n <= 0) return printf("line %d: not UTF-8\n", lines + 1), 1;
    SetWindowTextW(c, w);
    HDC dc = GetDC(c);
    // One line each: the captions measured here are meant for one.
    TextRoom room = ControlTextRoom(c);
    room.layout = TextOneLine;
    room.drawFlags = (room.drawFlags & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE;
    SIZE need = TextExtent(dc, (HFONT)SendMessageW(c, WM_GETFONT, 0, 0), w, room);
    ReleaseDC(c, dc);
    ++lines;
    if (need.cx > room.width) {
      printf("too wide: template %d control %d needs %ld px, has %d: %s\n", index, id, need.cx,
             room.width, text);
      over = 1;
    }
  }
  fclose(f);
  printf("%d captions measured\n", lines);
  return over || !lines;
}

int main(int argc, char** argv) {
  if (argc == 4 && !strcmp(argv[2], "fit") && LoadTable(argv[1])) {
    HWND main = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    return Fit(GetModuleHandleA(NULL), main, argv[3]);
  }
  if (argc < 3 || !LoadTable(argv[1])) {
    printf("usage: template_viewer SETUP.EXE INDEX [MS] (setup built with compression 0)\n");
    return 2;
  }
  int index = atoi(argv[2]);
  int ms = argc > 3 ? atoi(argv[3]) : 3000;
  HINSTANCE inst = GetModuleHandleA(NULL);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = inst;
  wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  wc.lpszClassName = "SwTemplateViewer";
  RegisterClassA(&wc);
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  HWND main = CreateWindowExA(0, wc.lpszClassName, "Template viewer", style, 0, 0, 400, 300, NULL,
                              NULL, inst, NULL);
  int bad = 0;
  static const int frame_ids[] = {1, 2, 1007, 1006, 1011, 1012};
  if (index == 7) {
    HWND b = CreateDialogIndirectParamA(inst, Template(7), main, PageProc, 0);
    if (!b) return printf("browser template does not create\n"), 1;
    static const int ids[] = {101,   1009,  1091,  1,     2,     0x440, 0x441,
                              0x442, 0x443, 0x480, 0x460, 0x461, 0x470, 0x471};
    bad |= Missing(b, ids, sizeof ids / sizeof *ids, "browser");
    Fill(b);
    SetWindowTextA(b, "Choose Folder");
    SendDlgItemMessageA(b, 0x461, LB_ADDSTRING, 0, (LPARAM) "[..]");
    SendDlgItemMessageA(b, 0x461, LB_ADDSTRING, 0, (LPARAM) "[Example]");
    SetWindowPos(b, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    ShowWindow(b, SW_SHOWNORMAL);
    SetTimer(b, 1, ms, NULL);
  } else {
    HWND frame = CreateDialogIndirectParamA(inst, Template(index == 1 ? 1 : 0), main, FrameProc, 0);
    if (!frame) return printf("frame template does not create\n"), 1;
    bad |= Missing(frame, frame_ids, sizeof frame_ids / sizeof *frame_ids, "frame");
    SetDlgItemTextA(frame, 1007, "< &Back");
    SetDlgItemTextA(frame, 1, "&Next >");
    SetDlgItemTextA(frame, 2, "Cancel");
    RECT fr;
    GetWindowRect(frame, &fr);
    AdjustWindowRectEx(&fr, style, FALSE, 0);
    SetWindowPos(main, NULL, 20, 20, fr.right - fr.left, fr.bottom - fr.top, SWP_NOZORDER);
    SetWindowPos(frame, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (index != 0 && index != 1) {
      HWND page = CreateDialogIndirectParamA(inst, Template(index), frame, PageProc, 0);
      if (!page) return printf("page template %d does not create\n", index), 1;
      RECT r;
      GetWindowRect(GetDlgItem(frame, 1006), &r);
      POINT pt = {r.left, r.top};
      ScreenToClient(frame, &pt);
      SetWindowPos(page, NULL, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      Fill(page);
    }
  }
  if (index != 7) {
    ShowWindow(main, SW_SHOWNORMAL);
    UpdateWindow(main);
  }
  SetTimer(main, 1, ms, NULL);
  MSG msg;
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return bad;
}
