// The LZMA decoder's symbol loop, in a translation unit of its own: the Windows programs
// are built for size, and this loop alone is compiled for speed. The bits of literals and
// the choice between a literal and a match (most of a stream's bits) are decoded inline;
// lengths, distances and the rarer choices through small routines, which keep the loop
// small in the setup program's image.
#include "core/codec/lzma.h"
#include "core/codec/lzma_layout.h"

using namespace lzma_layout;

namespace {

enum : uint32_t { Top = 1u << 24, ModelBits = 11, MoveBits = 5 };

// The range coder's state; the input is normalised before each bit, so that the bytes a
// chunk's last symbol needs are all taken once the chunk ends (Read normalises once more).
struct Range {
  uint32_t range, code;
  const uint8_t* in;
};

// One bit of a bit model, which moves towards the bit it saw.
__attribute__((always_inline)) inline uint32_t Bit(Range* r, uint16_t* prob) {
  uint32_t v = *prob;
  if (r->range < Top) {
    r->range <<= 8;
    r->code = (r->code << 8) | *r->in++;
  }
  uint32_t bound = (r->range >> ModelBits) * v;
  if (r->code < bound) {
    r->range = bound;
    *prob = uint16_t(v + (((1u << ModelBits) - v) >> MoveBits));
    return 0;
  }
  r->range -= bound;
  r->code -= bound;
  *prob = uint16_t(v - (v >> MoveBits));
  return 1;
}

__attribute__((noinline)) uint32_t OutOfLineBit(Range* r, uint16_t* prob) { return Bit(r, prob); }

// A tree of `bits` levels: the symbol's bits from the highest down.
__attribute__((noinline)) uint32_t Tree(Range* r, uint16_t* probs, uint32_t bits) {
  uint32_t m = 1, top = 1u << bits;
  while (m < top) m = (m << 1) + OutOfLineBit(r, probs + m);
  return m - top;
}

// A tree read from its lowest bit up.
__attribute__((noinline)) uint32_t ReverseTree(Range* r, uint16_t* probs, uint32_t bits) {
  uint32_t m = 1, s = 0;
  for (uint32_t i = 0; i < bits; ++i) {
    uint32_t b = OutOfLineBit(r, probs + m);
    m = (m << 1) + b;
    s |= b << i;
  }
  return s;
}

// A match length, 0-271 (2 less than the bytes it copies).
__attribute__((noinline)) uint32_t Length(Range* r, uint16_t* coder, uint32_t posState) {
  if (!OutOfLineBit(r, coder + LenChoice)) return Tree(r, coder + LenLow + (posState << 3), 3);
  if (!OutOfLineBit(r, coder + LenChoice2)) return 8 + Tree(r, coder + LenMid + (posState << 3), 3);
  return 16 + Tree(r, coder + LenHigh, 8);
}

// The distance of a new match, coded by the length's slot: 0-3 as they are, larger ones
// as their slot's two top bits, then middle bits (from a model for slots below 14,
// without one above) and the four lowest from a model.
__attribute__((noinline)) uint32_t Distance(Range* r, uint16_t* probs, uint32_t len) {
  uint32_t slot = Tree(r, probs + PosSlot + ((len < 3 ? len : 3) << 6), 6);
  if (slot < 4) return slot;
  uint32_t direct = (slot >> 1) - 1;
  uint32_t dist = 2 | (slot & 1);
  if (slot < 14) {
    dist <<= direct;
    return dist + ReverseTree(r, probs + SpecPos + dist - slot, direct);
  }
  for (direct -= 4; direct; --direct) {
    if (r->range < Top) {
      r->range <<= 8;
      r->code = (r->code << 8) | *r->in++;
    }
    r->range >>= 1;
    uint32_t one = r->code >= r->range;
    if (one) r->code -= r->range;
    dist = (dist << 1) + one;
  }
  return (dist << 4) + ReverseTree(r, probs + Align, 4);
}

}  // namespace

// Decodes symbols into the dictionary until its position reaches `limit` (at most the
// dictionary's end and the chunk's end): InflateOk, or InflateBadData for a symbol that
// reads beyond the chunk's input or a distance reaching before the dictionary's oldest
// byte (the end mark's among them: LZMA2 chunks end by their size). A match that runs past
// `limit` leaves its rest in pending_.
int Lzma2Decoder::DecodeLzma(uint32_t limit) {
  uint8_t* const dict = dict_;
  const uint32_t dictSize = dictSize_;
  uint32_t pos = pos_;
  Range r = {range_, code_, inAt_};
  uint32_t state = state_;
  uint16_t* const probs = probs_;
  // Bytes before the position that hold stream data: all of them once the dictionary has
  // wrapped, else those before the position.
  const uint32_t wrappedSize = wrapped_ ? dictSize : 0;
  int result = InflateOk;
  uint32_t len = pending_;
  pending_ = 0;
  while (pos < limit) {
    if (!len) {
      if (r.in > chunkEnd_) {
        result = InflateBadData;
        break;
      }
      uint32_t posState = pos & pbMask_;
      if (!Bit(&r, probs + IsMatch + (state << 4) + posState)) {
        uint32_t prev = pos ? dict[pos - 1] : wrappedSize ? dict[dictSize - 1] : 0;
        uint16_t* lit = probs + Literal + 0x300 * (((pos & lpMask_) << lc_) + (prev >> (8 - lc_)));
        // After a match a literal is coded against the byte the match would have copied
        // next (`match`, in the models 0x100-0x2FF), for as long as their bits agree:
        // `offs` is 0x100 while they do, 0 once they differ or when there is none.
        uint32_t sym = 1, offs = 0, match = 0;
        if (state >= 7) {
          uint32_t src = pos - rep0_ - 1;
          if (rep0_ >= pos) src += dictSize;
          match = dict[src];
          offs = 0x100;
        }
        do {
          match <<= 1;
          uint32_t matchBit = match & offs;
          uint32_t bit = Bit(&r, lit + offs + matchBit + sym);
          sym = (sym << 1) + bit;
          offs &= bit ? matchBit : ~matchBit;
        } while (sym < 0x100);
        dict[pos++] = uint8_t(sym);
        state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
        continue;
      }
      if (!OutOfLineBit(&r, probs + IsRep + state)) {
        // A match at a new distance.
        rep3_ = rep2_;
        rep2_ = rep1_;
        rep1_ = rep0_;
        len = Length(&r, probs + LenCoder, posState);
        state = state < 7 ? 7 : 10;
        rep0_ = Distance(&r, probs, len);
        len += 2;
      } else {
        if (!OutOfLineBit(&r, probs + IsRepG0 + state)) {
          if (!OutOfLineBit(&r, probs + IsRep0Long + (state << 4) + posState)) {
            // One byte from the last distance.
            state = state < 7 ? 9 : 11;
            len = 1;
          }
        } else {
          uint32_t dist;
          if (!OutOfLineBit(&r, probs + IsRepG1 + state)) {
            dist = rep1_;
          } else {
            if (!OutOfLineBit(&r, probs + IsRepG2 + state)) {
              dist = rep2_;
            } else {
              dist = rep3_;
              rep3_ = rep2_;
            }
            rep2_ = rep1_;
          }
          rep1_ = rep0_;
          rep0_ = dist;
        }
        if (!len) {
          len = Length(&r, probs + RepLenCoder, posState) + 2;
          state = state < 7 ? 8 : 11;
        }
      }
      // The distance must reach stream data.
      if (rep0_ >= (pos > wrappedSize ? pos : wrappedSize)) {
        result = InflateBadData;
        break;
      }
    }
    // The match, byte by byte (the source may overlap the bytes it makes, or wrap).
    uint32_t src = pos - rep0_ - 1;
    if (rep0_ >= pos) src += dictSize;
    do {
      dict[pos++] = dict[src];
      if (++src == dictSize) src = 0;
    } while (--len && pos < limit);
  }
  pending_ = len;
  pos_ = pos;
  range_ = r.range;
  code_ = r.code;
  inAt_ = const_cast<uint8_t*>(r.in);
  state_ = state;
  return result;
}
