#pragma once
// What an installation writes into the registry, INI files and installed files: the
// install-folder value and the INI, registry and file-edit lists of a language. Nothing
// here reports a failure: a record that cannot be carried out is passed over. Each value
// and entry written is recorded in the uninstall log, when there is one, with the
// removal rule the archive gives it.
#include <stdint.h>

struct Language;
struct UninstallLog;

// Stores the install folder (as it is kept: without a trailing backslash) where the language's flags
// ask: the registry location with its NUL counted, then the INI location.
void WriteFolderValue(const Language* language, UninstallLog* log = nullptr);

// The three lists, each a loaded list block of `size` bytes (null: nothing to do).
void WriteIniEntries(const void* list, uint32_t size, UninstallLog* log = nullptr);
void WriteRegistryEntries(const void* list, uint32_t size, UninstallLog* log = nullptr);
void ApplyFileEdits(const void* list, uint32_t size);
