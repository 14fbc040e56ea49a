// Run sequence of the setup program.
#include <windows.h>
#include <ole2.h>

#include "archive/stub.h"
#include "base/run_log.h"
#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "core/startup/command_line.h"
#include "core/startup/exit_codes.h"
#include "install/install_folder.h"
#include "startup/page_loop.h"
#include "startup/quiet_run.h"
#include "startup/relaunch.h"
#include "system/destinations.h"
#include "ui/archive_view.h"
#include "ui/wizard.h"
#include "win32/native_view.h"

static const char ClassName[] = "VorelClass";

static CommandLine Options;

// Starts `command` (results are not looked at: a command that cannot start is passed over).
static void Start(const char* command) { WinExec(command, SW_SHOWNORMAL); }

// The screen saver's installer and the program to start need a user: a quiet run only
// closes its window.
static void EndOfRun() {
  // A run that ends before it installs (too little space, a volume missing, Cancel)
  // leaves no folder it made.
  if (!InstallationStarted()) RemoveCreatedFolders();
  char* target = Wide.targetPath;
  if (Wide.quiet) Wide.screenSaverEntry = Wide.runProgramEntry = nullptr;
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
    SetCurrentDirectoryA(Wide.installFolder);
    DWORD n = GetShortPathNameA(target, Wide.scratchPath, PathSize);
    if (n && n < PathSize) Start(Wide.scratchPath);
  }
}

// Creates the frame dialog, fits the main window around it (plain mode), and runs the
// wizard in it; nothing when the frame cannot be made.
static void RunFrame(bool background) {
  OwnedTemplate frame(background ? TemplateFrameBackground : TemplateFrame);
  if (frame.get())
    Wide.frameDialog = CreateWizardDialog(frame.dialog(), Wide.mainWindow, FrameProc);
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

// What the run holds, released once at its end whatever way it ended: the archive, OLE,
// the run-wide buffers, the page brush and the dialog font (each may not have been had).
static void ReleaseRun() {
  ReleaseArchive();
  OleUninitialize();
  ReleaseRunBuffers();
  if (FaceBrush && FaceBrush != GetStockObject(LTGRAY_BRUSH)) DeleteObject(FaceBrush);
  FaceBrush = nullptr;
  if (DialogFont) DeleteObject(DialogFont);
  DialogFont = nullptr;
}

// The language /LANG= names: its number (0 is the first) or its name, in any case; -1
// when there is none.
static int NamedLanguage(const char* name) {
  int number = 0;
  const char* p = name;
  for (; *p >= '0' && *p <= '9' && number < 100; ++p) number = number * 10 + (*p - '0');
  bool digits = !*p && p != name;
  for (int i = 0; i < Archive.languageCount; ++i) {
    const char* own = Archive.languages[i].record.languageName;
    if (digits ? number == i : own && SameText(name, own)) return i;
  }
  return -1;
}

// /LANG= and /DIR=: the language made current, the folder given to every language whose
// folder the user may change. false when a quiet run cannot follow them.
static bool ApplyOptions() {
  if (*Options.language) {
    int language = NamedLanguage(Options.language);
    if (language < 0) {
      Log("unknown language: %.60s", Options.language);
      if (Wide.quiet) return false;
    } else {
      SelectLanguage(language);
    }
  }
  const Language* current = CurrentBlock;
  // By number: the name is in the archive's code page, the log in the system's.
  Log("language: %d", CurrentLanguage);
  if (!*Options.folder) return true;
  // The system's own places are no install folder (the parser has refused a drive's root
  // as written): the folder as the system resolves it must not be a drive's or a share's
  // root, nor the Windows or the System folder. Such a value is not used.
  char full[PathSize], windows[PathSize], system[PathSize];
  if (GetFullPathNameA(Options.folder, PathSize, full, nullptr) - 1u < PathSize - 1u) {
    StripBackslash(full);
    int separators = 0;
    for (const char* p = full; *p; ++p) separators += *p == '\\';
    GetWindowsDirectoryA(windows, PathSize);
    GetSystemDirectoryA(system, PathSize);
    if (lstrlenA(full) <= 3 || (full[1] == '\\' && separators < 4) || SameText(full, windows) ||
        SameText(full, system)) {
      Log("no folder to install to: %s", full);
      return !Wide.quiet;
    }
  }
  for (ArchiveLanguage& l : Archive.languages)
    if (l.folder && (l.record.flags & FolderEditable))
      lstrcpynA(l.folder, Options.folder, PathSize);
  if (current && (current->flags & FolderEditable)) {
    SetInstallFolder(Options.folder);
    return true;
  }
  Log("the folder of this setup is fixed: %.600s", Wide.installFolder);
  return !Wide.quiet;
}

static int Start(HINSTANCE instance, const char* commandLine, int showCommand);
static int Run(HINSTANCE instance, const char* commandLine, int showCommand);
static int RunSteps(HINSTANCE instance, const char* commandLine, int showCommand);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  ParseCommandLine(commandLine, &Options);
  Wide.quiet = Options.quiet;
  int code = Start(instance, commandLine, showCommand);
  Log("exit: %d", code);
  CloseRunLog();
  return code;
}

// A run that ends before it could begin its work ends with `code`, and says why in its
// log (opened for it when the run had not opened it yet, if it can be).
static int Refused(int code, const char* reason) {
  if (!RunLogHandle && *Options.log) OpenRunLog(Options.log);
  Log(reason);
  return code;
}

static int Start(HINSTANCE instance, const char* commandLine, int showCommand) {
  // A command line that cannot be followed as it stands (a value cut short, a quote not
  // closed, an empty value, a root as the folder): a quiet run does nothing.
  if (Wide.quiet && Options.fault)
    return Refused(ExitBadCommandLine, CommandLineFaultText(Options.fault));
  // A running setup is brought to the front; this copy ends (a quiet one says why).
  if (HWND other = FindWindowA(ClassName, nullptr)) {
    if (Wide.quiet) return Refused(ExitSetupRunning, "another setup is running");
    HWND popup = GetLastActivePopup(other);
    BringWindowToTop(other);
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    if (popup != other) BringWindowToTop(popup);
    return 0;
  }
  return Run(instance, commandLine, showCommand);
}

static int Run(HINSTANCE instance, const char* commandLine, int showCommand) {
  Wide.instance = instance;
  Wide.runAfterSetup = true;
  OleInitialize(nullptr);
  FaceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  if (!FaceBrush) FaceBrush = HBRUSH(GetStockObject(LTGRAY_BRUSH));
  int code = RunSteps(instance, commandLine, showCommand);
  ReleaseRun();
  return code;
}

// The run from its buffers to its end; each way out returns the exit code and leaves the
// release to Run.
static int RunSteps(HINSTANCE instance, const char* commandLine, int showCommand) {
  // Without its buffers nothing of the run can work.
  if (!AllocateRunBuffers()) return Refused(ErrorNoMemory, "no memory");
  GetModuleFileNameA(instance, Wide.programPath, PathSize);
  OSVERSIONINFOA version;
  ZeroMemory(&version, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  Wide.ntFamily = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  // A setup on a removable disk runs from a temporary copy that reads the disk; the copy
  // is told so by its command line and removes itself at the next restart. A quiet run
  // waits for the copy and ends with its code.
  if (Options.hasSource) lstrcpynA(Wide.programPath, Options.source, PathSize);
  Wide.removableMedia = Options.removableMedia;
  DWORD copyCode = 0;
  if (Relaunch(showCommand, commandLine, Wide.quiet ? &copyCode : nullptr)) return int(copyCode);
  // The log is this process's: a relaunched copy writes its own.
  if (*Options.log && !OpenRunLog(Options.log) && Wide.quiet) return ErrorCreateFile;
  Log("setup: %.300s", Wide.programPath);
  Log("command line: %.700s", commandLine);

  WNDCLASSA windowClass;
  ZeroMemory(&windowClass, sizeof windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(800));
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = HBRUSH(GetStockObject(NULL_BRUSH));
  windowClass.lpszClassName = ClassName;
  // A quiet run needs its (hidden) window so that a second setup finds it.
  if (!RegisterClassA(&windowClass)) return Wide.quiet ? Refused(ExitNoWindow, "no window") : 0;

  Wide.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  Wide.screenHeight = GetSystemMetrics(SM_CYSCREEN);
  if (!ArchiveLoader()) return Refused(ExitArchiveUnreadable, "the archive cannot be loaded");
  // A product for 64-bit Windows goes to the native places (win32/native_view.h), before
  // the first folder is looked up; on a 32-bit system it is not installed at all (the
  // notice in the setup's first language: no other has been chosen yet).
  if ((Archive.platform & PlatformX64) && !UseNativeView()) {
    ShowMessage(GetText(TextNeeds64BitWindows), MB_ICONINFORMATION);
    return Refused(ExitPlatformUnsupported, "needs 64-bit Windows");
  }
  ResolveInstallFolders();
  Wide.setupFlags = Archive.setupFlags;
  // The options first: the box of /? speaks the language /LANG= names.
  bool followed = ApplyOptions();
  if (Options.help) {
    // Asked for, so shown also with /QUIET.
    if (*GetText(TextCommandLineHelp))
      ShowMessageBox(nullptr, GetText(TextCommandLineHelp), MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  if (!followed) return ExitBadCommandLine;

  bool background = Wide.setupFlags & SetupBackgroundMode;
  DWORD style = background ? 0x2CF0000 : 0xCA0000;
  // A quiet run's window is never shown: it is there so that a second setup finds this one.
  Wide.mainWindow =
      CreateWindowExA(0, ClassName, GetText(TextSetupCaption), style, 0, 0, Wide.screenWidth,
                      Wide.screenHeight, nullptr, nullptr, instance, nullptr);
  if (!Wide.mainWindow)
    return Refused(Wide.quiet ? ExitNoWindow : ExitArchiveUnreadable, "no window");
  if (Wide.unicodeWindows) MakeUnicodeWindow(Wide.mainWindow);
  Wide.screenCentreX = Wide.screenWidth / 2;
  Wide.screenCentreY = Wide.screenHeight / 2;

  int code = 0;
  if (Wide.quiet)
    code = RunQuietly(QuietAnswers{Options.overwriteReadOnly, Options.replaceAtRestart});
  else
    RunFrame(background);
  EndOfRun();
  return code;
}
