// walker.exe: walks a setup program's wizard the way a first-time user does, for
// `setwright preview`, and pictures every page and message box on the way. It runs in a
// throwaway Wine prefix that setwright made for it: the setup really installs there.
//
//   walker.exe --setup PATH --language N --out FOLDER --dialogs FILE --pages NAME,NAME,...
//              [--background] [--spare FOLDER] [--code-page N]
//
// --pages      the pages the wizard will show, in order (welcome, information, language,
//              folder, ready, progress, finish, closing), as setwright reckons from the
//              archive; the walker presses Next through them
// --dialogs    the setup's dialog table as stored (the frame's font is made from it, as
//              the setup makes it, to measure the texts)
// --spare      removable-media mode: the setup runs as the copy of a disk that lacks its
//              data volumes, which lie in FOLDER; when it asks for the next disk they are
//              moved beside it and the prompt is answered
// --code-page  the code page the language's texts are written in: the setup then makes
//              its dialog font in that code page's character set, and so does the walker
//
// Pictures are written to FOLDER as NAME.bmp (24 bits, the window as the screen shows it).
// Standard output carries the report, one record a line, fields separated by tabs (texts
// in UTF-8 with backslash, tab, line feed and carriage return as \\, \t, \n and \r):
//   shot NAME KIND FILE WIDTH HEIGHT TEXT   KIND page, box or screen; TEXT a box's text
//   picture WIDTH HEIGHT                    the frame's picture box, in pixels
//   cut SHOT WHERE ID NEEDW NEEDH ROOMW ROOMH TEXT
//                                           a text that does not fit its control; WHERE is
//                                           page, frame or browser
//   keys SHOT LETTER WHERE ID TEXT [WHERE ID TEXT]...
//                                           one access key used by several controls
//   note TEXT                               something the walk met and went past
//   error TEXT                              the walk could not go on
//   done                                    the walk ended as planned
// Exit code 0 after "done", 1 after "error", 2 for a command line it cannot follow.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "core/archive/dialogs.h"
#include "robot.h"
#include "win32/text_room.h"

namespace {

struct Options {
  std::wstring setup, out, dialogs, spare;
  std::vector<std::string> pages;
  int language = 0;
  UINT codePage = 0;
  bool background = false;
};

Options g_options;
DWORD g_pid = 0;
HANDLE g_process = nullptr;
HFONT g_font = nullptr;
bool g_pictureReported = false;

std::string Utf8(const std::wstring& text) { return robot::Utf8FromWide(text); }

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

void Record(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
  line += "\n";
  fwrite(line.data(), 1, line.size(), stdout);
  fflush(stdout);
}

int Fail(const std::string& what) {
  std::string detail = robot::LastError();
  Record({"error", Escaped(detail.empty() ? what : what + ": " + detail)});
  return 1;
}

INT_PTR CALLBACK QuietDialogProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG;
}

// The dialog font as the setup makes it: the frame template's font, at normal weight.
void MakeDialogFont() {
  HANDLE file = CreateFileW(g_options.dialogs.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  DWORD size = file == INVALID_HANDLE_VALUE ? 0 : GetFileSize(file, nullptr);
  std::vector<BYTE> table(size == INVALID_FILE_SIZE ? 0 : size);
  DWORD got = 0;
  if (!table.empty()) ReadFile(file, table.data(), size, &got, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  int slot = g_options.background ? TemplateFrameBackground : TemplateFrame;
  if (got != size || size < 4u * (slot + 1)) return;
  DWORD at = *reinterpret_cast<const DWORD*>(&table[4 * slot]);
  if (at >= size) return;
  // A copy that is not shown (and aligned, as the dialog manager wants it).
  DWORD length = size - at < 16384 ? size - at : 16384;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16384);
  BYTE* copy = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
  if (!copy) return;
  memcpy(copy, &table[at], length);
  bool extended = length >= 4 && *reinterpret_cast<DWORD*>(copy) == 0xFFFF0001;
  DWORD* style = reinterpret_cast<DWORD*>(copy + (extended ? 12 : 0));
  if (length >= 16) *style &= ~DWORD(WS_VISIBLE);
  // The frame is a child window: it needs a parent, one that is never shown.
  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  HWND frame =
      CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(copy),
                                 parent, QuietDialogProc, 0);
  if (frame) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(frame, WM_GETFONT, 0, 0));
    LOGFONTW logical;
    if (font && GetObjectW(font, sizeof logical, &logical) == sizeof logical) {
      logical.lfWeight = FW_NORMAL;
      CHARSETINFO info;
      if (g_options.codePage &&
          TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t(g_options.codePage)), &info,
                               TCI_SRCCODEPAGE))
        logical.lfCharSet = BYTE(info.ciCharset);
      g_font = CreateFontIndirectW(&logical);
    }
    DestroyWindow(frame);
  }
  if (parent) DestroyWindow(parent);
  if (!g_font)
    Record({"note", "the frame's font could not be made: texts measured in the system font"});
  GlobalUnlock(block);
  GlobalFree(block);
}

HFONT MeasuringFont() { return g_font ? g_font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

// Waits until the windows have painted what they were asked to: no update region left,
// and a moment for the display to show it.
void Settle(std::initializer_list<HWND> windows) {
  Sleep(80);
  robot::WaitFor(
      [&] {
        for (HWND w : windows)
          if (w && IsWindow(w) && GetUpdateRect(w, nullptr, FALSE)) return false;
        return true;
      },
      "the windows to paint", 2000);
  robot::ClearError();
  Sleep(70);
}

bool WriteBitmap(const std::wstring& path, int width, int height, const BYTE* rows, int stride) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BITMAPFILEHEADER head = {};
  BITMAPINFOHEADER info = {};
  head.bfType = 0x4D42;
  head.bfOffBits = sizeof head + sizeof info;
  head.bfSize = head.bfOffBits + DWORD(stride) * height;
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;  // bottom-up, as BMP files are read everywhere
  info.biPlanes = 1;
  info.biBitCount = 24;
  DWORD put = 0;
  bool ok = WriteFile(file, &head, sizeof head, &put, nullptr) &&
            WriteFile(file, &info, sizeof info, &put, nullptr);
  for (int y = height - 1; ok && y >= 0; --y)
    ok = WriteFile(file, rows + size_t(y) * stride, stride, &put, nullptr) && put == DWORD(stride);
  CloseHandle(file);
  return ok;
}

// Pictures `rect` of the screen as NAME.bmp and records it.
bool Capture(const std::string& name, const char* kind, RECT rect, const std::string& text = "") {
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down in memory
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap && memory;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
    GdiFlush();
    std::wstring file = robot::WideFromUtf8(name) + L".bmp";
    ok = ok && WriteBitmap(g_options.out + L"\\" + file, width, height,
                           static_cast<const BYTE*>(bits), (width * 3 + 3) & ~3);
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!ok) {
    Record({"note", Escaped("no picture of " + name + " could be taken")});
    return false;
  }
  Record({"shot", name, kind, name + ".bmp", std::to_string(width), std::to_string(height),
          Escaped(text)});
  return true;
}

RECT WindowRect(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return r;
}

struct Control {
  HWND window;
  const char* where;
};

// The visible controls the user sees together: a page's and the frame's buttons.
std::vector<Control> ShownControls(HWND page, const char* pageWhere, HWND frame) {
  std::vector<Control> all;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (IsWindowVisible(c)) all.push_back({c, pageWhere});
  if (frame)
    for (int id : {int(IdBack), int(IdNext), int(IdCancel)})
      if (HWND b = GetDlgItem(frame, id))
        if (IsWindowVisible(b)) all.push_back({b, "frame"});
  return all;
}

// The letter a text makes its access key ("&&" is a plain ampersand), or 0.
wchar_t AccessKey(const std::wstring& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    wchar_t letter[2] = {text[i + 1], 0};
    CharUpperW(letter);
    return letter[0];
  }
  return 0;
}

bool TakesPrefix(HWND c) {
  wchar_t cls[16] = L"";
  GetClassNameW(c, cls, 16);
  LONG style = GetWindowLongW(c, GWL_STYLE);
  if (!lstrcmpiW(cls, L"Static")) return !(style & SS_NOPREFIX);
  return !lstrcmpiW(cls, L"Button") && (style & BS_TYPEMASK) != BS_OWNERDRAW;
}

// Measures every text the user sees with `page` against its control, and the access keys
// among them.
void Check(const std::string& shot, HWND page, const char* pageWhere, HWND frame) {
  HDC dc = GetDC(nullptr);
  std::map<wchar_t, std::vector<std::string>> keys;
  for (const Control& c : ShownControls(page, pageWhere, frame)) {
    std::wstring text = robot::GetWideText(c.window);
    if (text.empty()) continue;
    std::string id = std::to_string(GetDlgCtrlID(c.window));
    TextRoom room = ControlTextRoom(c.window);
    SIZE need = TextExtent(dc, MeasuringFont(), text.c_str(), room);
    if (TextCutOff(room, need))
      Record({"cut", shot, c.where, id, std::to_string(need.cx), std::to_string(need.cy),
              std::to_string(room.width), std::to_string(room.height), Escaped(Utf8(text))});
    if (!TakesPrefix(c.window)) continue;
    if (wchar_t key = AccessKey(text)) {
      auto& uses = keys[key];
      uses.insert(uses.end(), {c.where, id, Escaped(Utf8(text))});
    }
  }
  ReleaseDC(nullptr, dc);
  for (const auto& [key, uses] : keys) {
    if (uses.size() <= 3) continue;
    std::vector<std::string> fields = {"keys", shot, Utf8(std::wstring(1, key))};
    fields.insert(fields.end(), uses.begin(), uses.end());
    Record(fields);
  }
}

HWND Box() { return robot::FindMessageBox(g_pid, ""); }

HWND WaitBox(DWORD timeout = 0) {
  HWND box = nullptr;
  robot::WaitFor([&] { return (box = Box()) != nullptr; }, "a message box", timeout);
  return box;
}

std::string BoxText(HWND box) { return robot::GetText(GetDlgItem(box, 0xFFFF)); }

// Pictures an open box as NAME; returns its text.
std::string CaptureBox(const std::string& name, HWND box) {
  Settle({box});
  std::string text = BoxText(box);
  Capture(name, "box", WindowRect(box), text);
  return text;
}

bool Answer(HWND box, int id) {
  HWND button = GetDlgItem(box, id);
  if (!button) return false;
  PostMessageW(button, BM_CLICK, 0, 0);
  return robot::WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); },
                        "the message box to close");
}

// The answer that goes on with the installation and loses nothing: Yes to a question of
// the folder and ready pages, No to replacing a file already there, Ignore for a file
// in use, OK to a notice.
int GoOnAnswer(HWND box, bool onProgress) {
  if (GetDlgItem(box, IDYES)) return onProgress ? IDNO : IDYES;
  if (GetDlgItem(box, IDIGNORE)) return IDIGNORE;
  return IDOK;
}

// Moves a box off the screen, so that the page behind it can be pictured as it stands.
void PutAside(HWND box) {
  SetWindowPos(box, nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

struct Walk {
  HWND main = nullptr;
  HWND page = nullptr;
  int boxes = 0;
};

HWND Frame(const Walk& w) { return w.page ? GetParent(w.page) : nullptr; }

// What is pictured of a page: the main window in plain mode, the frame in background mode.
RECT PageRect(const Walk& w) {
  return WindowRect(g_options.background && Frame(w) ? Frame(w) : w.main);
}

void CapturePage(Walk& w, const std::string& name) {
  Settle({w.main, Frame(w), w.page});
  if (!g_pictureReported && Frame(w)) {
    if (HWND box = GetDlgItem(Frame(w), IdPicture)) {
      RECT r = WindowRect(box);
      Record({"picture", std::to_string(r.right - r.left), std::to_string(r.bottom - r.top)});
    }
    g_pictureReported = true;
  }
  Capture(name, "page", PageRect(w));
  // A page pictured again (the progress page, later on) is measured once.
  static std::vector<std::string> checked;
  for (const std::string& c : checked)
    if (c == name) return;
  checked.push_back(name);
  Check(name, w.page, "page", Frame(w));
}

// A page is a dialog inside the frame, itself inside the main window; while a page is
// being replaced, the frame alone may be the deepest dialog shown.
bool IsPage(const Walk& w, HWND window) {
  return window && IsWindowVisible(window) && GetParent(window) != w.main;
}

bool NewPage(Walk& w) {
  HWND before = w.page;
  HWND found = nullptr;
  bool ok = robot::WaitFor(
      [&] {
        found = robot::CurrentPage(w.main);
        return IsPage(w, found) && found != before;
      },
      "the next page");
  if (ok) w.page = found;
  return ok;
}

// After Next: the next page, or boxes first (each pictured and answered so as to go on).
bool NextThroughBoxes(Walk& w, const std::string& page) {
  HWND before = w.page;
  if (!robot::Click(Frame(w), IdNext)) return false;
  for (;;) {
    HWND box = nullptr, found = nullptr;
    if (!robot::WaitFor(
            [&] {
              if ((box = Box())) return true;
              found = robot::CurrentPage(w.main);
              return IsPage(w, found) && found != before;
            },
            "the page after the " + page + " page"))
      return false;
    if (!box) {
      w.page = found;
      return true;
    }
    std::string text = CaptureBox(page + "-box-" + std::to_string(++w.boxes), box);
    int answer = GoOnAnswer(box, false);
    if (!Answer(box, answer)) return false;
    if (answer == IDOK) {
      // A notice on the folder or ready page keeps the page: the walk cannot go on.
      robot::WaitFor([&] { return robot::CurrentPage(w.main) != before || Box(); },
                     "the page to change", 1500);
      robot::ClearError();
      HWND now = robot::CurrentPage(w.main);
      if (now == before && !Box()) {
        Record({"error", Escaped("the " + page + " page stays after the message \"" + text +
                                 "\": the setup cannot install into its default folder here")});
        return false;
      }
    }
  }
}

// The folder browser, opened from the folder page, pictured and closed.
void Browser(Walk& w) {
  HWND browse = GetDlgItem(w.page, IdBrowse);
  if (!browse || !IsWindowVisible(browse) || !IsWindowEnabled(browse)) return;
  PostMessageW(browse, BM_CLICK, 0, 0);
  HWND browser = nullptr;
  robot::WaitFor(
      [&] {
        browser = robot::FindTopWindowIf(g_pid, [](HWND window) {
          return GetDlgItem(window, IdBrowserFolder) && !GetDlgItem(window, 0xFFFF);
        });
        return browser != nullptr;
      },
      "the folder browser", 10000);
  if (!browser) {
    robot::ClearError();
    Record({"note", "the folder browser did not open"});
    return;
  }
  Settle({browser});
  Capture("browser", "page", WindowRect(browser));
  Check("browser", browser, "browser", nullptr);
  PostMessageW(GetDlgItem(browser, IdBrowserCancel), BM_CLICK, 0, 0);
  robot::WaitFor([&] { return !IsWindow(browser) || !IsWindowVisible(browser); },
                 "the folder browser to close");
}

// Moves the data volumes from the spare folder beside the program, as a user inserts the
// disk that holds them.
void InsertDisk() {
  WIN32_FIND_DATAW found;
  std::wstring pattern = g_options.spare + L"\\*";
  std::wstring disk = g_options.setup.substr(0, g_options.setup.find_last_of(L'\\'));
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    MoveFileW((g_options.spare + L"\\" + found.cFileName).c_str(),
              (disk + L"\\" + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

int Percent(HWND page) {
  std::string text = robot::GetControlText(page, IdPercent);
  int value = -1;
  if (sscanf(text.c_str(), "%d", &value) != 1) return -1;
  return value;
}

// The progress page: the cancel question at once, which the installation waits for (its
// picture, and the page's before the first file); then, as files go in one a tick, the
// installation stopped the same way once more, past a third of the way, for the page's
// picture part way (at the disk prompt instead, when there is one). Other boxes the
// installation asks are pictured and answered.
bool Progress(Walk& w) {
  HWND start = w.page;
  bool partWay = false;
  auto pause = [&](bool pictureBox) {
    if (!robot::Click(Frame(w), IdCancel)) return;
    if (HWND box = WaitBox(10000)) {
      if (pictureBox) CaptureBox("progress-cancel", box);
      PutAside(box);
      CapturePage(w, "progress");
      Answer(box, IDNO);
    }
    robot::ClearError();
  };
  pause(true);
  int seen = -1;
  DWORD began = GetTickCount();
  for (;;) {
    HWND now = robot::CurrentPage(w.main);
    if (IsPage(w, now) && now != start) {
      w.page = now;
      break;
    }
    if (GetTickCount() - began > robot::Timeout()) return Fail("the progress page did not end");
    if (HWND box = Box()) {
      bool disk = !g_options.spare.empty() && GetDlgItem(box, IDOK) && GetDlgItem(box, IDCANCEL);
      CaptureBox(disk ? "disk" : "progress-box-" + std::to_string(++w.boxes), box);
      if (disk) {
        PutAside(box);
        CapturePage(w, "progress");
        partWay = true;
        InsertDisk();
        Answer(box, IDOK);
      } else {
        Answer(box, GoOnAnswer(box, true));
      }
      continue;
    }
    int percent = Percent(w.page);
    if (!partWay && percent != seen && percent >= 34 && percent < 100) {
      partWay = true;
      pause(false);
    }
    seen = percent;
    Sleep(2);
  }
  return true;
}

// A second run, cancelled on its welcome page: the notice after a confirmed cancel.
bool CancelledRun(const std::wstring& command) {
  PROCESS_INFORMATION process;
  if (!robot::Start(Utf8(command), &process)) return false;
  g_pid = process.dwProcessId;
  Walk w;
  w.main = robot::WaitWindow("VorelClass", g_pid);
  bool ok = w.main && NewPage(w) && robot::Click(Frame(w), IdCancel);
  HWND box = ok ? WaitBox() : nullptr;
  ok = box && Answer(box, IDYES);
  if (ok && (box = WaitBox())) {
    CaptureBox("cancelled", box);
    Answer(box, IDOK);
  }
  if (ok && NewPage(w)) robot::Click(Frame(w), IdCancel);
  DWORD code = 0;
  if (!robot::WaitExit(process.hProcess, &code, 20000)) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ok;
}

int WalkWizard() {
  std::wstring quoted = L"\"" + g_options.setup + L"\"";
  std::wstring command = quoted;
  if (!g_options.spare.empty()) command += L" /S" + quoted + L" /DEL";
  command += L" /LANG=" + std::to_wstring(g_options.language);
  PROCESS_INFORMATION process;
  if (!robot::Start(Utf8(command), &process)) return Fail("the setup does not start");
  g_pid = process.dwProcessId;
  g_process = process.hProcess;
  Walk w;
  w.main = robot::WaitWindow("VorelClass", g_pid);
  if (!w.main) return Fail("the setup shows no window");
  for (size_t i = 0; i < g_options.pages.size(); ++i) {
    const std::string& name = g_options.pages[i];
    if (i == 0 && !NewPage(w)) return Fail("the setup shows no page");
    if (i == 0 && g_options.background) {
      Settle({w.main});
      Capture("screen", "screen", WindowRect(w.main));
    }
    if (name == "progress") {
      if (!Progress(w)) return 1;
      continue;
    }
    CapturePage(w, name);
    if (name == "welcome") {
      if (!robot::Click(Frame(w), IdCancel)) return Fail("Cancel on the welcome page");
      if (HWND box = WaitBox(10000)) {
        CaptureBox("cancel", box);
        if (!Answer(box, IDNO)) return Fail("the cancel question");
      }
    } else if (name == "folder") {
      Browser(w);
    } else if (name == "finish") {
      HWND run = GetDlgItem(w.page, IdRunProgram);
      // Nothing is started after the walk: the program would outlive it.
      if (run && IsWindowVisible(run) && robot::IsControlChecked(w.page, IdRunProgram))
        robot::Click(w.page, IdRunProgram);
    }
    if (name == "closing") {
      robot::Click(Frame(w), IdCancel);
      break;
    }
    if (i + 1 < g_options.pages.size() && !NextThroughBoxes(w, name))
      return Fail("the wizard did not go on from the " + name + " page");
  }
  DWORD code = 0;
  if (!robot::WaitExit(g_process, &code, 20000)) {
    TerminateProcess(g_process, 1);
    return Fail("the setup did not end after its closing page");
  }
  if (!CancelledRun(command)) Record({"note", "the notice after a cancel was not pictured"});
  Record({"done"});
  return 0;
}

bool ParseArguments() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return false;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    const wchar_t* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == L"--background") {
      g_options.background = true;
      continue;
    }
    if (!value) return false;
    ++i;
    if (a == L"--setup")
      g_options.setup = value;
    else if (a == L"--out")
      g_options.out = value;
    else if (a == L"--dialogs")
      g_options.dialogs = value;
    else if (a == L"--spare")
      g_options.spare = value;
    else if (a == L"--language")
      g_options.language = _wtoi(value);
    else if (a == L"--code-page")
      g_options.codePage = UINT(_wtoi(value));
    else if (a == L"--pages") {
      std::string list = Utf8(value) + ",";
      for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
        if (comma > at) g_options.pages.push_back(list.substr(at, comma - at));
    } else {
      return false;
    }
  }
  LocalFree(argv);
  return !g_options.setup.empty() && !g_options.out.empty() && !g_options.pages.empty();
}

}  // namespace

int main() {
  if (!ParseArguments()) {
    fprintf(stderr,
            "usage: walker.exe --setup PATH --language N --out FOLDER --dialogs FILE --pages "
            "NAME,... [--background] [--spare FOLDER] [--code-page N]\n");
    return 2;
  }
  MakeDialogFont();
  return WalkWizard();
}
