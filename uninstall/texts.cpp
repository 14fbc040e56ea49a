#include "uninstall/texts.h"

#include <windows.h>

#include "core/text/format_check.h"
#include "win32/memory.h"

namespace {

#define SW_UNINSTALL_ENGLISH(name, formatted, english) english,
const char* const English[UninstallTextCount] = {SW_UNINSTALL_TEXTS(SW_UNINSTALL_ENGLISH)};
#undef SW_UNINSTALL_ENGLISH
#define SW_UNINSTALL_FORMATTED(name, formatted, english) formatted,
const bool Formatted[UninstallTextCount] = {SW_UNINSTALL_TEXTS(SW_UNINSTALL_FORMATTED)};
#undef SW_UNINSTALL_FORMATTED

}  // namespace

void LoadTexts(Texts* texts, const uint8_t* file, const UlogLog& log) {
  if (!log.hasTexts) return;
  uint32_t bytes = log.textsEnd - log.textsAt + UninstallTextCount;
  texts->block = static_cast<char*>(AllocBlock(bytes, false));
  if (!texts->block) return;
  UlogCursor c;
  UlogText t;
  char* at = texts->block;
  UlogFirstText(file, log, &c);
  for (int i = 0; i < UninstallTextCount && UlogNextText(&c, &t); ++i) {
    CopyMemory(at, t.text, t.length);
    at[t.length] = 0;
    // An empty text, or a format that would read what is not there, keeps the English one.
    if (t.length && (!Formatted[i] || FormatTakesOne(at, 's'))) texts->text[i] = at;
    at += t.length + 1;
  }
}

const char* TextOf(const Texts& texts, int id) { return texts.text[id] ? texts.text[id] : English[id]; }

void FormatText(const Texts& texts, int id, const char* name, char* out, int cap) {
  const char* text = TextOf(texts, id);
  if (Formatted[id]) wsprintfA(out, text, name);  // wsprintfA writes at most 1024 bytes
  else lstrcpynA(out, text, cap);
}
