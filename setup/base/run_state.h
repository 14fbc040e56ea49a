#pragma once
// Run-wide state: created at start-up, released at the end of the run, shared by every
// subsystem of the setup program.
#include <windows.h>
#include <stdint.h>

#include "core/archive/archive.h"
#include "core/archive/records.h"

struct FileEntry;

struct RunState {
  HINSTANCE instance;
  // Buffers, zero-filled, NUL-terminated ANSI texts of PathSize bytes, TargetPathSize for
  // targetPath (base/paths.h).
  char* programPath;   // the file that carries the archive
  char* dataFilePath;  // the file currently read for archive or data
  // The install folder, always in one shape: without a trailing "\" (a drive's root keeps
  // its own: "C:\"). Only SetInstallFolder writes it; paths are built on it by JoinPath
  // (base/paths.h), and it is shown as it stands.
  char* installFolder;
  char* targetPath;  // the path being processed
  char* scratchPath;
  char* errorSubject;  // replaces "%s" in the error message
  char* uninstallerPath;
  bool ntFamily;
  // The wizard's windows are Unicode windows, and the texts of every language whose code
  // page the archive records are shown through the wide functions (archive/language.h):
  // on the NT family, when the archive records one.
  bool unicodeWindows;
  bool removableMedia;
  bool quiet;           // an unattended run: no window is shown, no box (ShowMessage)
  uint32_t setupFlags;  // the SetupFlags chunk: SetupBackgroundMode, SetupRemovePrevious
  int screenWidth, screenHeight;
  int screenCentreX, screenCentreY;
  HWND mainWindow;
  HWND frameDialog;
  const FileEntry* screenSaverEntry;
  const FileEntry* runProgramEntry;
  const FileEntry* readmeEntry;
  bool runAfterSetup;
  // Levels of the install folder's path this run created, the install folder itself one
  // of them (CreateInstallFolder); the uninstall log names those above it.
  uint8_t createdLevels;
  int errorCode;  // first failure of the installation, 0 = none
};

extern RunState Wide;  // the run-wide state

// The loaded archive (archive/loader.h loads it at start-up and releases it at the end):
// dialog table, pictures, setup flags, per-language blocks with their LanguageFolder
// buffers, LanguageCount (languageCount), StartPage, the default language, and the data
// start with L0 for the data reader. It lives unchanged until the end of the run.
extern LoadedArchive Archive;

// Makes `folder` the install folder, in its one shape (without a trailing "\").
void SetInstallFolder(const char* folder);

// Allocates the seven run-wide buffers zero-filled; false when one cannot be had.
bool AllocateRunBuffers();
void ReleaseRunBuffers();

// Records an installation failure with its subject (null: none; the error subject itself:
// kept) and logs it; returns the code.
int SetError(int code, const char* subject);
