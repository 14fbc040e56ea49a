#include "core/codec/sha256.h"

namespace {

const uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const uint32_t InitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline uint32_t BigEndian(const uint8_t* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

inline void PutBigEndian(uint8_t* p, uint32_t v) {
  v = __builtin_bswap32(v);
  __builtin_memcpy(p, &v, 4);
}

inline uint32_t RotateRight(uint32_t x, int n) { return x >> n | x << (32 - n); }

// One 64-byte block into the state. Each round's working variables lie in a row that
// moves on by one word per round (round i's h..a are x[i] .. x[i + 7], and it writes
// x[i + 8], its successor's a), and the message schedule's words likewise (round i
// makes w[i] from the words before it): every access is at a fixed distance from a
// moving pointer, which keeps the code small and moves nothing.
void Compress(uint32_t* state, const uint8_t* block) {
  uint32_t w[64], x[72];
  for (int i = 0; i < 8; ++i) x[7 - i] = state[i];
  for (int i = 0; i < 64; ++i) {
    uint32_t* m = w + i;
    if (i < 16) {
      *m = BigEndian(block + 4 * i);
    } else {
      uint32_t s0 = m[-15], s1 = m[-2];
      *m = m[-16] + (RotateRight(s0, 7) ^ RotateRight(s0, 18) ^ s0 >> 3) + m[-7] +
           (RotateRight(s1, 17) ^ RotateRight(s1, 19) ^ s1 >> 10);
    }
    uint32_t* r = x + i;  // r[7] a, r[6] b, r[5] c, r[4] d, r[3] e, r[2] f, r[1] g, r[0] h
    uint32_t a = r[7], e = r[3];
    uint32_t t1 = r[0] + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) +
                  (r[1] ^ (e & (r[2] ^ r[1]))) + RoundConstants[i] + *m;
    uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) +
                  ((a & r[6]) | (r[5] & (a | r[6])));
    r[4] += t1;      // the next round's e
    r[8] = t1 + t2;  // the next round's a
  }
  for (int i = 0; i < 8; ++i) state[i] += x[71 - i];
}

}  // namespace

void Sha256Start(Sha256* hash) {
  __builtin_memcpy(hash->state, InitialState, sizeof InitialState);
  hash->length = 0;
}

void Sha256Add(Sha256* hash, const void* bytes, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (; length; --length) {
    uint32_t used = hash->length++ & 63;
    hash->block[used] = *p++;
    if (used == 63) Compress(hash->state, hash->block);
  }
}

// The padding: a 1 bit, zeros up to 8 bytes before a block's end, then the length in
// bits; byte by byte, as it is added once per file. The state is then the digest.
static void Pad(Sha256* hash) {
  uint32_t high = hash->length >> 29, low = hash->length << 3;
  uint8_t b = 0x80;
  do {
    Sha256Add(hash, &b, 1);
    b = 0;
  } while ((hash->length & 63) != 56);
  PutBigEndian(hash->block + 56, high);
  PutBigEndian(hash->block + 60, low);
  Compress(hash->state, hash->block);
}

void Sha256Finish(Sha256* hash, uint8_t digest[Sha256Size]) {
  Pad(hash);
  for (int i = 0; i < 8; ++i) PutBigEndian(digest + 4 * i, hash->state[i]);
}

bool Sha256Matches(Sha256* hash, const uint8_t expected[Sha256Size]) {
  Pad(hash);
  uint32_t differ = 0;
  for (int i = 0; i < 8; ++i) differ |= hash->state[i] ^ BigEndian(expected + 4 * i);
  return !differ;
}

void Sha256Of(const void* bytes, size_t length, uint8_t digest[Sha256Size]) {
  Sha256 hash;
  Sha256Start(&hash);
  Sha256Add(&hash, bytes, length);
  Sha256Finish(&hash, digest);
}
