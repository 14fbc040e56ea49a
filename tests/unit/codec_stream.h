#pragma once
// Test helpers that write packed streams bit by bit, so that cases the encoder never
// produces (invalid kinds, bad counts, odd codes) can be built by hand.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/codec/inflate.h"

struct StreamWriter {
  std::vector<uint8_t> bytes;
  uint32_t acc = 0, count = 0;

  void Bits(uint32_t value, uint32_t n) {  // a field, least-significant bit first
    for (uint32_t i = 0; i < n; ++i) {
      acc |= ((value >> i) & 1) << count;
      if (++count == 8) Flush();
    }
  }
  void Code(uint32_t code, uint32_t length) {  // a Huffman code, most-significant bit first
    for (uint32_t i = length; i-- > 0;) Bits((code >> i) & 1, 1);
  }
  void Align() {
    while (count) Bits(0, 1);
  }
  void Flush() {
    bytes.push_back(uint8_t(acc));
    acc = count = 0;
  }
  std::vector<uint8_t> Done() {
    Align();
    return bytes;
  }

  // Fixed-code symbols.
  void FixedLit(uint32_t sym) {
    if (sym < 144)
      Code(0x30 + sym, 8);
    else if (sym < 256)
      Code(0x190 + sym - 144, 9);
    else if (sym < 280)
      Code(sym - 256, 7);
    else
      Code(0xC0 + sym - 280, 8);
  }
  // A match in a fixed-code block; length 3-258, distance 1-32768.
  void FixedMatch(uint32_t length, uint32_t distance) {
    static const uint16_t lbase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t lextra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const uint16_t dbase[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const uint8_t dextra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    int l = 28;
    while (lbase[l] > length) --l;
    if (length == 258)
      l = 28;
    else if (l == 28)
      l = 27;
    FixedLit(257 + l);
    Bits(length - lbase[l], lextra[l]);
    int d = 29;
    while (dbase[d] > distance) --d;
    Code(d, 5);
    Bits(distance - dbase[d], dextra[d]);
  }
};

// Canonical codes of a set of code lengths: code[i] for symbol i (MSB first).
inline std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  uint32_t counts[16] = {}, next[16] = {};
  for (uint8_t l : lengths) counts[l]++;
  counts[0] = 0;
  uint32_t code = 0;
  for (int l = 1; l < 16; ++l) next[l] = code = (code + counts[l - 1]) << 1;
  std::vector<uint32_t> codes(lengths.size());
  for (size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  return codes;
}

// Writes a dynamic block header: counts, a complete code-length code (symbols 0-12 of
// length 4, 13-18 of length 5) and the given code-length symbols with their extra bits.
struct LengthSymbol {
  uint32_t symbol, extra;
};
inline void DynamicHeader(StreamWriter& w, bool last, uint32_t litCount, uint32_t distCount,
                          const std::vector<LengthSymbol>& symbols) {
  static const uint8_t order[19] = {18, 17, 16, 0,  1,  2,  3,  4,  5, 6,
                                    7,  8,  9,  10, 11, 12, 13, 14, 15};
  w.Bits(6 | (last ? 8 : 0), 4);
  w.Bits(litCount - 257, 5);
  w.Bits(distCount - 1, 5);
  w.Bits(19 - 4, 4);
  std::vector<uint8_t> cl(19);
  for (int s = 0; s < 19; ++s) cl[s] = s < 13 ? 4 : 5;
  for (int i = 0; i < 19; ++i) w.Bits(cl[order[i]], 3);
  std::vector<uint32_t> codes = CanonicalCodes(cl);
  for (const LengthSymbol& s : symbols) {
    w.Code(codes[s.symbol], cl[s.symbol]);
    if (s.symbol == 16) w.Bits(s.extra, 2);
    if (s.symbol == 17) w.Bits(s.extra, 3);
    if (s.symbol == 18) w.Bits(s.extra, 7);
  }
}

// Code-length symbols that spell out `lengths` literally (no runs).
inline std::vector<LengthSymbol> Spell(const std::vector<uint8_t>& lengths) {
  std::vector<LengthSymbol> s;
  for (uint8_t l : lengths) s.push_back({l, 0});
  return s;
}

// A sink that records every write.
struct RecordingSink : OutputSink {
  std::vector<uint8_t> data;
  std::vector<uint32_t> writes;
  bool IsReady() override { return true; }
  bool Write(const uint8_t* bytes, uint32_t length) override {
    writes.push_back(length);
    data.insert(data.end(), bytes, bytes + length);
    return true;
  }
};

// Offset of the deflate data behind the gzip member header at `f` (RFC 1952: ten fixed
// bytes, then the optional extra field, name, comment and header CRC its flags announce),
// or 0 when the bytes are not one or the header does not end inside them.
inline size_t GzipDataStart(const uint8_t* f, size_t size) {
  if (size < 18 || f[0] != 0x1F || f[1] != 0x8B || f[2] != 8) return 0;
  uint8_t flags = f[3];
  size_t at = 10;
  if (flags & 4) at += 2 + (f[at] | f[at + 1] << 8);  // size >= 18 holds both bytes
  for (int bit : {8, 16})
    if (flags & bit) {
      while (at < size && f[at]) ++at;
      ++at;
    }
  if (flags & 2) at += 2;
  return at < size ? at : 0;
}
