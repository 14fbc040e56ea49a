#pragma once
// Small text helpers of the engine, and what it uses of the archive layer.
#include <windows.h>
#include <stdint.h>

#include "archive/language.h"
#include "archive/loader.h"
#include "core/archive/records.h"

// Appends `text` to `buffer` (of `capacity` bytes), cut to fit, always NUL-terminated.
void AppendText(char* buffer, const char* text, uint32_t capacity);
// Formats `format` from the archive with one argument: a text (`conversion` 's') or a
// number ('d'). A format with any other conversion is copied as it stands, so that a
// damaged text can never make the formatter read arguments that are not there.
// `out` holds at least 1025 bytes.
void FormatOne(char* out, const char* format, char conversion, const void* text,
               uint32_t number);

// The root key of the root key table; null for indices that name no key.
HKEY RootKeyOf(uint32_t index);
