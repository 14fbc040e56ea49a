// The LZMA decoder's symbols: range decoding, the trees of literals, lengths and
// distances, and the loop that makes bytes of them. Every bit goes through one small
// routine: on i686, where the loop's state does not fit the registers, that is as fast as
// decoding it in place, and the setup program's image stays small.
#include "core/codec/lzma.h"
#include "core/codec/lzma_layout.h"

using namespace lzma_layout;

namespace {
enum : uint32_t { Top = 1u << 24, ModelBits = 11, MoveBits = 5 };
}

// The input is normalised before each bit, so that the bytes a chunk's last symbol needs
// are all taken once the chunk ends (Read normalises once more).
void Lzma2Decoder::Normalize() {
  if (range_ < Top) {
    range_ <<= 8;
    code_ = code_ << 8 | *inAt_++;
  }
}

// One bit of a bit model, which moves towards the bit it saw.
uint32_t Lzma2Decoder::Bit(uint16_t* prob) {
  Normalize();
  uint32_t v = *prob, bound = (range_ >> ModelBits) * v;
  if (code_ < bound) {
    range_ = bound;
    *prob = uint16_t(v + (((1u << ModelBits) - v) >> MoveBits));
    return 0;
  }
  range_ -= bound;
  code_ -= bound;
  *prob = uint16_t(v - (v >> MoveBits));
  return 1;
}

// A tree of `bits` levels: the symbol's bits from the highest down.
uint32_t Lzma2Decoder::Tree(uint16_t* probs, uint32_t bits) {
  uint32_t m = 1, top = 1u << bits;
  while (m < top) m = (m << 1) + Bit(probs + m);
  return m - top;
}

// A tree read from its lowest bit up.
uint32_t Lzma2Decoder::ReverseTree(uint16_t* probs, uint32_t bits) {
  uint32_t m = 1, s = 0;
  for (uint32_t i = 0; i < bits; ++i) {
    uint32_t b = Bit(probs + m);
    m = (m << 1) + b;
    s |= b << i;
  }
  return s;
}

// A match length, 0-271 (2 less than the bytes it copies): 0-7 and 8-15 from 3-bit trees
// of the position state, 16-271 from an 8-bit tree.
uint32_t Lzma2Decoder::Length(uint16_t* coder, uint32_t posState) {
  uint32_t base = 0, bits = 3;
  uint16_t* tree = coder + LenLow + (posState << 3);
  if (Bit(coder + LenChoice)) {
    base = 8;
    tree += LenMid - LenLow;
    if (Bit(coder + LenChoice2)) {
      base = 16;
      bits = 8;
      tree = coder + LenHigh;
    }
  }
  return base + Tree(tree, bits);
}

// The distance of a new match, coded by the length's slot: 0-3 as they are, larger ones
// as their slot's two top bits, then middle bits (from a model for slots below 14,
// without one above) and the four lowest from a model.
uint32_t Lzma2Decoder::Distance(uint32_t len) {
  uint32_t slot = Tree(probs_ + PosSlot + ((len < 3 ? len : 3) << 6), 6);
  if (slot < 4) return slot;
  uint32_t direct = (slot >> 1) - 1;
  uint32_t dist = (2 | (slot & 1)) << direct;
  uint16_t* low = probs_ + SpecPos + dist - slot;
  if (slot >= 14) {
    uint32_t middle = 0;
    for (direct -= 4; direct; --direct) {
      Normalize();
      range_ >>= 1;
      uint32_t one = code_ >= range_;
      if (one) code_ -= range_;
      middle = (middle << 1) + one;
    }
    dist += middle << 4;
    low = probs_ + Align;
    direct = 4;
  }
  return dist + ReverseTree(low, direct);
}

// Decodes symbols into the dictionary until its position reaches `limit` (at most the
// dictionary's end and the chunk's end): InflateOk, or InflateBadData for a symbol that
// reads beyond the chunk's input or a distance reaching before the dictionary's oldest
// byte (the end mark's among them: LZMA2 chunks end by their size). A match that runs past
// `limit` leaves its rest in pending_.
int Lzma2Decoder::DecodeLzma(uint32_t limit) {
  uint8_t* const dict = dict_;
  uint32_t pos = pos_, len = pending_;
  while (pos < limit) {
    if (!len) {
      if (inAt_ > chunkEnd_) return InflateBadData;
      const uint32_t posState = pos & pbMask_, state = state_;
      // Bytes before the position that hold stream data.
      const uint32_t held = wrapped_ ? dictSize_ : pos;
      if (!Bit(probs_ + IsMatch + (state << 4) + posState)) {
        uint32_t prev = held ? dict[(pos ? pos : dictSize_) - 1] : 0;
        uint16_t* lit =
            probs_ + Literal + 0x300 * (((pos & ((1u << lp_) - 1)) << lc_) + (prev >> (8 - lc_)));
        // After a match a literal is coded against the byte the match would have copied
        // next (`match`, in the models 0x100-0x2FF), for as long as their bits agree:
        // `offs` is 0x100 while they do, 0 once they differ or when there is none.
        uint32_t sym = 1, offs = 0, match = 0;
        if (state >= 7) {
          match = dict[pos - rep0_ - 1 + (rep0_ >= pos ? dictSize_ : 0)];
          offs = 0x100;
        }
        do {
          match <<= 1;
          uint32_t matchBit = match & offs;
          uint32_t bit = Bit(lit + offs + matchBit + sym);
          sym = (sym << 1) + bit;
          offs &= bit ? matchBit : ~matchBit;
        } while (sym < 0x100);
        dict[pos++] = uint8_t(sym);
        state_ = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
        continue;
      }
      if (!Bit(probs_ + IsRep + state)) {
        // A match at a new distance.
        rep3_ = rep2_;
        rep2_ = rep1_;
        rep1_ = rep0_;
        len = Length(probs_ + LenCoder, posState);
        state_ = state < 7 ? 7 : 10;
        rep0_ = Distance(len);
        len += 2;
      } else {
        uint32_t dist = rep0_;
        if (!Bit(probs_ + IsRepG0 + state)) {
          if (!Bit(probs_ + IsRep0Long + (state << 4) + posState)) {
            // One byte from the last distance.
            state_ = state < 7 ? 9 : 11;
            len = 1;
          }
        } else {
          if (!Bit(probs_ + IsRepG1 + state)) {
            dist = rep1_;
          } else {
            if (!Bit(probs_ + IsRepG2 + state)) {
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
          len = Length(probs_ + RepLenCoder, posState) + 2;
          state_ = state < 7 ? 8 : 11;
        }
      }
      // The distance must reach stream data.
      if (rep0_ >= held) return InflateBadData;
    }
    // The match, byte by byte (the source may overlap the bytes it makes, or wrap).
    uint32_t src = pos - rep0_ - 1 + (rep0_ >= pos ? dictSize_ : 0);
    do {
      dict[pos++] = dict[src];
      if (++src == dictSize_) src = 0;
    } while (--len && pos < limit);
    pos_ = pos;
  }
  pos_ = pos;
  pending_ = len;
  return InflateOk;
}
