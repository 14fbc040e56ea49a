#pragma once
// A setup started from a removable disk runs from a temporary copy of its program image,
// so that the disk can be changed for the data volumes; the copy deletes itself at the
// next restart.

// In removable-media mode (the copy): asks for the program's own file to be deleted at
// the next restart; false. Otherwise, when the program's own file lies on a removable
// drive: copies the program image to "_inst<n>.exe" in the temporary folder and starts
// it with "/S<ProgramPath> /DEL" and `showCommand`; true when the copy was started and
// this process must end, false (and no copy left behind) when it runs on where it is.
bool Relaunch(int showCommand);
