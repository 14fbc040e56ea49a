#pragma once
// The program image's own stub fields (layout in core/archive/stub_layout.h).
#include <stdint.h>

#include "core/archive/stub_layout.h"

uint32_t StubSize();
// Copies the web address field into `buffer` (always NUL-terminated).
void StubWebAddress(char* buffer, uint32_t size);
