#include "core/codec/inflate.h"

#include <string.h>

namespace {

// Length symbols 257-285 (and the invalid 286, 287), distance symbols 0-29.
const uint16_t LengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint8_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, OpInvalid, OpInvalid};
const uint16_t DistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code-length code lengths.
const uint8_t CodeLengthOrder[19] = {18, 17, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

enum : uint32_t { Half = InflateWindowSize, Whole = 2 * InflateWindowSize };

// Copies a match of `length` bytes from `distance` bytes back. Runs of 8 bytes may write
// up to 15 bytes beyond the end; the window layout leaves room for that.
inline void CopyRun(uint8_t* dst, const uint8_t* src, uint32_t length, uint32_t distance) {
  uint8_t* end = dst + length;
  if (distance >= 16) {  // most matches are short: two moves, no loop
    __builtin_memcpy(dst, src, 8);
    __builtin_memcpy(dst + 8, src + 8, 8);
    if (length <= 16) return;
    dst += 16;
    src += 16;
  }
  if (distance >= 8) {
    do {
      __builtin_memcpy(dst, src, 8);
      dst += 8;
      src += 8;
    } while (dst < end);
  } else if (distance == 1) {
    __builtin_memset(dst, *src, length);
  } else {
    while (dst < end) *dst++ = *src++;
  }
}

}  // namespace

bool MemorySink::Write(const uint8_t* data, uint32_t length) {
  size_t n = length;
  if (n > Left()) {
    n = Left();
    overflowed_ = true;
  }
  if (n) __builtin_memcpy(at_, data, n);
  at_ += n;
  return !overflowed_;
}

bool MemoryInput::Read(uint8_t* buffer, uint32_t want, uint32_t* got) {
  size_t n = size_t(end_ - at_);
  if (n > want) n = want;
  if (n) __builtin_memcpy(buffer, at_, n);
  at_ += n;
  *got = uint32_t(n);
  return true;
}

int BuildTable(const uint8_t* lengths, uint32_t count, uint32_t simple, const uint16_t* base,
               const uint8_t* extra, InflateEntry* pool, uint32_t poolSize, uint32_t* width) {
  uint16_t counts[16] = {};
  for (uint32_t i = 0; i < count; ++i) counts[lengths[i] & 15]++;
  uint32_t maxLen = 15;
  while (maxLen && !counts[maxLen]) --maxLen;
  if (!maxLen) {  // empty code: anything looked up in it is invalid
    pool[0] = InflateEntry{OpInvalid, 0, 0};
    *width = 0;
    return 0;
  }
  uint32_t minLen = 1;
  while (!counts[minLen]) ++minLen;
  uint32_t root = *width;
  if (root < minLen) root = minLen;
  if (root > maxLen) root = maxLen;

  int32_t left = 1;
  for (uint32_t len = 1; len <= 15; ++len) {
    left = (left << 1) - counts[len];
    if (left < 0) return 2;
  }
  bool incomplete = left > 0 && maxLen != 1;

  uint16_t offsets[17];
  offsets[1] = 0;
  for (uint32_t len = 1; len < 16; ++len) offsets[len + 1] = uint16_t(offsets[len] + counts[len]);
  uint16_t sorted[320];
  uint32_t total = offsets[16];
  if (total > 320) return 3;
  for (uint32_t sym = 0; sym < count; ++sym)
    if (lengths[sym] & 15) sorted[offsets[lengths[sym] & 15]++] = uint16_t(sym);

  uint32_t used = 1u << root;
  if (used > poolSize) return incomplete ? 1 : 3;
  for (uint32_t i = 0; i < used; ++i) pool[i] = InflateEntry{OpInvalid, uint8_t(root), 0};

  // `rev` is the current canonical code with its bits reversed (first bit lowest, as
  // the input delivers it); a longer code appends a zero, which leaves it unchanged.
  uint32_t rev = 0;
  uint32_t subPrefix = ~0u, subAt = 0, subBits = 0;
  for (uint32_t k = 0; k < total; ++k) {
    uint32_t sym = sorted[k];
    uint32_t l = lengths[sym] & 15;
    InflateEntry e;
    if (sym < simple) {
      e.op = sym < 256 ? OpLiteral : OpEnd;
      e.value = uint16_t(sym);
    } else {
      e.op = extra[sym - simple];
      e.value = base[sym - simple];
    }
    if (l <= root) {
      e.bits = uint8_t(l);
      for (uint32_t i = rev; i < (1u << root); i += 1u << l) pool[i] = e;
    } else {
      uint32_t prefix = rev & ((1u << root) - 1);
      if (prefix != subPrefix) {
        // Widen the sub-table while the codes still to come cannot fill it.
        uint32_t bits = l - root;
        int32_t room = 1 << bits;
        while (root + bits < maxLen) {
          room -= counts[root + bits];
          if (room <= 0) break;
          ++bits;
          room <<= 1;
        }
        uint32_t size = 1u << bits;
        if (used + size > poolSize) return incomplete ? 1 : 3;
        for (uint32_t i = 0; i < size; ++i) pool[used + i] = InflateEntry{OpInvalid, 0, 0};
        pool[prefix] = InflateEntry{uint8_t(OpLiteral + bits), uint8_t(root), uint16_t(used)};
        subPrefix = prefix;
        subAt = used;
        subBits = bits;
        used += size;
      }
      uint32_t drop = l - root;
      if (drop > subBits) return 2;  // cannot happen for a canonical code
      e.bits = uint8_t(drop);
      for (uint32_t i = rev >> root; i < (1u << subBits); i += 1u << drop) pool[subAt + i] = e;
    }
    counts[l]--;  // the sub-table rule counts the codes still to place
    uint32_t step = 1u << (l - 1);  // next code: add one, in reversed bit order
    while (rev & step) step >>= 1;
    rev = step ? (rev & (step - 1)) + step : 0;
  }
  *width = root;
  return incomplete ? 1 : 0;
}

void Inflater::Open(InflateInput* input, uint32_t budget) {
  input_ = input;
  budget_ = budgetLeft_ = budget;
  taken_ = 0;
  ended_ = failed_ = false;
  inAt_ = inEnd_ = in_;
  bitBuf_ = 0;
  bitCount_ = padded_ = 0;
}

void Inflater::Close() {
  if (!input_) return;
  uint32_t unused = inLeft();
  if (bitCount_ >= padded_) unused += (bitCount_ - padded_) / 8;
  if (unused) input_->GiveBack(unused);
  input_ = nullptr;
  inAt_ = inEnd_ = in_;
  bitBuf_ = 0;
  bitCount_ = padded_ = 0;
}

bool Inflater::Refill() {
  if (ended_ || failed_ || !input_) return false;
  uint32_t want = InflateInputSize;
  if (budget_) {
    if (!budgetLeft_) {
      ended_ = true;
      return false;
    }
    if (budgetLeft_ < want) want = budgetLeft_;
  }
  uint32_t got = 0;
  if (!input_->Read(in_, want, &got)) {
    failed_ = true;
    return false;
  }
  if (got > want) got = want;
  if (!got) {
    ended_ = true;
    return false;
  }
  if (budget_) budgetLeft_ -= got;
  taken_ += got;
  inAt_ = in_;
  inEnd_ = in_ + got;
  return true;
}

bool Inflater::NextByte(uint8_t* byte) {
  if (inAt_ == inEnd_ && !Refill()) return false;
  *byte = *inAt_++;
  return true;
}

// Makes `bits` (at most 16) available; beyond the end of the input they read as zero and
// are counted, so that taking them can be recognised as bad data.
void Inflater::Need(uint32_t bits) {
  while (bitCount_ < bits) {
    uint8_t b;
    if (NextByte(&b)) bitBuf_ |= BitWord(b) << bitCount_;
    else padded_ += 8;
    bitCount_ += 8;
  }
}

bool Inflater::Flush() {
  if (!sink_->Write(window_ + flushAt_ - Half, Half)) return false;
  if (flushAt_ == Whole) {
    memmove(window_, window_ + Whole, pos_ - Whole);
    pos_ -= Whole;
    flushAt_ = Half;
  } else {
    flushAt_ = Whole;
  }
  return true;
}

// The window is two halves used in turn; a position behind the start of the current
// cycle wraps into the other half (zero-filled at first, so early matches copy zeros).
void Inflater::Copy(uint32_t length, uint32_t distance) {
  uint8_t* w = window_;
  uint32_t p = pos_;
  pos_ = p + length;
  if (distance > p) {
    uint32_t s = p + Whole - distance;
    uint32_t first = Whole - s;
    if (first >= length) {
      CopyRun(w + p, w + s, length, distance);
      return;
    }
    CopyRun(w + p, w + s, first, distance);
    p += first;
    length -= first;
  }
  CopyRun(w + p, w + p - distance, length, distance);
}

#define TAKE(n)        \
  do {                 \
    bitBuf_ >>= (n);   \
    bitCount_ -= (n);  \
  } while (0)
#define MASK(n) ((BitWord(1) << (n)) - 1)
#define OVERRUN() (bitCount_ < padded_)

int Inflater::Stored() {
  TAKE(bitCount_ & 7);
  Need(16);
  uint32_t length = uint32_t(bitBuf_ & 0xFFFF);
  TAKE(16);
  if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
  while (length && bitCount_ >= 8) {
    window_[pos_++] = uint8_t(bitBuf_);
    TAKE(8);
    --length;
    if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
    if (pos_ >= flushAt_ && !Flush()) return InflateAbandoned;
  }
  while (length) {
    if (inAt_ == inEnd_ && !Refill()) return failed_ ? InflateAbandoned : InflateBadData;
    uint32_t n = length;
    if (n > inLeft()) n = inLeft();
    if (n > flushAt_ - pos_) n = flushAt_ - pos_;
    memcpy(window_ + pos_, inAt_, n);
    inAt_ += n;
    pos_ += n;
    length -= n;
    if (pos_ >= flushAt_ && !Flush()) return InflateAbandoned;
  }
  return InflateOk;
}

int Inflater::Coded(const InflateEntry* lit, uint32_t litBits, const InflateEntry* dist, uint32_t distBits) {
  const BitWord litMask = MASK(litBits), distMask = MASK(distBits);
  for (;;) {
    // Fast path: enough input buffered for two refills, so no end checks per bit.
    // Sub-tables are one level deep. A symbol may start anywhere before the end of the
    // current half; the window's tail takes what runs beyond it until the flush.
    if (inLeft() >= 16) {
      const uint8_t* in = inAt_;
      const uint8_t* const limit = inEnd_ - 16;
      BitWord bb = bitBuf_;
      uint32_t bc = bitCount_;
      uint8_t* const w = window_;
      uint32_t p = pos_, flushAt = flushAt_;
      int result = -1;
#define FAST_FILL()                      \
  do {                                   \
    if (sizeof(BitWord) == 8) {          \
      uint64_t word;                     \
      __builtin_memcpy(&word, in, 8);    \
      bb |= BitWord(word) << bc;         \
      in += (63 - bc) >> 3;              \
      bc |= 56;                          \
    } else {                             \
      while (bc <= 24) {                 \
        bb |= BitWord(*in++) << bc;      \
        bc += 8;                         \
      }                                  \
    }                                    \
  } while (0)
// Looks up and takes one symbol of `table`; leaves it in `e`, or breaks out as bad data.
#define FAST_SYMBOL(e, table, mask)                        \
  e = table[bb & (mask)];                                  \
  if (__builtin_expect(e.op > OpLiteral, 0)) {             \
    if (e.op == OpInvalid) {                               \
      result = InflateBadData;                             \
      break;                                               \
    }                                                      \
    bb >>= e.bits;                                         \
    bc -= e.bits;                                          \
    e = table[e.value + (bb & MASK(e.op - OpLiteral))];    \
    if (e.op > OpLiteral) {                                \
      result = InflateBadData;                             \
      break;                                               \
    }                                                      \
  }                                                        \
  bb >>= e.bits;                                           \
  bc -= e.bits
      while (in <= limit) {
        FAST_FILL();
        InflateEntry e;
        FAST_SYMBOL(e, lit, litMask);
        if (e.op == OpLiteral) {
          w[p++] = uint8_t(e.value);
          if (sizeof(BitWord) < 8) goto next;
          // At least 41 bits are left: room for a second literal, or for a length code
          // that a refill then completes.
          FAST_SYMBOL(e, lit, litMask);
          if (e.op == OpLiteral) {
            w[p++] = uint8_t(e.value);
            goto next;
          }
          FAST_FILL();
        }
        if (e.op == OpEnd) {
          result = InflateOk;
          break;
        }
        {
          uint32_t length = e.value + uint32_t(bb & MASK(e.op));
          bb >>= e.op;
          bc -= e.op;
          if (sizeof(BitWord) < 8) FAST_FILL();
          InflateEntry d;
          FAST_SYMBOL(d, dist, distMask);
          if (sizeof(BitWord) < 8) FAST_FILL();
          uint32_t distance = d.value + uint32_t(bb & MASK(d.op));
          bb >>= d.op;
          bc -= d.op;
          if (distance <= p) {
            CopyRun(w + p, w + p - distance, length, distance);
            p += length;
          } else {
            pos_ = p;
            Copy(length, distance);
            p = pos_;
          }
        }
      next:
        if (p >= flushAt) {
          pos_ = p;
          if (!Flush()) {
            result = InflateAbandoned;
            break;
          }
          p = pos_;
          flushAt = flushAt_;
        }
      }
#undef FAST_SYMBOL
#undef FAST_FILL
      inAt_ = in;
      if (sizeof(BitWord) == 8) bb &= MASK(bc);
      bitBuf_ = bb;
      bitCount_ = bc;
      pos_ = p;
      if (result >= 0) return result;
    }

    // Slow path, one symbol at a time, near the end of the buffered input.
    Need(litBits);
    InflateEntry e = lit[bitBuf_ & litMask];
    while (e.op > OpLiteral) {
      if (e.op == OpInvalid) return InflateBadData;
      TAKE(e.bits);
      Need(e.op - OpLiteral);
      e = lit[e.value + (bitBuf_ & MASK(e.op - OpLiteral))];
    }
    TAKE(e.bits);
    if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
    if (e.op == OpLiteral) {
      window_[pos_++] = uint8_t(e.value);
    } else if (e.op == OpEnd) {
      return InflateOk;
    } else {
      Need(e.op);
      uint32_t length = e.value + uint32_t(bitBuf_ & MASK(e.op));
      TAKE(e.op);
      Need(distBits);
      InflateEntry d = dist[bitBuf_ & distMask];
      while (d.op > OpLiteral) {
        if (d.op == OpInvalid) return InflateBadData;
        TAKE(d.bits);
        Need(d.op - OpLiteral);
        d = dist[d.value + (bitBuf_ & MASK(d.op - OpLiteral))];
      }
      TAKE(d.bits);
      Need(d.op);
      uint32_t distance = d.value + uint32_t(bitBuf_ & MASK(d.op));
      TAKE(d.op);
      if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
      Copy(length, distance);
    }
    if (pos_ >= flushAt_ && !Flush()) return InflateAbandoned;
  }
}

int Inflater::Fixed() {
  if (!fixedBuilt_) {
    uint8_t* l = lengths_;
    memset(l, 8, 144);
    memset(l + 144, 9, 112);
    memset(l + 256, 7, 24);
    memset(l + 280, 8, 8);
    fixedLitBits_ = 7;
    int r = BuildTable(l, 288, 257, LengthBase, LengthExtra, fixedLit_, 1024, &fixedLitBits_);
    if (r) return r;
    memset(l, 5, 30);
    fixedDistBits_ = 5;
    r = BuildTable(l, 30, 0, DistBase, DistExtra, fixedDist_, 64, &fixedDistBits_);
    if (r > 1) return r;  // the fixed distance code is incomplete by design
    fixedBuilt_ = true;
  }
  return Coded(fixedLit_, fixedLitBits_, fixedDist_, fixedDistBits_);
}

int Inflater::Dynamic() {
  Need(14);
  uint32_t litCount = 257 + uint32_t(bitBuf_ & 31);
  uint32_t distCount = 1 + uint32_t((bitBuf_ >> 5) & 31);
  uint32_t codeCount = 4 + uint32_t((bitBuf_ >> 10) & 15);
  TAKE(14);
  if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
  if (litCount > 286 || distCount > 30) return InflateBadData;

  uint8_t codeLengths[19] = {};
  for (uint32_t i = 0; i < codeCount; ++i) {
    Need(3);
    codeLengths[CodeLengthOrder[i]] = uint8_t(bitBuf_ & 7);
    TAKE(3);
  }
  if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
  uint32_t codeBits = 7;
  int r = BuildTable(codeLengths, 19, 19, nullptr, nullptr, codeLen_, 128, &codeBits);
  if (r) return r;

  uint32_t n = litCount + distCount, i = 0;
  uint8_t previous = 0;
  while (i < n) {
    Need(codeBits);
    InflateEntry e = codeLen_[bitBuf_ & MASK(codeBits)];
    if (e.op != OpLiteral) return InflateBadData;
    TAKE(e.bits);
    uint32_t repeat = 1;
    uint8_t value = uint8_t(e.value);
    if (e.value == 16) {
      Need(2);
      repeat = 3 + uint32_t(bitBuf_ & 3);
      TAKE(2);
      value = previous;
    } else if (e.value == 17) {
      Need(3);
      repeat = 3 + uint32_t(bitBuf_ & 7);
      TAKE(3);
      value = 0;
    } else if (e.value == 18) {
      Need(7);
      repeat = 11 + uint32_t(bitBuf_ & 127);
      TAKE(7);
      value = 0;
    }
    if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
    if (repeat > n - i) return InflateBadData;
    memset(lengths_ + i, value, repeat);
    i += repeat;
    previous = value;
  }

  uint32_t litBits = 9, distBits = 6;
  r = BuildTable(lengths_, litCount, 257, LengthBase, LengthExtra, lit_, InflateLitPool, &litBits);
  if (r) return r;
  r = BuildTable(lengths_ + litCount, distCount, 0, DistBase, DistExtra, dist_, InflateDistPool, &distBits);
  if (r) return r;
  return Coded(lit_, litBits, dist_, distBits);
}

int Inflater::Decode(OutputSink* sink) {
  sink_ = sink;
  // Only the other half is read before it is written: matches reaching back before
  // the first byte wrap into it and must find zeros.
  memset(window_ + Half, 0, sizeof window_ - Half);
  pos_ = 0;
  flushAt_ = Half;
  fixedBuilt_ = false;
  for (;;) {
    Need(4);
    uint32_t header = uint32_t(bitBuf_ & 15);
    TAKE(4);
    if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
    int r;
    switch (header & 7) {
      case 5: r = Fixed(); break;
      case 6: r = Dynamic(); break;
      case 7: r = Stored(); break;
      default: return InflateBadBlock;
    }
    if (r) return failed_ ? InflateAbandoned : r;
    if (header & 8) break;
  }
  uint32_t start = flushAt_ - Half;
  return sink_->Write(window_ + start, pos_ - start) ? InflateOk : InflateAbandoned;
}

bool UnpackBuffer(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t outSize, size_t* packedUsed) {
  uint8_t spare;
  MemoryInput input(packed, packedSize);
  MemorySink sink(out ? out : &spare, out ? outSize : 0);
  Inflater inflater;
  inflater.Open(&input, 0);
  int r = inflater.Decode(&sink);
  inflater.Close();
  if (packedUsed) *packedUsed = size_t(input.At() - packed);
  return r == InflateOk && sink.Left() == 0;
}
