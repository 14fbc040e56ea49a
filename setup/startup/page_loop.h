#pragma once
#include <windows.h>

// Shows page template `index` with procedure `procedure` as a child of the frame and
// pumps messages until the page sets its result; returns that result (Next when the
// template cannot be copied, Cancel when the page cannot be created).
int RunPage(int index, DLGPROC procedure);
// Runs the wizard from the first page (or the single page) until its end.
void RunWizard();
