#pragma once
// SHA-256 (FIPS 180-4), portable and small: the digest the archive records for each file
// and the setup program checks before a file is put in place. Bytes may be added in
// pieces of any length; the digest is the same as over all of them at once.
#include <stddef.h>
#include <stdint.h>

enum : uint32_t { Sha256Size = 32 };

// For up to 4 GiB - 1 bytes: the most a file of the archive holds.
struct Sha256 {
  uint32_t state[8];
  uint32_t length;    // bytes added so far
  uint8_t block[64];  // bytes of the block not yet complete
};

void Sha256Start(Sha256* hash);
void Sha256Add(Sha256* hash, const void* bytes, size_t length);
// Writes the digest of every byte added since the start; the hash must be started again
// before it is used for more.
void Sha256Finish(Sha256* hash, uint8_t digest[Sha256Size]);
// Finishes the hash: whether its digest is the `expected` one.
bool Sha256Matches(Sha256* hash, const uint8_t expected[Sha256Size]);
// The digest of `length` bytes at once.
void Sha256Of(const void* bytes, size_t length, uint8_t digest[Sha256Size]);
