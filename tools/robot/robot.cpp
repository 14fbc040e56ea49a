/*
 * Finds windows of another process, reads them and works them with window messages. Waits are
 * built on WaitFor, which polls a condition against a deadline; the conditions call the plain Find
 * and Get functions again at each poll, because windows come and go. Actions first wait for their
 * control, then post clicks and keys, or send text with a two-second bound. The default timeout
 * and the last error are shared by these functions: a later failure overwrites an earlier message,
 * and a success leaves it in place.
 */
#include "robot.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

namespace robot {
namespace {

// Generous by default: a bound only matters when something is wrong, and a loaded
// machine starting many Wine programs at once can take seconds to show a window.
DWORD InitialTimeout() {
  // The call returns the length without the terminator when the value fits and the needed size
  // when it does not, so a value too long for the buffer is ignored. "5000" gives 5000; "abc", "0"
  // and "-5" give 30000.
  char text[16];
  DWORD n = GetEnvironmentVariableA("SW_ROBOT_TIMEOUT_MS", text, sizeof text);
  long value = n > 0 && n < sizeof text ? atol(text) : 0;
  return value > 0 ? DWORD(value) : 30000;
}

DWORD g_timeout = InitialTimeout();
std::string g_lastError;

DWORD EffectiveTimeout(DWORD timeout) { return timeout ? timeout : g_timeout; }

std::string ClassOf(HWND window) {
  wchar_t name[256];
  int n = GetClassNameW(window, name, 256);
  return Utf8FromWide(std::wstring(name, n > 0 ? n : 0));
}

struct TopSearch {
  DWORD pid;
  const std::function<bool(HWND)>* match;
  HWND found;
};

BOOL CALLBACK FindTopProc(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TopSearch*>(param);
  if (!IsWindowVisible(window)) return TRUE;
  if (search->pid && WindowProcess(window) != search->pid) return TRUE;
  if (!(*search->match)(window)) return TRUE;
  search->found = window;
  return FALSE;
}

struct Descendants {
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectProc(HWND window, LPARAM param) {
  reinterpret_cast<Descendants*>(param)->windows.push_back(window);
  return TRUE;
}

// EnumChildWindows also visits grandchildren, so the list holds the whole tree below the root, not
// just one level.
std::vector<HWND> AllDescendants(HWND root) {
  Descendants all;
  EnumChildWindows(root, CollectProc, reinterpret_cast<LPARAM>(&all));
  return all.windows;
}

// A window and every ancestor up to `root` are visible.
bool ShownWithin(HWND window, HWND root) {
  // The style bit is read instead of calling IsWindowVisible, which would also depend on the root
  // and the windows above it.
  for (HWND w = window; w && w != root; w = GetParent(w))
    if (!(GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE)) return false;
  return true;
}

}  // namespace

void SetTimeout(DWORD milliseconds) { g_timeout = milliseconds; }
DWORD Timeout() { return g_timeout; }
const std::string& LastError() { return g_lastError; }
void ClearError() { g_lastError.clear(); }

std::string Utf8FromWide(const std::wstring& text) {
  // A length of zero makes the conversion call fail, so empty text is answered here. Otherwise the
  // first call measures and the second fills; since the length is passed, no terminator is
  // counted.
  if (text.empty()) return {};
  int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

bool WaitFor(const std::function<bool()>& condition, const std::string& what, DWORD timeout) {
  DWORD limit = EffectiveTimeout(timeout);
  DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives
    // 32.
    if (GetTickCount() - start >= limit) break;
    Sleep(10);
  }
  // One more look, since the condition may have come true after the last test.
  if (condition()) return true;
  char buffer[64];
  wsprintfA(buffer, "timed out after %lu ms waiting for ", static_cast<unsigned long>(limit));
  g_lastError = buffer + what;
  fprintf(stderr, "robot: %s\n", g_lastError.c_str());
  return false;
}

bool Start(const std::string& commandLine, PROCESS_INFORMATION* process) {
  // CreateProcessW may write to its command line, so it needs a buffer of our own. On success the
  // caller owns both handles in `process`.
  std::wstring line = WideFromUtf8(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      process)) {
    g_lastError = "cannot start: " + commandLine;
    fprintf(stderr, "robot: %s (error %lu)\n", g_lastError.c_str(), GetLastError());
    return false;
  }
  return true;
}

bool WaitExit(HANDLE process, DWORD* exitCode, DWORD timeout) {
  bool ended = WaitFor([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; },
                       "the process to end", timeout);
  if (ended && exitCode) GetExitCodeProcess(process, exitCode);
  return ended;
}

DWORD WindowProcess(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

HWND FindTopWindowIf(DWORD pid, const std::function<bool(HWND)>& match) {
  TopSearch search{pid, &match, nullptr};
  EnumWindows(FindTopProc, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindTopWindow(const std::string& className, DWORD pid) {
  return FindTopWindowIf(pid, [&](HWND window) { return ClassOf(window) == className; });
}

HWND WaitWindow(const std::string& className, DWORD pid, DWORD timeout) {
  HWND found = nullptr;
  WaitFor([&] { return (found = FindTopWindow(className, pid)) != nullptr; },
          "a window of class \"" + className + "\"", timeout);
  return found;
}

HWND CurrentPage(HWND mainWindow) {
  // The deepest visible dialog below the main window is the page.
  HWND page = nullptr;
  int bestDepth = -1;
  for (HWND w : AllDescendants(mainWindow)) {
    if (ClassOf(w) != "#32770" || !ShownWithin(w, mainWindow)) continue;
    int depth = 0;
    for (HWND p = w; p && p != mainWindow; p = GetParent(p)) ++depth;
    // A frame dialog at depth 1 loses to its page at depth 2; at equal depth the first one found
    // stays.
    if (depth > bestDepth) bestDepth = depth, page = w;
  }
  return page;
}

HWND FindControl(HWND root, int id) {
  HWND hidden = nullptr;
  HWND shown = nullptr;
  int shownDepth = -1;
  for (HWND w : AllDescendants(root)) {
    if (GetDlgCtrlID(w) != id) continue;
    // An id may occur in both a frame and its page. The deepest visible match wins, and the first
    // hidden one is returned just when none is visible.
    if (ShownWithin(w, root)) {
      int depth = 0;
      for (HWND p = w; p && p != root; p = GetParent(p)) ++depth;
      if (depth > shownDepth) shownDepth = depth, shown = w;
    } else if (!hidden) {
      hidden = w;
    }
  }
  return shown ? shown : hidden;
}

HWND WaitControl(HWND root, int id, DWORD timeout) {
  HWND found = nullptr;
  WaitFor([&] { return (found = FindControl(root, id)) != nullptr; },
          "control " + std::to_string(id), timeout);
  return found;
}

std::wstring GetWideText(HWND window) {
  if (!window) return {};
  DWORD_PTR length = 0;
  // A window that is gone or hung gives empty text, so an empty result can also mean that the text
  // could not be read.
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
    return {};
  // One extra character makes room for the terminator; resizing to the copied count removes it
  // again.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 2000, &copied);
  text.resize(copied);
  return text;
}

std::string GetText(HWND window) { return Utf8FromWide(GetWideText(window)); }

std::string GetControlText(HWND root, int id) { return GetText(FindControl(root, id)); }

bool WaitControlText(HWND root, int id, const std::string& expected, DWORD timeout) {
  std::string seen;
  bool ok = WaitFor([&] { return (seen = GetControlText(root, id)) == expected; },
                    "control " + std::to_string(id) + " to read \"" + expected + "\"", timeout);
  if (!ok) {
    g_lastError += " (it reads \"" + seen + "\")";
    fprintf(stderr, "robot: control %d reads \"%s\"\n", id, seen.c_str());
  }
  return ok;
}

bool SetEditText(HWND root, int id, const std::string& text) {
  HWND edit = WaitControl(root, id);
  if (!edit) return false;
  std::wstring wide = WideFromUtf8(text);
  DWORD_PTR result = 0;
  // Sent, not posted, because the text must stay alive until the other process has taken it. The
  // return value tells whether the message was processed in time.
  return SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                             SMTO_ABORTIFHUNG, 2000, &result) != 0;
}

bool IsControlEnabled(HWND root, int id) {
  HWND control = FindControl(root, id);
  return control && IsWindowEnabled(control);
}

bool IsControlChecked(HWND root, int id) {
  HWND control = FindControl(root, id);
  DWORD_PTR state = 0;
  if (!control || !SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state))
    return false;
  return state == BST_CHECKED;
}

bool Click(HWND root, int id, int times) {
  HWND button = WaitControl(root, id);
  if (!button) return false;
  if (!WaitFor([&] { return IsWindowEnabled(button) != FALSE; },
               "control " + std::to_string(id) + " to be enabled"))
    return false;
  bool posted = true;
  // The post comes before `&& posted`, so one failure does not skip the presses after it.
  for (int i = 0; i < times; ++i) posted = PostMessageW(button, BM_CLICK, 0, 0) && posted;
  return posted;
}

bool PressKey(HWND root, int id, UINT vk, int times) {
  HWND control = WaitControl(root, id);
  if (!control) return false;
  bool posted = true;
  // The key-up lParam has bits 30 and 31 set, for a key that was down and is being released; the
  // repeat count is 1 in both messages.
  for (int i = 0; i < times; ++i)
    posted = PostMessageW(control, WM_KEYDOWN, vk, 1) &&
             PostMessageW(control, WM_KEYUP, vk, LPARAM(0xC0000001u)) && posted;
  return posted;
}

bool SetCheck(HWND root, int id, bool checked) {
  // A click toggles a check box, so none may be posted when the state is already right.
  if (IsControlChecked(root, id) == checked) return true;
  if (!Click(root, id)) return false;
  // The click was only posted, so the new state has to be waited for.
  return WaitFor(
      [&] { return IsControlChecked(root, id) == checked; },
      "control " + std::to_string(id) + (checked ? " to be checked" : " to be unchecked"));
}

bool SelectRadio(HWND root, int id) { return SetCheck(root, id, true); }

HWND FindMessageBox(DWORD pid, const std::string& textPart) {
  return FindTopWindowIf(pid, [&](HWND window) {
    if (ClassOf(window) != "#32770") return false;
    // The text control is required even for an empty `textPart`, which keeps out dialogs of the
    // same class that lack it.
    HWND text = GetDlgItem(window, 0xFFFF);
    return text && (textPart.empty() || GetText(text).find(textPart) != std::string::npos);
  });
}

HWND WaitMessageBox(DWORD pid, const std::string& textPart, DWORD timeout) {
  HWND box = nullptr;
  bool ok = WaitFor([&] { return (box = FindMessageBox(pid, textPart)) != nullptr; },
                    "a message box saying \"" + textPart + "\"", timeout);
  if (!ok) {
    if (HWND other = FindMessageBox(pid, "")) {
      std::string shown = GetText(GetDlgItem(other, 0xFFFF));
      g_lastError += " (the box shown says \"" + shown + "\")";
      fprintf(stderr, "robot: the box shown says \"%s\"\n", shown.c_str());
    }
  }
  return box;
}

int AnswerId(const std::string& answer) {
  static const struct {
    const char* name;
    int id;
  } answers[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                 {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
  for (const auto& a : answers)
    if (lstrcmpiA(a.name, answer.c_str()) == 0) return a.id;
  // Zero is free to mean unknown, as the standard button ids start at 1.
  return 0;
}

bool AnswerMessageBox(DWORD pid, const std::string& textPart, const std::string& answer,
                      DWORD timeout) {
  // Looked up before any waiting, so a misspelt answer fails at once and not after the timeout.
  int id = AnswerId(answer);
  if (!id) {
    g_lastError = "unknown answer \"" + answer + "\"";
    return false;
  }
  HWND box = WaitMessageBox(pid, textPart, timeout);
  if (!box) return false;
  HWND button = GetDlgItem(box, id);
  if (!button) {
    g_lastError = "the box \"" + textPart + "\" has no " + answer + " button";
    fprintf(stderr, "robot: %s\n", g_lastError.c_str());
    return false;
  }
  PostMessageW(button, BM_CLICK, 0, 0);
  // The box may be destroyed or only hidden; both count as closed. This wait uses the default
  // timeout, not `timeout`.
  return WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); },
                 "the box \"" + textPart + "\" to close");
}

bool WaitNoMessageBox(DWORD pid, DWORD timeout) {
  return WaitFor([&] { return FindMessageBox(pid, "") == nullptr; }, "no message box to be open",
                 timeout);
}

}  // namespace robot
