/*
 * Checks the SHA-256 code in two ways: one-shot digests against published values, and digests
 * built up through start, add and finish against OpenSSL's. Both compare lowercase hex text, so a
 * mismatch prints readably.
 */
#include "core/codec/sha256.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Reads exactly Sha256Size bytes from d; b holds two digits and the NUL that snprintf writes.
std::string Hex(const uint8_t* d) {
  std::string s;
  char b[3];
  for (uint32_t i = 0; i < Sha256Size; ++i) std::snprintf(b, sizeof b, "%02x", d[i]), s += b;
  return s;
}

std::string DigestOf(const std::string& text) {
  uint8_t d[Sha256Size];
  Sha256Of(text.data(), text.size(), d);
  return Hex(d);
}

}  // namespace

// The standard's examples (FIPS 180-4 / NIST's SHA-256 example computations).
TEST(Sha256, StandardTestVectors) {
  struct Case {
    std::string message, digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnop"
       "qrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DigestOf(c.message), c.digest) << "message of " << c.message.size() << " bytes";
}

// Every length around the padding's edges (55, 56, 63, 64 bytes into a block), added in
// random pieces, against OpenSSL's digest of the whole.
TEST(Sha256, PiecesOfAnyLengthGiveTheDigestOfTheWhole) {
  // The fixed seed repeats the same data and cuts on each run, so a failing length can be
  // reproduced.
  std::mt19937 random(7);
  std::vector<uint8_t> data(1200);
  for (auto& b : data) b = uint8_t(random());
  for (size_t n = 0; n <= data.size(); ++n) {
    Sha256 hash;
    Sha256Start(&hash);
    // For n = 0 nothing is added, so finishing right after starting is covered too.
    for (size_t at = 0; at < n;) {
      // A piece is 0 to 149 bytes, capped at what is left: it may be empty, or span whole 64-byte
      // blocks (149 = 2 * 64 + 21).
      size_t piece = std::min<size_t>(random() % 150, n - at);
      Sha256Add(&hash, data.data() + at, piece);
      at += piece;
    }
    uint8_t ours[Sha256Size], theirs[SHA256_DIGEST_LENGTH];
    Sha256Finish(&hash, ours);
    SHA256(data.data(), n, theirs);
    ASSERT_EQ(Hex(ours), Hex(theirs)) << n << " bytes";
  }
}
