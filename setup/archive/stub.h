#pragma once
#include <stdint.h>

// File offset where the appended archive starts (0: no archive). The builder writes
// it into its copy of the program image, behind the six marker bytes.
uint32_t StubSize();
