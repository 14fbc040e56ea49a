#pragma once
// The texts the uninstaller shows: those of the installed language, which the setup wrote
// into the log (its Texts chunk, in the order of SW_UNINSTALL_TEXTS), else the English
// ones of that table. "%s" stands for the program's name (the registration's name, or
// ThisProgram).
#include <stdint.h>

#include "core/uninstall/log_format.h"
#include "core/uninstall/texts.h"

enum UninstallText : int {
#define SW_UNINSTALL_ID(name, formatted, english) Text##name,
  SW_UNINSTALL_TEXTS(SW_UNINSTALL_ID)
#undef SW_UNINSTALL_ID
      UninstallTextCount
};

struct Texts {
  const char* text[UninstallTextCount];  // into the file image; null: the English text
  // The code page the log's texts are written in, or 0 when the log records none (they
  // are then shown in the system's).
  uint32_t codePage;
};

// Takes the log's texts and their code page, when it has them; a formatted text whose
// format would read anything but one text keeps the English one.
void LoadTexts(Texts* texts, const uint8_t* file, const UlogLog& log);
const char* TextOf(const Texts& texts, int id);
// The text `id` into out (at least 1025 bytes), its "%s" replaced by `name`.
void FormatText(const Texts& texts, int id, const char* name, char* out, int cap);
