#pragma once
// The run's path buffers and the plain routines on paths. Paths are ANSI texts,
// "\"-separated, never quoted; comparisons ignore the case of A-Z only (SameText).
#include <windows.h>
#include <stdint.h>

#include "core/archive/records.h"
#include "core/text/ascii_case.h"

// Every path buffer holds PathSize bytes; the run-wide TargetPath, which takes a
// destination before it is checked, TargetPathSize.
enum : int { PathSize = int(PathBufferSize), TargetPathSize = 520 };

// Appends "\" unless the text is empty or already ends with one.
void AppendBackslash(char* text);
// Removes one trailing "\" from texts longer than three characters (C:\ keeps it).
void StripBackslash(char* text);
// Appends `text` to `buffer` (of `capacity` bytes), cut to fit, always NUL-terminated.
void AppendText(char* buffer, const char* text, uint32_t capacity);
// The one way a path is built from a folder and a name: `path` (`capacity` bytes, cut to
// fit) becomes `folder`, a "\" unless the folder is empty or ends with one, then `name`.
// `path` may be `folder` itself. An empty name gives the folder as a prefix, with its "\".
void JoinPath(char* path, const char* folder, const char* name, uint32_t capacity);
// Replaces the extension (from the last "." not followed by "\") or appends `extension`,
// which brings its own dot. `capacity` bounds the result (cut, always NUL-terminated).
void ReplaceExtension(char* path, const char* extension, uint32_t capacity = 260);
// Creates `path` with its extension replaced by `extension`, whose last character counts
// up to 'Z' while the name is taken: new (no one else's file is ever truncated), not
// shared, with `access` (reading and writing unless told). INVALID_HANDLE_VALUE, with
// `path` holding the last name tried, when none can be created. `path` must leave room for
// the extension.
HANDLE CreateFreshFile(char* path, const char* extension,
                       DWORD access = GENERIC_READ | GENERIC_WRITE);
// Creates every missing folder of `path` up to its last "\" and enters the deepest one:
// 0 when all exist at the end, 1 when one could not be created, -1 without memory.
int CreateFolderPath(const char* path);
