// Run sequence of the setup program.
#include <windows.h>
#include <ole2.h>

#include "archive/stub.h"
#include "core/startup/command_line.h"
#include "startup/page_loop.h"
#include "startup/relaunch.h"
#include "startup/run_state.h"
#include "ui/archive_view.h"
#include "ui/wizard.h"

static const char ClassName[] = "VorelClass";

// Starts `command` (results are not looked at: a command that cannot start is passed over).
static void Start(const char* command) { WinExec(command, SW_SHOWNORMAL); }

static void EndOfRun() {
  char* target = Wide.targetPath;
  if (Wide.screenSaverEntry) {
    ResolveDestination(Wide.screenSaverEntry, target);
    char command[PathSize + 64];
    wsprintfA(command, "rundll32 desk.cpl,InstallScreenSaver %.259s", target);
    Start(command);
  }
  if (IsWindow(Wide.mainWindow)) {
    DestroyWindow(Wide.mainWindow);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  }
  Wide.mainWindow = nullptr;
  if (Wide.runAfterSetup && Wide.runProgramEntry) {
    ResolveDestination(Wide.runProgramEntry, target);
    StripBackslash(Wide.installFolder);
    SetCurrentDirectoryA(Wide.installFolder);
    DWORD n = GetShortPathNameA(target, Wide.scratchPath, PathSize);
    if (n && n < PathSize) Start(Wide.scratchPath);
  }
}

// Creates the frame dialog, fits the main window around it (plain mode), and runs the
// wizard in it; nothing when the frame cannot be made.
static void RunFrame(HINSTANCE instance, bool background) {
  OwnedTemplate frame(background ? TemplateFrameBackground : TemplateFrame);
  if (frame.get())
    Wide.frameDialog =
        CreateDialogIndirectParamA(instance, frame.dialog(), Wide.mainWindow, FrameProc, 0);
  if (!Wide.frameDialog) return;
  if (!background) {
    RECT r;
    GetWindowRect(Wide.frameDialog, &r);
    AdjustWindowRectEx(&r, 0xCA0000, FALSE, 0);
    SetWindowPos(Wide.mainWindow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER);
    SetWindowPos(Wide.frameDialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  ShowWindow(Wide.mainWindow, SW_SHOWNORMAL);
  UpdateWindow(Wide.mainWindow);
  RunWizard();
  DestroyWindow(Wide.frameDialog);
  Wide.frameDialog = nullptr;
}

static void ReleaseStartup() {
  OleUninitialize();
  ReleaseRunBuffers();
  if (FaceBrush && FaceBrush != GetStockObject(LTGRAY_BRUSH)) DeleteObject(FaceBrush);
  FaceBrush = nullptr;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  // A running setup is brought to the front; this copy ends.
  if (HWND other = FindWindowA(ClassName, nullptr)) {
    HWND popup = GetLastActivePopup(other);
    BringWindowToTop(other);
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    if (popup != other) BringWindowToTop(popup);
    return 0;
  }
  Wide.instance = instance;
  Wide.runAfterSetup = true;
  OleInitialize(nullptr);
  FaceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  if (!FaceBrush) FaceBrush = HBRUSH(GetStockObject(LTGRAY_BRUSH));
  // Without its buffers nothing of the run can work: end as if the archive were unreadable.
  if (!AllocateRunBuffers()) {
    ReleaseStartup();
    return -1;
  }
  GetModuleFileNameA(instance, Wide.programPath, PathSize);
  OSVERSIONINFOA version;
  ZeroMemory(&version, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  Wide.ntFamily = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  // A setup on a removable disk runs from a temporary copy that reads the disk; the copy
  // is told so by its command line and removes itself at the next restart.
  Wide.removableMedia = ParseCommandLine(commandLine, Wide.programPath);
  if (Relaunch(showCommand)) {
    ReleaseStartup();
    return 0;
  }

  WNDCLASSA windowClass;
  ZeroMemory(&windowClass, sizeof windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(800));
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = HBRUSH(GetStockObject(NULL_BRUSH));
  windowClass.lpszClassName = ClassName;
  if (!RegisterClassA(&windowClass)) return 0;

  Wide.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  Wide.screenHeight = GetSystemMetrics(SM_CYSCREEN);
  if (!ArchiveLoader()) return -1;
  Wide.setupFlags = Archive.setupFlags;

  bool background = Wide.setupFlags & SetupBackgroundMode;
  DWORD style = background ? 0x2CF0000 : 0xCA0000;
  Wide.mainWindow = CreateWindowExA(0, ClassName, GetText(TextSetupCaption), style, 0, 0, Wide.screenWidth,
                                    Wide.screenHeight, nullptr, nullptr, instance, nullptr);
  if (!Wide.mainWindow) return -1;
  Wide.screenCentreX = Wide.screenWidth / 2;
  Wide.screenCentreY = Wide.screenHeight / 2;

  RunFrame(instance, background);
  EndOfRun();
  ReleaseArchive();
  ReleaseStartup();
  if (DialogFont) DeleteObject(DialogFont);
  DialogFont = nullptr;
  return 0;
}
