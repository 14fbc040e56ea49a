/*
 * Runs a checksum and an optional SHA-256 side by side over contents that arrive in order, piece
 * by piece.
 */
#include "core/codec/content_check.h"

#include "core/codec/checksum.h"

void ContentCheckStart(ContentCheck* check, const uint8_t* digest) {
  check->sum = check->carried = 0;
  // Only the pointer is kept, so the digest must outlive the check.
  check->digest = digest;
  Sha256Start(&check->hash);
}

void ContentCheckAdd(ContentCheck* check, const void* bytes, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  if (check->digest) Sha256Add(&check->hash, p, length);
  // The checksum takes whole words: the bytes of a word that a piece ends inside wait
  // for the next piece.
  while (length) {
    // Pieces of 3 and 6 bytes: three wait, one completes their word, four are folded directly, one
    // waits.
    if (!check->carried && length >= 4) {
      size_t whole = length & ~size_t(3);
      check->sum = ChecksumUpdate(check->sum, p, whole);
      p += whole;
      length -= whole;
      continue;
    }
    check->carry[check->carried++] = *p++;
    --length;
    if (check->carried == 4)
      check->sum = ChecksumUpdate(check->sum, check->carry, 4), check->carried = 0;
  }
}

uint32_t ContentChecksum(const ContentCheck* check) {
  // Folds the 0 to 3 waiting bytes into the result only; `sum` is unchanged, so more can be added.
  return ChecksumUpdate(check->sum, check->carry, check->carried);
}

bool ContentDigestMatches(ContentCheck* check) {
  return !check->digest || Sha256Matches(&check->hash, check->digest);
}
