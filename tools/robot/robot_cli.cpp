// robot.exe: the GUI robot as a command for test scripts.
//
//   robot.exe CMD ARGS... [";" CMD ARGS...]...
//
// Commands (texts are UTF-8):
//   timeout MS                 default wait for the following commands
//   start COMMANDLINE          start a program (its exit is what `exit` waits for)
//   attach CLASS               wait for the top-level window of CLASS; later commands act on it
//   dialog TITLEPART           act on a top-level dialog of the same process whose title contains TITLEPART
//   main                       act on the attached window again
//   text ID EXPECTED           wait until control ID reads EXPECTED
//   contains ID PART           wait until control ID contains PART
//   title EXPECTED             wait until the acting window's title reads EXPECTED
//   print ID                   print the text of control ID
//   framesize                  print the width and height of the frame holding the page
//   layout                     check that every control shown in the frame and the page
//                              lies inside its dialog and clear of the others shown there
//   picture ID                 print the size of the frame's control ID and of the picture
//                              drawn in it, read from the screen (its sunken border)
//   click ID [TIMES]           press a button (TIMES presses posted at once)
//   key ID KEY [TIMES]         post a key to control ID: return, space, escape or a number
//   type ID TEXT               set the text of an edit field
//   check ID on|off            set a check box
//   radio ID                   select a radio button
//   enabled ID yes|no          wait until control ID is (not) enabled
//   checked ID yes|no          wait until control ID is (not) checked
//   box PART ANSWER            wait for a message box containing PART, press ANSWER
//   boxopen PART               wait for a message box containing PART and leave it open
//   boxis TITLE TEXT ANSWER    wait for a message box saying TEXT, check that its title and
//                              text are exactly TITLE and TEXT, press ANSWER
//   nobox                      wait until no message box is open
//   gone CLASS                 wait until no window of CLASS is left
//   event NAME                 wait until the named event exists and is set
//   exit CODE                  wait for the started program to end with CODE
//   selftest SAMPLE.EXE        the robot's own test against a small sample window
// Exit code 0 when every command succeeded; otherwise 1 with the failing step named.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "robot.h"

namespace {

struct Session {
  PROCESS_INFORMATION started{};
  bool hasStarted = false;
  HWND main = nullptr;
  HWND acting = nullptr;
  DWORD pid = 0;
};

bool Need(size_t have, size_t want, const std::string& command) {
  if (have >= want) return true;
  fprintf(stderr, "robot: %s needs %zu argument(s)\n", command.c_str(), want);
  return false;
}

bool NeedWindow(const Session& s, const std::string& command) {
  if (s.acting) return true;
  fprintf(stderr, "robot: %s: no window attached (use attach CLASS first)\n", command.c_str());
  return false;
}

bool YesNo(const std::string& word) { return word == "yes" || word == "on" || word == "1"; }

bool RunCommand(Session& s, const std::vector<std::string>& args);

HWND FindDialog(DWORD pid, const std::string& titlePart) {
  return robot::FindTopWindowIf(pid, [&](HWND window) {
    return robot::GetText(window).find(titlePart) != std::string::npos;
  });
}

// The current page (inside the frame), once one is shown: while a page is being made,
// the frame alone may be the deepest dialog shown. Null when none is shown in time.
HWND ShownPage(const Session& s) {
  HWND page = nullptr;
  bool shown = robot::WaitFor(
      [&] {
        page = robot::CurrentPage(s.main);
        return page && GetParent(page) != s.main;
      },
      "a page");
  return shown ? page : nullptr;
}

std::string RectText(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// The faults of the controls shown in `dialog`: outside its client area, or on another.
std::string LayoutFaults(HWND dialog) {
  RECT client;
  GetClientRect(dialog, &client);
  MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
  std::vector<std::pair<HWND, RECT>> shown;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r;
    if (IsWindowVisible(c) && GetWindowRect(c, &r)) shown.push_back({c, r});
  }
  std::string faults;
  auto name = [](HWND c) { return "control " + std::to_string(GetDlgCtrlID(c)); };
  for (size_t i = 0; i < shown.size(); ++i) {
    const RECT& r = shown[i].second;
    if (r.left < client.left || r.top < client.top || r.right > client.right ||
        r.bottom > client.bottom)
      faults += " " + name(shown[i].first) + " " + RectText(r) + " outside " + RectText(client);
    for (size_t j = i + 1; j < shown.size(); ++j) {
      RECT both;
      if (IntersectRect(&both, &r, &shown[j].second))
        faults += " " + name(shown[i].first) + " " + RectText(r) + " on " + name(shown[j].first) +
                  " " + RectText(shown[j].second);
    }
  }
  return faults;
}

bool SelfTest(const std::string& sample) {
  Session s;
  const std::vector<std::vector<std::string>> script = {
      {"start", sample},
      {"attach", "RobotSample"},
      {"title", "Robot sample"},
      {"text", "100", "Page 1"},
      {"enabled", "1", "no"},
      {"type", "101", "typed"},
      {"check", "102", "on"},
      {"checked", "102", "yes"},
      {"check", "102", "off"},
      {"check", "102", "on"},
      {"radio", "104"},
      {"checked", "103", "no"},
      {"click", "2"},
      {"box", "Go to page 2", "No"},
      {"text", "100", "Stayed on page 1"},
      {"click", "2"},
      {"box", "Go to page 2", "Yes"},
      {"text", "100", "Page 2"},
      {"enabled", "1", "yes"},
      {"click", "3"},
      {"box", "Quit the sample", "OK"},
      {"exit", "47"},
  };
  for (const auto& step : script)
    if (!RunCommand(s, step)) return false;
  // A wait that cannot succeed must fail within its bound and name what it waited for.
  robot::SetTimeout(300);
  DWORD before = GetTickCount();
  HWND none = robot::WaitWindow("NoSuchClassAnywhere");
  DWORD took = GetTickCount() - before;
  if (none || robot::LastError().find("NoSuchClassAnywhere") == std::string::npos || took > 3000) {
    fprintf(stderr, "robot: selftest: a failing wait did not report itself\n");
    return false;
  }
  printf("robot selftest: all steps passed\n");
  return true;
}

bool RunCommand(Session& s, const std::vector<std::string>& args) {
  const std::string& c = args[0];
  size_t n = args.size() - 1;
  if (c == "timeout") {
    if (!Need(n, 1, c)) return false;
    robot::SetTimeout(DWORD(atol(args[1].c_str())));
    return true;
  }
  if (c == "start") {
    if (!Need(n, 1, c)) return false;
    std::string line;
    for (size_t i = 1; i <= n; ++i) line += (i > 1 ? " " : "") + args[i];
    if (!robot::Start(line, &s.started)) return false;
    s.hasStarted = true;
    s.pid = s.started.dwProcessId;
    return true;
  }
  if (c == "attach") {
    if (!Need(n, 1, c)) return false;
    s.main = s.acting = robot::WaitWindow(args[1], s.hasStarted ? s.pid : 0);
    if (!s.main) return false;
    s.pid = robot::WindowProcess(s.main);
    return true;
  }
  if (c == "gone") {
    if (!Need(n, 1, c)) return false;
    return robot::WaitFor([&] { return robot::FindTopWindow(args[1]) == nullptr; },
                          "no window of class \"" + args[1] + "\" to be left");
  }
  if (c == "event") {
    if (!Need(n, 1, c)) return false;
    HANDLE event = nullptr;
    bool set = robot::WaitFor(
        [&] {
          if (!event) event = OpenEventA(SYNCHRONIZE, FALSE, args[1].c_str());
          return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        },
        "the event \"" + args[1] + "\" to be set");
    if (event) CloseHandle(event);
    return set;
  }
  if (c == "framesize") {
    if (!NeedWindow(s, c)) return false;
    HWND page = ShownPage(s);
    if (!page) return false;
    RECT r;
    GetWindowRect(GetParent(page), &r);
    printf("%ld %ld\n", r.right - r.left, r.bottom - r.top);
    fflush(stdout);
    return true;
  }
  if (c == "layout") {
    if (!NeedWindow(s, c)) return false;
    HWND page = ShownPage(s);
    if (!page) return false;
    std::string faults = LayoutFaults(GetParent(page)) + LayoutFaults(page);
    if (faults.empty()) return true;
    fprintf(stderr, "robot: layout:%s\n", faults.c_str());
    return false;
  }
  if (c == "picture") {
    if (!NeedWindow(s, c) || !Need(n, 1, c)) return false;
    HWND page = ShownPage(s);
    HWND box = page ? GetDlgItem(GetParent(page), atoi(args[1].c_str())) : nullptr;
    RECT r;
    if (!box || !GetWindowRect(box, &r)) {
      fprintf(stderr, "robot: picture: the frame has no control %s\n", args[1].c_str());
      return false;
    }
    // The picture's border: shadow on its top and left edge, highlight on its bottom and
    // right, found from the box's edges along its middle row and column.
    HDC screen = GetDC(nullptr);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    int left = r.left, right = r.right - 1, top = r.top, bottom = r.bottom - 1;
    while (left < r.right && GetPixel(screen, left, midY) != shadow) ++left;
    while (right >= r.left && GetPixel(screen, right, midY) != light) --right;
    while (top < r.bottom && GetPixel(screen, midX, top) != shadow) ++top;
    while (bottom >= r.top && GetPixel(screen, midX, bottom) != light) --bottom;
    ReleaseDC(nullptr, screen);
    printf("box %ld %ld picture %d %d\n", r.right - r.left, r.bottom - r.top,
           right >= left ? right - left + 1 : 0, bottom >= top ? bottom - top + 1 : 0);
    fflush(stdout);
    return true;
  }
  if (c == "selftest") {
    if (!Need(n, 1, c)) return false;
    return SelfTest(args[1]);
  }
  if (c == "exit") {
    if (!Need(n, 1, c)) return false;
    if (!s.hasStarted) {
      fprintf(stderr, "robot: exit: no program was started\n");
      return false;
    }
    DWORD code = 0;
    if (!robot::WaitExit(s.started.hProcess, &code)) return false;
    if (int(code) != atoi(args[1].c_str())) {
      fprintf(stderr, "robot: the program ended with %ld, expected %s\n", long(code),
              args[1].c_str());
      return false;
    }
    return true;
  }
  if (c == "box") {
    if (!Need(n, 2, c)) return false;
    return robot::AnswerMessageBox(s.pid, args[1], args[2]);
  }
  if (c == "boxis") {
    if (!Need(n, 3, c)) return false;
    HWND box = robot::WaitMessageBox(s.pid, args[2]);
    if (!box) return false;
    std::string title = robot::GetText(box), text = robot::GetText(GetDlgItem(box, 0xFFFF));
    if (title != args[1] || text != args[2]) {
      fprintf(stderr, "robot: the box reads \"%s\": \"%s\"\n", title.c_str(), text.c_str());
      return false;
    }
    return robot::AnswerMessageBox(s.pid, args[2], args[3]);
  }
  if (c == "boxopen") {
    if (!Need(n, 1, c)) return false;
    return robot::WaitMessageBox(s.pid, args[1]) != nullptr;
  }
  if (c == "nobox") return robot::WaitNoMessageBox(s.pid);
  if (c == "main") {
    s.acting = s.main;
    return NeedWindow(s, c);
  }
  if (c == "dialog") {
    if (!Need(n, 1, c)) return false;
    HWND found = nullptr;
    bool ok = robot::WaitFor([&] { return (found = FindDialog(s.pid, args[1])) != nullptr; },
                             "a dialog titled \"" + args[1] + "\"");
    if (ok) s.acting = found;
    return ok;
  }
  if (!NeedWindow(s, c)) return false;
  int id = n >= 1 ? atoi(args[1].c_str()) : 0;
  if (c == "text") {
    if (!Need(n, 2, c)) return false;
    return robot::WaitControlText(s.acting, id, args[2]);
  }
  if (c == "contains") {
    if (!Need(n, 2, c)) return false;
    return robot::WaitFor(
        [&] { return robot::GetControlText(s.acting, id).find(args[2]) != std::string::npos; },
        "control " + args[1] + " to contain \"" + args[2] + "\"");
  }
  if (c == "title") {
    if (!Need(n, 1, c)) return false;
    return robot::WaitFor([&] { return robot::GetText(s.acting) == args[1]; },
                          "the window title \"" + args[1] + "\"");
  }
  if (c == "print") {
    if (!Need(n, 1, c)) return false;
    if (!robot::WaitControl(s.acting, id)) return false;
    printf("%s\n", robot::GetControlText(s.acting, id).c_str());
    return true;
  }
  if (c == "click")
    return Need(n, 1, c) && robot::Click(s.acting, id, n >= 2 ? atoi(args[2].c_str()) : 1);
  if (c == "key") {
    if (!Need(n, 2, c)) return false;
    const std::string& k = args[2];
    UINT vk = k == "return"   ? VK_RETURN
              : k == "space"  ? VK_SPACE
              : k == "escape" ? VK_ESCAPE
                              : UINT(atoi(k.c_str()));
    return robot::PressKey(s.acting, id, vk, n >= 3 ? atoi(args[3].c_str()) : 1);
  }
  if (c == "type") return Need(n, 2, c) && robot::SetEditText(s.acting, id, args[2]);
  if (c == "check") return Need(n, 2, c) && robot::SetCheck(s.acting, id, YesNo(args[2]));
  if (c == "radio") return Need(n, 1, c) && robot::SelectRadio(s.acting, id);
  if (c == "enabled" || c == "checked") {
    if (!Need(n, 2, c)) return false;
    bool want = YesNo(args[2]);
    return robot::WaitFor(
        [&] {
          bool state = c == "enabled" ? robot::IsControlEnabled(s.acting, id)
                                      : robot::IsControlChecked(s.acting, id);
          return state == want;
        },
        "control " + args[1] + (want ? " to be " : " not to be ") + c);
  }
  fprintf(stderr, "robot: unknown command \"%s\"\n", c.c_str());
  return false;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::vector<std::string>> commands(1);
  for (int i = 1; i < argc; ++i) {
    std::string arg = robot::Utf8FromWide(argv[i]);
    if (arg == ";") {
      commands.emplace_back();
      continue;
    }
    commands.back().push_back(arg);
  }
  Session session;
  int step = 0;
  for (const auto& command : commands) {
    ++step;
    if (command.empty()) continue;
    if (!RunCommand(session, command)) {
      std::string all;
      for (const auto& a : command) all += " " + a;
      fprintf(stderr, "robot: step %d failed:%s\n", step, all.c_str());
      return 1;
    }
  }
  return 0;
}
