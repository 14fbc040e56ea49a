#pragma once
// A setup started from a removable disk runs from a temporary copy of its program image,
// so that the disk can be changed for the data volumes; the copy deletes itself at the
// next restart.
#include <windows.h>

// In removable-media mode (the copy): asks for the program's own file to be deleted at
// the next restart; false. Otherwise, when the program's own file lies on a removable
// drive: copies the program image to "_inst<n>.exe" in the temporary folder and starts
// it with "/S<ProgramPath> /DEL", then this run's own `arguments` (so the copy gets its
// options), and `showCommand`; true when the copy was started and this process must end,
// false (and no copy left behind) when it runs on where it is. With `copyExitCode`, waits
// for the copy to end and gives its exit code.
bool Relaunch(int showCommand, const char* arguments, DWORD* copyExitCode);
