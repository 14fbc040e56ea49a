#pragma once
// Small text helpers of the engine, and what it uses of the archive layer.
#include <windows.h>
#include <stdint.h>

#include "archive/language.h"
#include "archive/loader.h"
#include "core/archive/records.h"

// Appends `text` to `buffer` (of `capacity` bytes), cut to fit, always NUL-terminated.
void AppendText(char* buffer, const char* text, uint32_t capacity);

// The root key of the root key table; null for indices that name no key.
HKEY RootKeyOf(uint32_t index);
