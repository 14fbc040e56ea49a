/*
 * Re-frames deflate blocks without producing the decompressed bytes. TranscodeDeflate reads each
 * block header through a BitReader, builds the Huffman tables it calls for and lets SkipCodedData
 * walk the tokens, just to learn at which bit the block ends. The bits between are then copied as
 * they stand through a BitWriter, behind a new four-bit header. Reads past the end yield zeros
 * instead of failing, so what was read counts only once Over() has been checked.
 */
#include "builder/encoder/transcode.h"

#include <cstring>

namespace {

const uint8_t DeflateOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// Code lengths are read through DeflateOrder into an array indexed by symbol and written back
// through this table, which is the whole reordering.
const uint8_t PackedOrder[19] = {18, 17, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint8_t DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct BitReader {
  const uint8_t* data;
  size_t size;
  size_t bit = 0;

  // The next n (at most 32) bits from bit position `at`; bits past the end read as 0.
  uint32_t PeekAt(size_t at, unsigned n) const {
    size_t byte = at >> 3;
    uint64_t v = 0;
    if (byte + 8 <= size) {
      std::memcpy(&v, data + byte, 8);
    } else {
      for (size_t i = 0; i < 8 && byte + i < size; ++i) v |= uint64_t(data[byte + i]) << (8 * i);
    }
    return uint32_t((v >> (at & 7)) & ((uint64_t(1) << n) - 1));
  }
  uint32_t Get(unsigned n) {
    uint32_t v = PeekAt(bit, n);
    bit += n;
    return v;
  }
  bool Over() const { return bit > size * 8; }
};

// Fewer than 8 bits wait in `acc` between calls, so adding 32 more cannot overflow it. Bytes may
// be appended straight to `out` only after Align.
struct BitWriter {
  std::vector<uint8_t>& out;
  uint64_t acc = 0;
  unsigned count = 0;

  void Put(uint32_t v, unsigned n) {
    acc |= uint64_t(v) << count;
    count += n;
    while (count >= 8) {
      out.push_back(uint8_t(acc));
      acc >>= 8;
      count -= 8;
    }
  }
  void Align() {
    if (count) Put(0, 8 - count);
  }
  void CopyBits(const BitReader& r, size_t from, size_t to) {
    while (from < to) {
      unsigned n = to - from < 32 ? unsigned(to - from) : 32;
      Put(r.PeekAt(from, n), n);
      from += n;
    }
  }
};

// Canonical Huffman decoder over one full lookup table.
struct Decoder {
  // Symbols stay below 512 and lengths reach at most 15, so both fit in 16 bits; a real entry has
  // a length of at least 1 and so is not 0.
  std::vector<uint16_t> table;  // symbol | length << 9; 0 = no code
  unsigned bits = 0;

  // False for an over-subscribed code, or an incomplete one other than a single code of
  // length 1 (the packed format rejects those too), unless `strict` is off (the fixed
  // distance code). An empty code is allowed.
  bool Build(const uint8_t* lengths, unsigned n, bool strict = true) {
    unsigned counts[16] = {};
    for (unsigned i = 0; i < n; ++i) counts[lengths[i]]++;
    unsigned maxLen = 15;
    while (maxLen && !counts[maxLen]) --maxLen;
    bits = maxLen;
    table.assign(size_t(1) << maxLen, 0);
    // The single zero entry makes Decode fail, so a block without matches may come without a
    // distance code.
    if (!maxLen) return true;
    int left = 1;
    for (unsigned l = 1; l <= 15; ++l) {
      // Codes still free at this length: lengths 1, 2, 2 leave 1, then 0, a complete code.
      left = (left << 1) - int(counts[l]);
      if (left < 0) return false;
    }
    if (strict && left > 0 && maxLen != 1) return false;
    unsigned next[16] = {}, code = 0;
    counts[0] = 0;
    for (unsigned l = 1; l <= 15; ++l) {
      code = (code + counts[l - 1]) << 1;
      next[l] = code;
    }
    for (unsigned sym = 0; sym < n; ++sym) {
      unsigned l = lengths[sym];
      if (!l) continue;
      unsigned c = next[l]++, rev = 0;
      // Codes are stored from their top bit but the reader delivers low bits first, hence the
      // reversal. Code 10 becomes 01 and, in a table of 3 bits, fills entries 1 and 5, whatever
      // bit follows.
      for (unsigned i = 0; i < l; ++i) rev |= ((c >> i) & 1) << (l - 1 - i);
      for (size_t i = rev; i < table.size(); i += size_t(1) << l) table[i] = uint16_t(sym | l << 9);
    }
    return true;
  }
  // The next symbol, or -1 when no code matches.
  int Decode(BitReader& r) const {
    uint16_t e = table[r.PeekAt(r.bit, bits)];
    if (!e) return -1;
    r.bit += e >> 9;
    return e & 511;
  }
};

// Walks the coded data of one block up to and including the end-of-block code.
bool SkipCodedData(BitReader& r, const Decoder& lit, const Decoder& dist) {
  for (;;) {
    int sym = lit.Decode(r);
    // The fixed code also has codes for 286 and 287, which stand for no length. Over() also
    // catches, one symbol later, a match that ran past the end.
    if (sym < 0 || sym > 285 || r.Over()) return false;
    if (sym < 256) continue;
    if (sym == 256) return true;
    r.bit += LengthExtra[sym - 257];
    int d = dist.Decode(r);
    if (d < 0 || d > 29) return false;
    r.bit += DistExtra[d];
  }
}

}  // namespace

// On false, `out` may already hold blocks written before the damage was met.
bool TranscodeDeflate(std::span<const uint8_t> deflate, std::vector<uint8_t>& out, size_t* used,
                      bool last) {
  BitReader r{deflate.data(), deflate.size()};
  out.reserve(out.size() + deflate.size() +
              16);  // the packed stream is as long, give or take a few bytes
  BitWriter w{out};
  Decoder fixedLit, fixedDist;
  bool fixedBuilt = false;
  for (;;) {
    const uint32_t final = r.Get(1), type = r.Get(2);
    const uint32_t flag = last ? final : 0;
    if (type == 0) {
      r.bit = (r.bit + 7) & ~size_t(7);
      uint32_t len = r.Get(16), nlen = r.Get(16);
      if (r.Over() || len != (~nlen & 0xFFFF) || r.bit / 8 + len > deflate.size()) return false;
      w.Put(7 | flag << 3, 4);
      w.Align();
      w.Put(len, 16);
      // After Align and the 16-bit length the writer holds no bits, so the bytes can bypass it.
      // The length's complement is checked but not written.
      out.insert(out.end(), deflate.begin() + r.bit / 8, deflate.begin() + r.bit / 8 + len);
      r.bit += size_t(len) * 8;
    } else if (type == 1) {
      if (!fixedBuilt) {
        uint8_t l[288];
        std::memset(l, 8, 144);
        std::memset(l + 144, 9, 112);
        std::memset(l + 256, 7, 24);
        std::memset(l + 280, 8, 8);
        fixedLit.Build(l, 288);
        std::memset(l, 5, 30);
        // 30 codes of 5 bits leave 2 of 32 free, which the strict check would reject.
        fixedDist.Build(l, 30, false);
        fixedBuilt = true;
      }
      size_t body = r.bit;
      if (!SkipCodedData(r, fixedLit, fixedDist)) return false;
      w.Put(5 | flag << 3, 4);
      w.CopyBits(r, body, r.bit);
    } else if (type == 2) {
      unsigned litCount = r.Get(5) + 257, distCount = r.Get(5) + 1, codeCount = r.Get(4) + 4;
      uint8_t cl[19] = {};
      for (unsigned i = 0; i < codeCount; ++i) cl[DeflateOrder[i]] = uint8_t(r.Get(3));
      if (litCount > 286 || distCount > 30 || r.Over()) return false;
      // From here on the block's bits are copied unchanged: the coded lengths, then the tokens.
      size_t body = r.bit;
      Decoder codes, lit, dist;
      if (!codes.Build(cl, 19) || !codes.bits) return false;
      // At most 286 + 30 = 316 entries are filled; a run may cross from the literal/length lengths
      // into the distance lengths.
      uint8_t lengths[320];
      unsigned n = litCount + distCount, i = 0;
      while (i < n) {
        int sym = codes.Decode(r);
        if (sym < 0 || r.Over()) return false;
        unsigned repeat = 1, value = unsigned(sym);
        if (sym == 16) {
          if (!i) return false;  // deflate has no previous length here
          value = lengths[i - 1];
          repeat = 3 + r.Get(2);
        } else if (sym == 17) {
          value = 0;
          repeat = 3 + r.Get(3);
        } else if (sym == 18) {
          value = 0;
          repeat = 11 + r.Get(7);
        }
        if (repeat > n - i) return false;
        std::memset(lengths + i, int(value), repeat);
        i += repeat;
      }
      if (!lit.Build(lengths, litCount) || !dist.Build(lengths + litCount, distCount)) return false;
      if (!SkipCodedData(r, lit, dist)) return false;
      w.Put(6 | flag << 3, 4);
      w.Put(litCount - 257, 5);
      w.Put(distCount - 1, 5);
      // Trailing zero lengths are dropped, but 4 always stay, as the field holds the count less 4.
      // If symbol 9 is the last one in use, at index 12, `ours` is 13 and the field gets 9.
      unsigned ours = 19;
      while (ours > 4 && !cl[PackedOrder[ours - 1]]) --ours;
      w.Put(ours - 4, 4);
      for (unsigned k = 0; k < ours; ++k) w.Put(cl[PackedOrder[k]], 3);
      w.CopyBits(r, body, r.bit);
    } else {
      return false;
    }
    if (r.Over()) return false;
    if (final) break;
  }
  if (!last) {
    w.Put(7, 4);  // an empty stored block: its length starts at the next byte
    w.Align();
    w.Put(0, 16);
  }
  w.Align();
  if (used) *used = (r.bit + 7) / 8;
  return true;
}
