/*
 * Picks each text by its id: LoadTexts stores pointers into the file image, which must outlive
 * them, and TextOf falls back to English where one is null.
 */
#include "uninstall/texts.h"

#include <windows.h>

#include "core/text/format_check.h"

namespace {

#define SW_UNINSTALL_ENGLISH(name, formatted, english) english,
const char* const English[UninstallTextCount] = {SW_UNINSTALL_TEXTS(SW_UNINSTALL_ENGLISH)};
#undef SW_UNINSTALL_ENGLISH
#define SW_UNINSTALL_FORMATTED(name, formatted, english) formatted,
const bool Formatted[UninstallTextCount] = {SW_UNINSTALL_TEXTS(SW_UNINSTALL_FORMATTED)};
#undef SW_UNINSTALL_FORMATTED

}  // namespace

// Sets only the entries it accepts, so texts must come in zeroed.
void LoadTexts(Texts* texts, const uint8_t* file, const UlogLog& log) {
  UlogCursor c;
  UlogText t;
  UlogFirstText(file, log, &c);
  // The chunk's texts end with their NUL inside the file image.
  int i = 0;
  // The count is tested first, which leaves the text after the last id for the code page; a
  // refused text still uses up its index.
  for (; i < UninstallTextCount && UlogNextText(&c, &t); ++i)
    if (t.length && (!Formatted[i] || FormatTakesOne(t.text, 's'))) texts->text[i] = t.text;
  if (i == UninstallTextCount && UlogNextText(&c, &t)) texts->codePage = UlogCodePageOf(t);
}

const char* TextOf(const Texts& texts, int id) {
  return texts.text[id] ? texts.text[id] : English[id];
}

void FormatText(const Texts& texts, int id, const char* name, char* out, int cap) {
  const char* text = TextOf(texts, id);
  // An unformatted text is copied, so a percent sign in it stays literal.
  if (Formatted[id])
    wsprintfA(out, text, name);  // wsprintfA writes at most 1024 bytes
  else
    lstrcpynA(out, text, cap);
}
