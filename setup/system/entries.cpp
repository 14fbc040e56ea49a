#include "system/entries.h"

#include <windows.h>

#include "core/archive/records.h"
#include "startup/run_state.h"
#include "archive/language.h"
#include "install/paths.h"
#include "install/text.h"
#include "win32/file.h"
#include "win32/memory.h"

// Writes one INI value and flushes the system's cached copy of the file.
static void WriteIni(const char* section, const char* key, const char* value, const char* file) {
  WritePrivateProfileStringA(section, key, value, file);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
}

void WriteFolderValue(const Language* language) {
  const char* folder = Wide.installFolder;
  HKEY root = RootKeyOf(language->folderRootKey);
  HKEY key;
  if ((language->flags & StoreFolderInRegistry) && language->folderKeyPath && root &&
      RegCreateKeyA(root, language->folderKeyPath, &key) == ERROR_SUCCESS) {
    RegSetValueExA(key, language->folderValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                   DWORD(lstrlenA(folder) + 1));
    RegCloseKey(key);
  }
  if ((language->flags & StoreFolderInIni) && language->folderIniFile && language->folderIniSection &&
      language->folderIniKey)
    WriteIni(language->folderIniSection, language->folderIniKey, folder, language->folderIniFile);
}

// The whole expansion of a text in a block of its own; null when the memory cannot be
// had.
static OwnedBlock<char> Expanded(const char* text, uint32_t* length) {
  *length = ExpandMacros(nullptr, text, 65500);
  OwnedBlock<char> out(*length + 1);
  if (out) ExpandMacros(out, text, *length + 1);
  return out;
}

void WriteIniEntries(const void* list, uint32_t size) {
  RecordCursor cursor = OpenRecordList(list, size);
  FileReferenceIndex references(cursor.left);
  IniEntry entry;
  char* target = Wide.targetPath;
  while (NextIniEntry(&cursor, &entry)) {
    ResolveFileReference(entry.file, target);
    char present[20];
    if ((entry.flags & OnlyIfAbsent) &&
        GetPrivateProfileStringA(entry.section, entry.key, "", present, sizeof present, target))
      continue;
    uint32_t length;
    OwnedBlock<char> value = Expanded(entry.value, &length);
    if (value) WriteIni(entry.section, entry.key, value, target);
  }
}

// True when the value exists and its data begins with a byte other than 0.
static bool HasValue(HKEY root, const char* path, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  bool present = false;
  if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size) {
    OwnedBlock<BYTE> data(size);
    present = data && RegQueryValueExA(key, name, nullptr, nullptr, data, &size) == ERROR_SUCCESS &&
              size && *data;
  }
  RegCloseKey(key);
  return present;
}

void WriteRegistryEntries(const void* list, uint32_t size) {
  RecordCursor cursor = OpenRecordList(list, size);
  RegistryEntry entry;
  while (NextRegistryEntry(&cursor, &entry)) {
    HKEY root = RootKeyOf(entry.root);
    if (!root || ((entry.flags & OnlyIfAbsent) && HasValue(root, entry.key, entry.name))) continue;
    uint32_t length;
    OwnedBlock<char> value = Expanded(entry.value, &length);
    HKEY key;
    if (value && RegCreateKeyA(root, entry.key, &key) == ERROR_SUCCESS) {
      RegSetValueExA(key, entry.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.get()), length);
      RegCloseKey(key);
    }
  }
}

enum : uint32_t { EditStep = 16384 };

// Fills buffer with up to `size` bytes from the file; returns how many arrived.
static uint32_t ReadUpTo(HANDLE file, uint8_t* buffer, uint32_t size) {
  uint32_t got = 0;
  DWORD n;
  while (got < size && ReadFile(file, buffer + got, size - got, &n, nullptr) && n) got += n;
  return got;
}

// Position just after the first occurrence of the pattern, or -1. The file is read in
// steps of 16384 bytes through a window that always holds the step being tried plus
// the pattern's length beyond it, so an occurrence across two steps is still seen.
static int64_t FindAfterPattern(HANDLE file, const uint8_t* pattern, uint32_t length) {
  uint32_t ahead = length > EditStep ? length : EditStep;
  uint32_t capacity = EditStep + ahead;
  OwnedBlock<uint8_t> window(capacity, false);
  if (!window) return -1;
  int64_t found = -1;
  uint32_t base = 0;
  uint32_t filled = ReadUpTo(file, window, capacity);
  for (;;) {
    // With a full window more may follow: try only the first step's positions, whose
    // whole pattern is inside. Otherwise this is the end: try every position that fits.
    bool full = filled == capacity;
    uint32_t last = full ? EditStep : (filled >= length ? filled - length + 1 : 0);
    for (uint32_t i = 0; i < last && found < 0; ++i)
      if (window[i] == pattern[0] && !memcmp(window + i, pattern, length)) found = int64_t(base) + i + length;
    if (found >= 0 || !full) break;
    memmove(window, window + EditStep, capacity - EditStep);
    base += EditStep;
    filled = capacity - EditStep + ReadUpTo(file, window + capacity - EditStep, EditStep);
  }
  return found;
}

void ApplyFileEdits(const void* list, uint32_t size) {
  RecordCursor cursor = OpenRecordList(list, size);
  FileReferenceIndex references(cursor.left);
  FileEditEntry entry;
  char* target = Wide.targetPath;
  while (NextFileEditEntry(&cursor, &entry)) {
    ResolveFileReference(entry.file, target);
    uint32_t length;
    OwnedBlock<char> text = Expanded(entry.text, &length);
    if (!text || !length) continue;
    OwnedFile file(CreateFileA(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) continue;
    int64_t at = -1;
    // Only -1 means "after the pattern"; other negative offsets name no place in a file.
    if (entry.offset >= 0) at = entry.offset;
    else if (entry.offset == EditAfterPattern && entry.patternLength)
      at = FindAfterPattern(file.get(), entry.pattern, entry.patternLength);
    DWORD written;
    if (at >= 0 && at <= 0xFFFFFFFF && file.SeekTo(uint64_t(at))) WriteFile(file.get(), text, length, &written, nullptr);
  }
}
