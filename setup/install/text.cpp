/*
 * Appends text within a given capacity; a full buffer stays unchanged.
 */
#include "install/text.h"

void AppendText(char* buffer, const char* text, uint32_t capacity) {
  uint32_t n = uint32_t(lstrlenA(buffer));
  if (n + 1 >= capacity) return;
  lstrcpynA(buffer + n, text, int(capacity - n));
}
