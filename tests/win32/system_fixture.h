#pragma once
// Builders for the system-integration tests: file lists, INI / registry / file-edit
// lists in their stored form, and small registry and file helpers.
#include <windows.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "core/archive/records.h"

struct EntrySpec {
  explicit EntrySpec(std::string t, std::string g = "", std::string n = "", std::string a = "")
      : target(std::move(t)),
        group(std::move(g)),
        groupName(std::move(n)),
        groupArgs(std::move(a)) {}
  std::string target;
  std::string group, groupName, groupArgs, desktopName, desktopArgs;
  uint16_t icon = 0;
  uint8_t base = BaseInstall, kind = KindLoggedFile, post = PostNone, shared = 0, flags = 0;
};

inline void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i));
}

// A FileList block: u32 count, then one entry per description, without optional blocks.
inline std::string MakeFileList(const std::vector<EntrySpec>& specs) {
  std::string list;
  PutLe(list, uint32_t(specs.size()), 4);
  for (const EntrySpec& e : specs) {
    std::string strings;
    for (const std::string* s :
         {&e.target, &e.group, &e.groupName, &e.groupArgs, &e.desktopName, &e.desktopArgs})
      strings += *s + '\0';
    std::string entry;
    PutLe(entry, uint32_t(FileEntryFixedSize + strings.size()), 4);
    PutLe(entry, 0, 2);
    PutLe(entry, e.icon, 2);
    entry += char(e.base);
    entry += char(0);
    entry += char(e.shared);
    entry += char(e.kind);
    entry += char(e.post);
    entry += char(e.flags);
    entry.append(FileEntryFixedSize - entry.size(), '\0');
    list += entry + strings;
  }
  return list;
}

// Stored list records: u16 count, then the records as given.
inline std::string MakeRecordList(const std::vector<std::string>& records) {
  std::string list;
  PutLe(list, uint32_t(records.size()), 2);
  for (const std::string& r : records) list += r;
  return list;
}

inline std::string Text(const std::string& s) { return s + '\0'; }

inline std::string IniRecord(uint8_t flags, const std::string& file, const std::string& section,
                             const std::string& key, const std::string& value) {
  return std::string(1, char(flags)) + Text(file) + Text(section) + Text(key) + Text(value);
}

inline std::string RegistryRecord(uint32_t root, uint8_t flags, const std::string& key,
                                  const std::string& name, const std::string& value) {
  std::string r;
  PutLe(r, root, 4);
  return r + char(flags) + Text(key) + Text(name) + Text(value);
}

inline std::string EditRecord(int32_t offset, const std::string& file, const std::string& text,
                              const std::string& pattern) {
  std::string r;
  PutLe(r, uint32_t(offset), 4);
  PutLe(r, uint32_t(pattern.size()), 4);
  r.append(5, '\0');
  return r + Text(file) + Text(text) + pattern;
}

// A registry value as stored: its type and bytes; type REG_NONE when absent. Texts are
// read in their stored wide form and given without their NUL: Wine stores one after
// every REG_SZ text, whether the writer counted it or not.
struct StoredValue {
  DWORD type = REG_NONE;
  std::string data;
};
inline StoredValue ReadValue(HKEY root, const char* path, const char* name) {
  StoredValue v;
  HKEY key;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return v;
  WCHAR wideName[512] = L"";
  if (name) MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, 512);
  DWORD size = 0, type = 0;
  if (RegQueryValueExW(key, name ? wideName : nullptr, nullptr, &type, nullptr, &size) ==
      ERROR_SUCCESS) {
    std::string raw(size, '\0');
    RegQueryValueExW(key, name ? wideName : nullptr, nullptr, &type,
                     reinterpret_cast<BYTE*>(raw.data()), &size);
    raw.resize(size);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      v.data.resize(raw.size());
      int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(raw.data()),
                                  int(raw.size() / 2), v.data.data(), int(v.data.size()), nullptr,
                                  nullptr);
      v.data.resize(size_t(n));
      if (!v.data.empty() && v.data.back() == 0) v.data.pop_back();
    } else {
      v.data = raw;
    }
    v.type = type;
  }
  RegCloseKey(key);
  return v;
}
inline void SetValue(HKEY root, const char* path, const char* name, DWORD type,
                     const std::string& data) {
  HKEY key;
  RegCreateKeyA(root, path, &key);
  RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                 DWORD(data.size()));
  RegCloseKey(key);
}

// The folder of the running test program, with a trailing backslash.
inline std::string ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.rfind('\\') + 1);
}
