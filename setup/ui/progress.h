#pragma once
// The progress page's display of the installation; the page installs SetProgress and
// ShowFileName as the installation's hooks (install/hooks.h) while it is shown.
#include <windows.h>
#include <stdint.h>

extern HWND ProgressWindow;
extern uint32_t ProgressPercent;

// Percentage of the whole installation (values above 100 count as 100); redraws the bar.
void SetProgress(uint32_t value);
// Shows the (shortened) path of the file being installed.
void ShowFileName(const char* path);
void DrawProgress(HWND page, HDC dc);
// The disk prompt of removable-media mode (a DiskPrompt, unpack/data_reader.h): true to
// look for the volume again, false once the user has confirmed the cancellation, which
// ends the page as the page's Cancel does.
bool AskForDisk(uint32_t disk);
