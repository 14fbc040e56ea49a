#pragma once
// Every text the uninstaller shows. The setup archive gives it none of its own: the log
// records only what was installed, so these few fixed texts are kept here in one place.
// "%s" stands for the program's name (the registration's name, or ThisProgram).
namespace text {
constexpr char Title[] = "Uninstall";
constexpr char ThisProgram[] = "the installed program";
constexpr char Confirm[] = "Remove %s and all of its components from this computer?";
constexpr char Done[] = "%s was removed from this computer.";
constexpr char DoneRestart[] =
    "%s was removed. Some of its files are in use; they will be removed when Windows restarts.";
constexpr char Partly[] =
    "%s was removed, but some of its files or folders could not be removed. You may delete them yourself.";
constexpr char NoLog[] =
    "This uninstaller holds no record of an installation (the setup may not have finished), so there is "
    "nothing it can remove.";
constexpr char Damaged[] = "The uninstall record in this program is damaged. Nothing was removed.";
constexpr char CannotRead[] = "The uninstaller cannot read its own file. Nothing was removed.";
}  // namespace text
