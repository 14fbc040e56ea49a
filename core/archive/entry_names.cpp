#include "core/archive/entry_names.h"

namespace {

// The order of names without the case of A to Z: the letters folded to lower case, then
// unsigned bytes, so that two names are equal exactly when SameText says they are.
int CompareNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned x = uint8_t(*a), y = uint8_t(*b);
    if (x - 'A' <= unsigned('Z' - 'A')) x |= 0x20;
    if (y - 'A' <= unsigned('Z' - 'A')) y |= 0x20;
    if (x != y || !x) return int(x) - int(y);
  }
}

// Entries of a list lie in list order in its block: equal names keep it by address.
bool Before(const FileEntry* a, const FileEntry* b) {
  int c = CompareNames(GetEntryString(a, StringTargetName), GetEntryString(b, StringTargetName));
  return c ? c < 0 : a < b;
}

// Heap sort: no recursion, no extra memory, n log n comparisons in every case.
void SiftDown(FileEntry** t, uint32_t at, uint32_t count) {
  FileEntry* moving = t[at];
  for (;;) {
    uint32_t child = 2 * at + 1;  // no overflow: a list holds fewer than 2^31 entries
    if (child >= count) break;
    if (child + 1 < count && Before(t[child], t[child + 1])) ++child;
    if (!Before(moving, t[child])) break;
    t[at] = t[child];
    at = child;
  }
  t[at] = moving;
}

}  // namespace

void SortByTargetName(FileEntry** t, uint32_t count) {
  for (uint32_t i = count / 2; i-- > 0;) SiftDown(t, i, count);
  while (count > 1) {
    --count;
    FileEntry* top = t[0];
    t[0] = t[count];
    t[count] = top;
    SiftDown(t, 0, count);
  }
}

FileEntry* FindByTargetName(FileEntry* const* t, uint32_t count, const char* name) {
  // The first place whose name is not below `name`.
  uint32_t low = 0, high = count;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    if (CompareNames(GetEntryString(t[middle], StringTargetName), name) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  if (low < count && !CompareNames(GetEntryString(t[low], StringTargetName), name)) return t[low];
  return nullptr;
}
