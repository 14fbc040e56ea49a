#include "system/entries.h"

#include <windows.h>

#include "archive/language.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "core/archive/records.h"
#include "system/destinations.h"
#include "system/uninstall_log.h"
#include "win32/file.h"
#include "win32/memory.h"
#include "win32/native_view.h"

// The levels at the end of `path` that do not exist under `root` yet (0: the key is there).
static uint8_t MissingLevels(HKEY root, const char* path) {
  char key[PathSize];
  lstrcpynA(key, path, PathSize);
  for (uint8_t missing = 0;; ++missing) {
    HKEY handle;
    if (OpenKey(root, key, KEY_READ, &handle) == ERROR_SUCCESS) {
      RegCloseKey(handle);
      return missing;
    }
    char* cut = nullptr;
    for (char* p = key; *p; ++p)
      if (*p == '\\') cut = p;
    if (!cut || missing == 254) return missing + 1;
    *cut = 0;
  }
}

// Writes one registry text value (its data `length` bytes) and records it in the log as
// record `index` of list `which`.
static void WriteRegistryValue(HKEY root, const char* path, const char* name, const char* value,
                               uint32_t length, UninstallLog* log, RemovalRuleList which,
                               uint32_t index) {
  uint8_t created = MissingLevels(root, path);
  HKEY key;
  if (CreateKey(root, path, &key) != ERROR_SUCCESS) return;
  if (RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), length) ==
      ERROR_SUCCESS)
    LogEntry(log, which, index, created, root, path, "", name, value, length);
  RegCloseKey(key);
}

// Writes one INI value, flushes the system's cached copy of the file, and records it. A
// file with no section yet counts as made by this write.
static void WriteIniValue(const char* section, const char* key, const char* value, const char* file,
                          UninstallLog* log, RemovalRuleList which, uint32_t index) {
  char sections[4];
  uint8_t created = GetPrivateProfileSectionNamesA(sections, sizeof sections, file) == 0;
  bool written = WritePrivateProfileStringA(section, key, value, file);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
  if (written)
    LogEntry(log, which, index, created, nullptr, file, section, key, value,
             uint32_t(lstrlenA(value)));
}

void WriteFolderValue(const Language* language, UninstallLog* log) {
  const char* folder = Wide.installFolder;
  HKEY root = RootKeyOf(language->folderRootKey);
  if ((language->flags & StoreFolderInRegistry) && language->folderKeyPath && root)
    WriteRegistryValue(root, language->folderKeyPath, language->folderValueName, folder,
                       uint32_t(lstrlenA(folder) + 1), log, RulesFolderRegistry, 0);
  if ((language->flags & StoreFolderInIni) && language->folderIniFile &&
      language->folderIniSection && language->folderIniKey)
    WriteIniValue(language->folderIniSection, language->folderIniKey, folder,
                  language->folderIniFile, log, RulesFolderIni, 0);
}

// The whole expansion of a text in a block of its own; null when the memory cannot be
// had.
static OwnedBlock<char> Expanded(const char* text, uint32_t* length) {
  *length = ExpandMacros(nullptr, text, 65500);
  OwnedBlock<char> out(*length + 1);
  if (out) ExpandMacros(out, text, *length + 1);
  return out;
}

void WriteIniEntries(const void* list, uint32_t size, UninstallLog* log) {
  RecordCursor cursor = OpenRecordList(list, size);
  FileReferenceIndex references(cursor.left);
  IniEntry entry;
  char* target = Wide.targetPath;
  for (uint32_t index = 0; NextIniEntry(&cursor, &entry); ++index) {
    ResolveFileReference(entry.file, target);
    char present[20];
    if ((entry.flags & OnlyIfAbsent) &&
        GetPrivateProfileStringA(entry.section, entry.key, "", present, sizeof present, target))
      continue;
    uint32_t length;
    OwnedBlock<char> value = Expanded(entry.value, &length);
    if (value) WriteIniValue(entry.section, entry.key, value, target, log, RulesIni, index);
  }
}

// True when the value exists and its data begins with a byte other than 0.
static bool HasValue(HKEY root, const char* path, const char* name) {
  HKEY key;
  if (OpenKey(root, path, KEY_READ, &key) != ERROR_SUCCESS) return false;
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

void WriteRegistryEntries(const void* list, uint32_t size, UninstallLog* log) {
  RecordCursor cursor = OpenRecordList(list, size);
  RegistryEntry entry;
  for (uint32_t index = 0; NextRegistryEntry(&cursor, &entry); ++index) {
    HKEY root = RootKeyOf(entry.root);
    if (!root || ((entry.flags & OnlyIfAbsent) && HasValue(root, entry.key, entry.name))) continue;
    uint32_t length;
    OwnedBlock<char> value = Expanded(entry.value, &length);
    if (value)
      WriteRegistryValue(root, entry.key, entry.name, value, length, log, RulesRegistry, index);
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
// Out of line: inlined into its caller it makes the setup program's image larger.
__attribute__((noinline)) static int64_t FindAfterPattern(HANDLE file, const uint8_t* pattern,
                                                          uint32_t length) {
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
      if (window[i] == pattern[0] && !memcmp(window + i, pattern, length))
        found = int64_t(base) + i + length;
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
    OwnedFile file(CreateFileA(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) continue;
    int64_t at = -1;
    // Only -1 means "after the pattern"; other negative offsets name no place in a file.
    if (entry.offset >= 0)
      at = entry.offset;
    else if (entry.offset == EditAfterPattern && entry.patternLength)
      at = FindAfterPattern(file.get(), entry.pattern, entry.patternLength);
    DWORD written;
    if (at >= 0 && at <= 0xFFFFFFFF && file.SeekTo(uint64_t(at)))
      WriteFile(file.get(), text, length, &written, nullptr);
  }
}
