#include "core/codec/inflate.h"

#include <string.h>

#include "core/codec/inflate_copy.h"

namespace {

// Length symbols 257-285 (and the invalid 286, 287), distance symbols 0-29.
const uint16_t LengthBase[31] = {3,  4,   5,   6,   7,   8,   9,   10, 11, 13, 15,
                                 17, 19,  23,  27,  31,  35,  43,  51, 59, 67, 83,
                                 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint8_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,         2,        2,
                                 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, OpInvalid, OpInvalid};
const uint16_t DistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code-length code lengths.
const uint8_t CodeLengthOrder[19] = {18, 17, 16, 0,  1,  2,  3,  4,  5, 6,
                                     7,  8,  9,  10, 11, 12, 13, 14, 15};

enum : uint32_t { Half = InflateWindowSize, Whole = 2 * InflateWindowSize };

InflateEntry Entry(uint32_t op, uint32_t bits, uint32_t value) {
  return InflateEntry{bits | op << 8 | value << 16};
}

}  // namespace

int BuildTable(const uint8_t* lengths, uint32_t count, uint32_t simple, const uint16_t* base,
               const uint8_t* extra, InflateEntry* pool, uint32_t poolSize, uint32_t rootBits) {
  const uint32_t root = rootBits, rootSize = 1u << root;
  if (rootSize > poolSize) return TableTooLarge;
  uint16_t counts[16] = {};
  for (uint32_t i = 0; i < count; ++i) counts[lengths[i] & 15]++;
  uint32_t maxLen = 15;
  while (maxLen && !counts[maxLen]) --maxLen;

  int32_t left = 1;
  for (uint32_t len = 1; len <= 15; ++len) {
    left = (left << 1) - counts[len];
    if (left < 0) return TableOversubscribed;
  }
  // An empty code is complete in the sense that nothing can be looked up wrongly in it.
  bool incomplete = left > 0 && maxLen > 1;

  uint16_t offsets[17];
  offsets[1] = 0;
  for (uint32_t len = 1; len < 16; ++len) offsets[len + 1] = uint16_t(offsets[len] + counts[len]);
  uint16_t sorted[320];
  uint32_t total = offsets[16];
  if (total > 320) return TableTooLarge;
  for (uint32_t sym = 0; sym < count; ++sym)
    if (lengths[sym] & 15) sorted[offsets[lengths[sym] & 15]++] = uint16_t(sym);

  // A complete code fills every entry of the root (codes shorter than it repeat, longer
  // ones link): only an incomplete one leaves entries to mark invalid.
  if (left > 0)
    for (uint32_t i = 0; i < rootSize; ++i) pool[i] = Entry(OpInvalid, root, 0);
  uint32_t used = rootSize;

  // `rev` is the current canonical code with its bits reversed (first bit lowest, as
  // the input delivers it); a longer code appends a zero, which leaves it unchanged.
  uint32_t rev = 0;
  uint32_t subPrefix = ~0u, subAt = 0, subBits = 0;
  for (uint32_t k = 0; k < total; ++k) {
    uint32_t sym = sorted[k];
    uint32_t l = lengths[sym] & 15;
    // The entry without its bits, which depend on the level it goes to.
    InflateEntry e = sym < simple ? Entry(sym < 256 ? OpLiteral : OpEnd, 0, sym)
                                  : Entry(extra[sym - simple], 0, base[sym - simple]);
    // A length or distance symbol's extra bits are taken with its code.
    const uint32_t more = e.Op() < OpEnd ? e.Op() : 0;
    if (l <= root) {
      e.word |= l + more;
      for (uint32_t i = rev; i < rootSize; i += 1u << l) pool[i] = e;
    } else {
      uint32_t prefix = rev & (rootSize - 1);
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
        if (used + size > poolSize) return incomplete ? TableIncomplete : TableTooLarge;
        for (uint32_t i = 0; i < size; ++i) pool[used + i] = Entry(OpInvalid, 0, 0);
        pool[prefix] = Entry(OpLiteral + bits, root, used);
        subPrefix = prefix;
        subAt = used;
        subBits = bits;
        used += size;
      }
      uint32_t drop = l - root;
      if (drop > subBits) return TableOversubscribed;  // cannot happen for a canonical code
      e.word |= drop + more;
      for (uint32_t i = rev >> root; i < (1u << subBits); i += 1u << drop) pool[subAt + i] = e;
    }
    counts[l]--;                    // the sub-table rule counts the codes still to place
    uint32_t step = 1u << (l - 1);  // next code: add one, in reversed bit order
    while (rev & step) step >>= 1;
    rev = step ? (rev & (step - 1)) + step : 0;
  }
  return incomplete ? TableIncomplete : TableComplete;
}

void Inflater::Open(InflateInput* input, uint32_t budget) {
  input_ = input;
  budget_ = budgetLeft_ = budget;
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

// Reads up to `want` bytes (within the budget) to `to`; false when none came: the input
// ended, or the source failed (failed_).
bool Inflater::ReadInput(uint8_t* to, uint32_t want, uint32_t* got) {
  *got = 0;
  if (ended_ || failed_ || !input_) return false;
  if (budget_) {
    if (!budgetLeft_) {
      ended_ = true;
      return false;
    }
    if (budgetLeft_ < want) want = budgetLeft_;
  }
  uint32_t n = 0;
  if (!input_->Read(to, want, &n)) {
    failed_ = true;
    return false;
  }
  if (n > want) n = want;
  if (!n) {
    ended_ = true;
    return false;
  }
  if (budget_) budgetLeft_ -= n;
  *got = n;
  return true;
}

// Moves the few bytes left to the front and reads more behind them; zeros follow the
// input, for the inner loop's reads ahead.
void Inflater::Top() {
  uint32_t left = inLeft(), got = 0;
  memmove(in_, inAt_, left);
  ReadInput(in_ + left, InflateInputSize, &got);
  inAt_ = in_;
  inEnd_ = in_ + left + got;
  memset(const_cast<uint8_t*>(inEnd_), 0, InflatePad);
}

bool Inflater::Refill() {
  Top();
  return inAt_ != inEnd_;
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
    if (NextByte(&b))
      bitBuf_ |= BitWord(b) << bitCount_;
    else
      padded_ += 8;
    bitCount_ += 8;
  }
}

#define TAKE(n)       \
  do {                \
    bitBuf_ >>= (n);  \
    bitCount_ -= (n); \
  } while (0)
#define MASK(n) ((BitWord(1) << (n)) - 1)
#define OVERRUN() (bitCount_ < padded_)

// The next `bits` bits (at most 16) as a number, the first one lowest.
uint32_t Inflater::Bits(uint32_t bits) {
  Need(bits);
  uint32_t value = uint32_t(bitBuf_ & MASK(bits));
  TAKE(bits);
  return value;
}

// With a sink: hands on what gathered and keeps the last window's worth as history.
// Decoding into a destination: there is no more room.
bool Inflater::Flush() {
  if (!sink_ || !sink_->Write(flushFrom_, uint32_t(out_ - flushFrom_))) return false;
  memmove(buffer_, out_ - InflateWindowSize, InflateWindowSize);
  out_ = flushFrom_ = buffer_ + InflateWindowSize;
  outBase_ = buffer_;
  return true;
}

// A match, byte by byte: its part that reaches back before the stream's first byte
// copies zeros.
void Inflater::Copy(uint32_t length, uint32_t distance) {
  uint8_t* o = out_;
  uint32_t back = uint32_t(o - outBase_);
  if (distance > back) {
    uint32_t zeros = distance - back < length ? distance - back : length;
    memset(o, 0, zeros);
    o += zeros;
    length -= zeros;
  }
  for (; length; --length, ++o) *o = *(o - distance);
  out_ = o;
}

int Inflater::Stored() {
  TAKE(bitCount_ & 7);
  uint32_t length = Bits(16);
  if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
  // Whole bytes in the bit buffer first, then what the input buffer holds, then the rest
  // straight from the source to its place: each byte is copied once.
  while (length) {
    if (out_ == outEnd_ && !Flush()) return InflateAbandoned;
    uint32_t n = uint32_t(outEnd_ - out_);
    if (n > length) n = length;
    if (bitCount_ >= 8) {
      *out_++ = uint8_t(bitBuf_);
      TAKE(8);
      n = 1;
      if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
    } else if (inAt_ != inEnd_) {
      if (n > inLeft()) n = inLeft();
      memcpy(out_, inAt_, n);
      inAt_ += n;
      out_ += n;
    } else if (ReadInput(out_, n, &n)) {
      out_ += n;
    } else {
      return failed_ ? InflateAbandoned : InflateBadData;
    }
    length -= n;
  }
  return InflateOk;
}

int Inflater::Coded(const InflateEntry* lit, const InflateEntry* dist) {
  for (;;) {
    // With a sink, room for the longest match is made before it is needed; input is read
    // on before it runs low.
    if (sink_ && uint32_t(outEnd_ - out_) < InflateFastRoom && !Flush()) return InflateAbandoned;
    if (inLeft() < InflateCarry && !ended_ && !failed_) Top();
    int result = CodedFast(lit, dist);
    // Bits taken beyond the input's end (the zeros behind it) make the stream damaged.
    if (result >= 0) return result == InflateOk && OVERRUN() ? InflateBadData : result;
    if (result == CodedNeedsInput && (ended_ || failed_))
      return failed_ ? InflateAbandoned : InflateBadData;
  }
}

namespace {

// What a table that cannot be used makes of the stream.
int TableFailure(int table) {
  return table == TableOversubscribed ? InflateBadBlock
         : table == TableTooLarge     ? InflateNoMemory
                                      : InflateBadData;
}

}  // namespace

int Inflater::Fixed() {
  if (!fixedBuilt_) {
    uint8_t* l = lengths_;
    memset(l, 8, 144);
    memset(l + 144, 9, 112);
    memset(l + 256, 7, 24);
    memset(l + 280, 8, 8);
    int r = BuildTable(l, 288, 257, LengthBase, LengthExtra, fixedLit_, 1 << InflateLitRootBits,
                       InflateLitRootBits);
    if (r != TableComplete) return TableFailure(r);
    memset(l, 5, 30);
    r = BuildTable(l, 30, 0, DistBase, DistExtra, fixedDist_, 1 << InflateDistRootBits,
                   InflateDistRootBits);
    if (r > TableIncomplete) return TableFailure(r);  // 30 of 32 codes: incomplete by design
    fixedBuilt_ = true;
  }
  return Coded(fixedLit_, fixedDist_);
}

int Inflater::Dynamic() {
  uint32_t litCount = 257 + Bits(5);
  uint32_t distCount = 1 + Bits(5);
  uint32_t codeCount = 4 + Bits(4);
  if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
  if (litCount > 286 || distCount > 30) return InflateBadData;

  uint8_t codeLengths[19] = {};
  for (uint32_t i = 0; i < codeCount; ++i) codeLengths[CodeLengthOrder[i]] = uint8_t(Bits(3));
  if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
  int r = BuildTable(codeLengths, 19, 19, nullptr, nullptr, codeLen_,
                     1 << InflateCodeLengthRootBits, InflateCodeLengthRootBits);
  if (r != TableComplete) return TableFailure(r);

  uint32_t n = litCount + distCount, i = 0;
  uint8_t previous = 0;
  while (i < n) {
    Need(InflateCodeLengthRootBits);
    InflateEntry e = codeLen_[bitBuf_ & MASK(InflateCodeLengthRootBits)];
    if (e.Op() != OpLiteral) return InflateBadData;
    TAKE(e.Bits());
    uint32_t repeat = 1;
    uint8_t value = uint8_t(e.Value());
    if (e.Value() == 16) {
      repeat = 3 + Bits(2);
      value = previous;
    } else if (e.Value() == 17) {
      repeat = 3 + Bits(3);
      value = 0;
    } else if (e.Value() == 18) {
      repeat = 11 + Bits(7);
      value = 0;
    }
    if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
    if (repeat > n - i) return InflateBadData;
    memset(lengths_ + i, value, repeat);
    i += repeat;
    previous = value;
  }

  r = BuildTable(lengths_, litCount, 257, LengthBase, LengthExtra, lit_, InflateLitPool,
                 InflateLitRootBits);
  if (r != TableComplete) return TableFailure(r);
  r = BuildTable(lengths_ + litCount, distCount, 0, DistBase, DistExtra, dist_, InflateDistPool,
                 InflateDistRootBits);
  if (r != TableComplete) return TableFailure(r);
  return Coded(lit_, dist_);
}

int Inflater::Run() {
  fixedBuilt_ = false;
  for (;;) {
    uint32_t header = Bits(4);
    if (OVERRUN()) return failed_ ? InflateAbandoned : InflateBadData;
    int r;
    switch (header & 7) {
      case 5:
        r = Fixed();
        break;
      case 6:
        r = Dynamic();
        break;
      case 7:
        r = Stored();
        break;
      default:
        return InflateBadBlock;
    }
    if (r) return failed_ ? InflateAbandoned : r;
    if (header & 8) return InflateOk;
  }
}

int Inflater::Decode(OutputSink* sink) {
  sink_ = sink;
  // Matches that reach back before the first byte find zeros (Copy): nothing to clear.
  out_ = flushFrom_ = outBase_ = buffer_ + InflateWindowSize;
  outEnd_ = buffer_ + sizeof buffer_;
  int r = Run();
  if (r) return r;
  return sink_->Write(flushFrom_, uint32_t(out_ - flushFrom_)) ? InflateOk : InflateAbandoned;
}

int Inflater::DecodeInto(uint8_t* destination, uint32_t size, uint32_t* produced) {
  sink_ = nullptr;
  out_ = flushFrom_ = outBase_ = destination;
  outEnd_ = destination + size;
  int r = Run();
  *produced = uint32_t(out_ - destination);
  return r;
}
