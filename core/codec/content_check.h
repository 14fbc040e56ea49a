#pragma once
// What a file's contents are checked against while they are written, in pieces of any
// length: the checksum its entry stores and, where the archive records one, its SHA-256
// digest. The outcome is the same as over the whole file at once.
#include <stddef.h>
#include <stdint.h>

#include "core/codec/sha256.h"

struct ContentCheck {
  uint32_t sum;      // the checksum of the whole words so far
  uint32_t carried;  // bytes of a word not yet complete, in `carry`
  uint8_t carry[4];
  const uint8_t* digest;  // the digest to match (Sha256Size bytes); null: none
  Sha256 hash;
};

void ContentCheckStart(ContentCheck* check, const uint8_t* digest);
void ContentCheckAdd(ContentCheck* check, const void* bytes, size_t length);
// The checksum of every byte added.
uint32_t ContentChecksum(const ContentCheck* check);
// Finishes the hash: whether the bytes added have the digest (true when there is none).
bool ContentDigestMatches(ContentCheck* check);
