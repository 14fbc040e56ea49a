#pragma once
// Every text the uninstaller shows, named once. Every catalogue of the builder holds
// each of them, under the same name, in its [uninstall] table; the English one here is
// what the uninstaller shows until it is given the installed language's texts.
//
// X(Name, formatted, English): a formatted text goes through wsprintfA with the
// program's name as its one argument, so it may hold one "%s" and no other "%"
// sequence ("%%" for a percent sign); the others are shown as they stand.
#define SW_UNINSTALL_TEXTS(X)                                                               \
  X(Title, false, "Uninstall")                                                              \
  /* stands for the program's name when the record names none */                            \
  X(ThisProgram, false, "the installed program")                                            \
  X(Confirm, true, "Remove %s and all of its components from this computer?")               \
  X(Done, true, "%s was removed from this computer.")                                       \
  X(DoneRestart, true,                                                                      \
    "%s was removed. Some of its files are in use; they will be removed when Windows "      \
    "restarts.")                                                                            \
  X(Partly, true,                                                                           \
    "%s was removed, but some of its files or folders could not be removed. You may "       \
    "delete them yourself.")                                                                \
  X(NoLog, true,                                                                            \
    "This uninstaller holds no record of an installation (the setup may not have "          \
    "finished), so there is nothing it can remove.")                                        \
  X(Damaged, true, "The uninstall record in this program is damaged. Nothing was removed.") \
  X(CannotRead, true, "The uninstaller cannot read its own file. Nothing was removed.")

// How many texts the table names: the log's Texts chunk holds them in its order, then
// their code page (core/uninstall/log_format.h).
#define SW_UNINSTALL_COUNT(name, formatted, english) +1
enum : unsigned { UninstallTextSlotCount = 0 SW_UNINSTALL_TEXTS(SW_UNINSTALL_COUNT) };
#undef SW_UNINSTALL_COUNT
