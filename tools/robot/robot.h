#pragma once
// GUI robot: drives another process's windows from outside, the way a user would.
// Every wait polls with a bounded timeout and, on failure, records a message naming
// what it waited for (LastError), so a test can report it as it stands.
#include <windows.h>

#include <functional>
#include <string>

namespace robot {

// Default timeout of every wait, in milliseconds: 30000, or SW_ROBOT_TIMEOUT_MS from the
// environment, until set.
void SetTimeout(DWORD milliseconds);
DWORD Timeout();

const std::string& LastError();
void ClearError();

// Polls `condition` every 10 ms until it holds or the timeout passes; on timeout records
// "timed out after N ms waiting for <what>".
bool WaitFor(const std::function<bool()>& condition, const std::string& what, DWORD timeout = 0);

// Starts a program; the robot then knows its process. Returns false when it cannot start.
bool Start(const std::string& commandLine, PROCESS_INFORMATION* process);
// Waits for the process to end and gives its exit code.
bool WaitExit(HANDLE process, DWORD* exitCode, DWORD timeout = 0);

// A visible top-level window of this class (of any process, or of `pid` when non-zero).
HWND WaitWindow(const std::string& className, DWORD pid = 0, DWORD timeout = 0);
HWND FindTopWindow(const std::string& className, DWORD pid = 0);
// The first visible top-level window (of any process, or of `pid` when non-zero) that
// `match` accepts; every search for a top-level window goes through it.
HWND FindTopWindowIf(DWORD pid, const std::function<bool(HWND)>& match);

// The current page: the visible child dialog (class #32770) inside the frame dialog,
// itself a dialog inside `mainWindow` (or `mainWindow`'s own top-level frame).
HWND CurrentPage(HWND mainWindow);

// A control by id among the visible descendants of `root` (visible ones first).
HWND FindControl(HWND root, int id);
HWND WaitControl(HWND root, int id, DWORD timeout = 0);

// Texts are UTF-8 in and out; they travel as UTF-16 between processes.
std::string GetText(HWND window);
// The same as it travels: UTF-16 (for measuring it as the window draws it).
std::wstring GetWideText(HWND window);
std::string GetControlText(HWND root, int id);
bool WaitControlText(HWND root, int id, const std::string& expected, DWORD timeout = 0);
bool SetEditText(HWND root, int id, const std::string& text);
bool IsControlEnabled(HWND root, int id);
bool IsControlChecked(HWND root, int id);

// Presses a button by posting BM_CLICK (never sent: the handler may open a modal box),
// `times` times at once once it is enabled, as an impatient user or a script does.
bool Click(HWND root, int id, int times = 1);
// Posts the key `vk` (down, then up) to control `id`, `times` times at once.
bool PressKey(HWND root, int id, UINT vk, int times = 1);
// Sets a check box to the wanted state (clicks only when it differs) or selects a radio.
bool SetCheck(HWND root, int id, bool checked);
bool SelectRadio(HWND root, int id);

// Message boxes: a visible top-level #32770 of process `pid` whose text (static 0xFFFF)
// contains `textPart` (empty: any box).
HWND FindMessageBox(DWORD pid, const std::string& textPart);
HWND WaitMessageBox(DWORD pid, const std::string& textPart, DWORD timeout = 0);
// Answer by name: Yes, No, OK, Cancel, Abort, Retry, Ignore (any case).
int AnswerId(const std::string& answer);
bool AnswerMessageBox(DWORD pid, const std::string& textPart, const std::string& answer,
                      DWORD timeout = 0);
// Waits until no message box of the process is left.
bool WaitNoMessageBox(DWORD pid, DWORD timeout = 0);

DWORD WindowProcess(HWND window);

std::string Utf8FromWide(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);

}  // namespace robot
