#pragma once
// The installation: its start and the one-file step.
#include <windows.h>

// A file in use will be replaced at the next system start.
extern bool RestartNeeded;

// Resets the error code and the file iteration and opens the data; sets Installing.
// False (with ErrorOpenFile) when the program file cannot be opened.
bool StartInstallation();
// Installs the next file entry of the current language: 1 when an entry was handled and
// more may follow, 0 when none is left or the entry failed (the error code says why).
int InstallNextFile(HWND page);
