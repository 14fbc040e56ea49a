#pragma once
// Path routines and the destinations of file entries. Paths are ANSI texts, "\"-separated,
// never quoted; comparisons ignore the case of A-Z only.
#include <windows.h>
#include <stdint.h>

#include "core/archive/records.h"
#include "core/text/ascii_case.h"
#include "win32/file.h"
#include "win32/system_folders.h"

struct FileEntry;
struct Language;

// Every path buffer holds PathSize bytes; the run-wide TargetPath, which takes a
// destination before it is checked, TargetPathSize.
enum : int { PathSize = int(PathBufferSize), TargetPathSize = 520 };

// Appends "\" unless the text is empty or already ends with one.
void AppendBackslash(char* text);
// Removes one trailing "\" from texts longer than three characters (C:\ keeps it).
void StripBackslash(char* text);
// Replaces the extension (from the last "." not followed by "\") or appends `extension`,
// which brings its own dot. `capacity` bounds the result (cut, always NUL-terminated).
void ReplaceExtension(char* path, const char* extension, uint32_t capacity = 260);
// Creates `path` with its extension replaced by `extension`, whose last character counts
// up to 'Z' while the name is taken: new (no one else's file is ever truncated), not
// shared, for reading and writing. INVALID_HANDLE_VALUE, with `path` holding the last name
// tried, when none can be created. `path` must leave room for the extension.
HANDLE CreateFreshFile(char* path, const char* extension);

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
// The default install folder of a language, left in InstallFolder: defaultFolder, or a
// folder stored in the registry or an INI file by an earlier installation.
void ResolveDefaultFolder(const Language* language);
// Gives every element of an existing path its stored spelling (long names, stored case);
// the path is left unchanged when an element cannot be found.
void CanonicaliseFolder(char* path);
