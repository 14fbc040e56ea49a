// The plain routines on paths: no run state, no archive, only the system's file calls.
#include "base/paths.h"

#include "win32/memory.h"

// Takes no capacity, so the caller must have one spare byte behind the text's NUL.
void AppendBackslash(char* text) {
  int n = lstrlenA(text);
  if (n && text[n - 1] != '\\') text[n] = '\\', text[n + 1] = 0;
}

void StripBackslash(char* text) {
  int n = lstrlenA(text);
  if (n > 3 && text[n - 1] == '\\') text[n - 1] = 0;
}

void AppendText(char* buffer, const char* text, uint32_t capacity) {
  uint32_t n = uint32_t(lstrlenA(buffer));
  // With no room for even one more character the buffer stays as it is; the test also keeps
  // capacity - n from wrapping below zero.
  if (n + 1 >= capacity) return;
  lstrcpynA(buffer + n, text, int(capacity - n));
}

void JoinPath(char* path, const char* folder, const char* name, uint32_t capacity) {
  if (path != folder) lstrcpynA(path, folder, int(capacity));
  // AppendBackslash knows no capacity, so it runs only when one more byte fits.
  if (uint32_t(lstrlenA(path)) + 1 < capacity) AppendBackslash(path);
  AppendText(path, name, capacity);
}

void ReplaceExtension(char* path, const char* extension, uint32_t capacity) {
  int dot = -1;
  for (int i = 0; path[i]; ++i) {
    if (path[i] == '.')
      dot = i;
    else if (path[i] == '\\')
      dot = -1;
  }
  if (dot >= 0) path[dot] = 0;
  AppendText(path, extension, capacity);
}

HANDLE CreateFreshFile(char* path, const char* extension, DWORD access) {
  ReplaceExtension(path, extension, PathSize);
  // `last` refers into `path` itself, so counting up renames the next try: ".$$A", then ".$$B".
  for (char& last = path[lstrlenA(path) - 1];; ++last) {
    HANDLE file = CreateFileA(path, access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    DWORD error = GetLastError();
    // Only a taken name is worth another try; any other error ends the search at once.
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || last == 'Z') return file;
  }
}

// Makes `folder` the current directory, creating it first when needed.
static bool Enter(const char* folder) {
  if (SetCurrentDirectoryA(folder)) return true;
  return CreateDirectoryA(folder, nullptr) && SetCurrentDirectoryA(folder);
}

int CreateFolderPath(const char* path) {
  int n = lstrlenA(path);
  OwnedBlock<char> copy(uint32_t(n) + 4), folder(PathSize);
  if (!copy || !folder) return -1;
  lstrcpyA(copy, path);
  int last = -1;
  for (int i = 0; copy[i]; ++i)
    if (copy[i] == '\\') last = i;
  // Cuts the file name off but keeps the "\", which the loop below needs to see the deepest
  // folder.
  if (last >= 0) copy[last + 1] = 0, n = last + 1;
  int start = 0;
  if (copy[0] == '\\' && copy[1] == '\\')
    start = 2;
  else if (copy[0] && copy[1] == ':' && copy[2] == '\\')
    start = 3;
  int result = 0;
  bool any = false;
  // CreateDirectoryA makes one level at a time, so parents come first: "C:\A\B\f.txt" enters
  // "C:\A", then "C:\A\B".
  for (int i = start; i < n; ++i) {
    if (copy[i] != '\\') continue;
    any = true;
    // `folder` must hold i characters and the NUL.
    if (i >= PathSize) {  // longer than any folder path the system takes
      result = 1;
      break;
    }
    CopyMemory(folder, copy, i);
    folder[i] = 0;
    if (!Enter(folder)) {
      result = 1;
      break;
    }
  }
  // No "\" was found past the start: "C:\f.txt", cut to "C:\", is entered here, and StripBackslash
  // leaves that root whole.
  if (!any) {
    StripBackslash(copy);
    if (!Enter(copy)) result = 1;
  }
  return result;
}
