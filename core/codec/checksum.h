#pragma once
#include <stddef.h>
#include <stdint.h>

// File checksum: each whole little-endian 32-bit word, then each remaining byte, is
// added to the running value after rotating it left by one bit. Folding pieces whose
// lengths are multiples of 4 gives the same result as one call over all bytes.
uint32_t ChecksumUpdate(uint32_t seed, const void* bytes, size_t length);
