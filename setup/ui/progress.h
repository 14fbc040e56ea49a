#pragma once
// Progress display of the installation, used by the installation engine.
#include <windows.h>
#include <stdint.h>

extern HWND ProgressWindow;
extern uint32_t ProgressPercent;
// Set by StartInstallation when the data could be opened, cleared by AfterInstall.
extern bool Installing;

// Percentage of the whole installation (values above 100 count as 100); redraws the bar.
void SetProgress(uint32_t value);
// Shows the (shortened) path of the file being installed.
void ShowFileName(const char* path);
void DrawProgress(HWND page, HDC dc);
