#pragma once
// The names of the small values a file entry or a registry record carries: the word a
// project file uses for each, and the label `inspect` prints. The builder's reader, its
// writer and `inspect` all read these tables; the setup program needs only the values.
#include <stdint.h>

#include "core/archive/records.h"
#include "core/uninstall/log_format.h"

struct ValueName {
  uint8_t value;
  const char* key;    // in a project file
  const char* label;  // in `inspect`
};

// In the order a project file's error message lists them.
inline constexpr ValueName EntryKindNames[] = {
    {KindLoggedFile, "logged", "logged file"},
    {KindKeptFile, "kept", "kept file"},
    {KindSourceFile, "source", "source file"},
    {KindFolder, "folder", "folder"},
};
inline constexpr ValueName BaseFolderNames[] = {
    {BaseInstall, "install", "install"},
    {BaseWindows, "windows", "windows"},
    {BaseSystem, "system", "system"},
    {BaseFonts, "fonts", "fonts"},
};
inline constexpr ValueName LaunchRoleNames[] = {
    {RoleNone, "none", "none"},
    {RoleReadme, "readme", "readme"},
    {RoleRunProgram, "run", "run program"},
};
inline constexpr ValueName PostActionNames[] = {
    {PostNone, "none", "none"},
    {PostScreenSaver, "screen_saver", "screen saver"},
    {PostSelfRegister, "self_register", "self-register"},
};
// Root key table indices: a project file may give the short or the long name.
inline constexpr ValueName RootKeyNames[] = {
    {0, "HKCR", "HKEY_CLASSES_ROOT"},
    {1, "HKCU", "HKEY_CURRENT_USER"},
    {2, "HKLM", "HKEY_LOCAL_MACHINE"},
    {3, "HKU", "HKEY_USERS"},
};

// What the uninstaller removes of a registry value or an INI entry (the default first).
inline constexpr ValueName RegistryRemovalNames[] = {
    {RemoveValueAndEmpty, "value_and_empty_key", "the value, then its key when left empty"},
    {RemoveValue, "value", "the value"},
    {RemoveWhole, "key", "the whole key"},
    {RemoveKeep, "keep", "kept"},
};
inline constexpr ValueName IniRemovalNames[] = {
    {RemoveValueAndEmpty, "entry", "the entry, then its section and file when left empty"},
    {RemoveWhole, "section", "the whole section"},
    {RemoveKeep, "keep", "kept"},
};

// The row of `value`, or null.
template <unsigned N>
constexpr const ValueName* FindValueName(const ValueName (&table)[N], uint32_t value) {
  for (const ValueName& row : table)
    if (row.value == value) return &row;
  return nullptr;
}
// The label of `value`, or "unknown".
template <unsigned N>
constexpr const char* ValueLabel(const ValueName (&table)[N], uint32_t value) {
  const ValueName* row = FindValueName(table, value);
  return row ? row->label : "unknown";
}
