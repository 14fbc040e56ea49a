#pragma once
// Every text the uninstaller shows. The setup archive gives it none of its own: the log
// records only what was installed, so these fixed texts come from the one table of them.
// "%s" stands for the program's name (the registration's name, or ThisProgram).
#include "core/uninstall/texts.h"

namespace text {
#define SW_UNINSTALL_TEXT(name, formatted, english) constexpr char name[] = english;
SW_UNINSTALL_TEXTS(SW_UNINSTALL_TEXT)
#undef SW_UNINSTALL_TEXT
}  // namespace text
