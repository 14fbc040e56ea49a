#pragma once
// Where the archive's entries go on this system: the destinations of file entries, the
// macros of texts, and each language's default install folder.
#include <windows.h>
#include <stdint.h>

#include "base/paths.h"
#include "core/archive/records.h"
#include "win32/file.h"
#include "win32/system_folders.h"

struct FileEntry;
struct Language;

// Builds the destination of `entry` in `target` (TargetPathSize bytes, normally the
// run-wide TargetPath); 1 when it is a System-folder file that exists and is in use,
// else 0.
int ResolveDestination(const FileEntry* entry, char* target);
// Expands the macros of `text` (#Windows#, #System#, #Program Files#, #InstallDir#,
// #SourceDir#, #Date#; any other #name# vanishes). With an output and a capacity, writes
// the result cut to capacity - 1 characters; returns the length of the whole expansion.
uint32_t ExpandMacros(char* output, const char* text, uint32_t capacity);
// The file an INI or file-edit entry names, into `target` (TargetPathSize bytes): the
// destination of the first entry whose targetName equals the reference, else the
// reference expanded.
void ResolveFileReference(const char* reference, char* target);
// While one lives, ResolveFileReference looks names up in the current file list sorted
// by target name, made when it is created (when lookups are to come): a list of up to
// 65,535 references walked the file list once for each. Without the memory for it, the
// list is walked.
class FileReferenceIndex {
 public:
  explicit FileReferenceIndex(uint32_t lookups);
  ~FileReferenceIndex();
  FileReferenceIndex(const FileReferenceIndex&) = delete;
  FileReferenceIndex& operator=(const FileReferenceIndex&) = delete;
};
// The default install folder of a language into `folder` (PathSize bytes): defaultFolder
// with its macros expanded, or a folder stored in the registry or an INI file by an
// earlier installation. Without either, `folder` stays as it is.
void ResolveDefaultFolder(const Language* language, char* folder);
// Gives every element of an existing path its stored spelling (long names, stored case);
// the path is left unchanged when an element cannot be found.
void CanonicaliseFolder(char* path);
// The root key of the root key table; null for indices that name no key.
HKEY RootKeyOf(uint32_t index);
