// The decoder's inner loop, in a translation unit of its own: the Windows programs are
// built for size, and this loop alone is compiled for speed (at -Os the compiler keeps
// the input and output pointers on the stack).
#include "core/codec/inflate.h"
#include "core/codec/inflate_copy.h"

#define MASK(n) ((BitWord(1) << (n)) - 1)

// The bulk of a coded block, while enough input is buffered that no symbol needs an end
// check: InflateOk at the end of the block, InflateBadData, InflateAbandoned, or -1 when
// the buffered input runs low (go on one symbol at a time). The state lives in locals and
// goes back to the members on the way out; a function of its own, never inlined, so that
// the slow path takes no registers from it (on i686 every one counts).
// Sub-tables are one level deep. A symbol may start anywhere before the end of the
// current half; the window's tail takes what runs beyond it until the flush.
__attribute__((noinline)) int Inflater::CodedFast(const InflateEntry* lit,
                                                  const InflateEntry* dist) {
  const BitWord litMask = MASK(InflateLitRootBits), distMask = MASK(InflateDistRootBits);
  const uint32_t WordBits = 8 * sizeof(BitWord);
  typedef BitWord __attribute__((may_alias, aligned(1))) UnalignedWord;
  const uint8_t* in = inAt_;
  const uint8_t* const limit = inEnd_ - 16;  // room for two whole-word loads
  BitWord bb = bitBuf_;
  uint32_t bc = bitCount_;
  uint8_t* out = window_ + pos_;
  uint8_t* flushPoint = window_ + flushAt_;
  int result = -1;
// One load of a whole word, no branch: the bytes of the word that do not fit whole stay
// in `in`, and their bits above `bc` are the same bits the next load puts there.
#define FAST_FILL()                                          \
  do {                                                       \
    bb |= *reinterpret_cast<const UnalignedWord*>(in) << bc; \
    in += (WordBits - 1 - bc) >> 3;                          \
    bc |= WordBits - 8;                                      \
  } while (0)
#define FAST_TAKE(n) \
  do {               \
    bb >>= (n);      \
    bc -= (n);       \
  } while (0)
// Looks up and takes one symbol of `table`; leaves its entry in `e`, or breaks out as
// bad data.
#define FAST_SYMBOL(e, table, mask)                                       \
  e = table[bb & (mask)].word;                                            \
  if (__builtin_expect((e & 0xFF00) > OpLiteral << 8, 0)) {               \
    if ((e & 0xFF00) == OpInvalid << 8) {                                 \
      result = InflateBadData;                                            \
      break;                                                              \
    }                                                                     \
    FAST_TAKE(e & 0xFF);                                                  \
    e = table[(e >> 16) + (bb & MASK((e >> 8 & 0xFF) - OpLiteral))].word; \
    if ((e & 0xFF00) > OpLiteral << 8) {                                  \
      result = InflateBadData;                                            \
      break;                                                              \
    }                                                                     \
  }                                                                       \
  FAST_TAKE(e & 0xFF)
  while (in <= limit) {
    FAST_FILL();
    uint32_t e;
    FAST_SYMBOL(e, lit, litMask);
    if ((e & 0xFF00) == OpLiteral << 8) {
      *out++ = uint8_t(e >> 16);
      if (sizeof(BitWord) < 8) {
        // A second literal when its code is in the bits still counted.
        e = lit[bb & litMask].word;
        if ((e & 0xFF00) == OpLiteral << 8 && (e & 0xFF) <= bc) {
          FAST_TAKE(e & 0xFF);
          *out++ = uint8_t(e >> 16);
        }
        goto next;
      }
      // At least 41 bits are left: room for a second literal, or for a length code
      // that a refill then completes.
      FAST_SYMBOL(e, lit, litMask);
      if ((e & 0xFF00) == OpLiteral << 8) {
        *out++ = uint8_t(e >> 16);
        goto next;
      }
      FAST_FILL();
    }
    if ((e & 0xFF00) == OpEnd << 8) {
      result = InflateOk;
      break;
    }
    {
      // A 32-bit buffer holds at least 24 bits after a refill: a length code and its
      // extra bits, or a distance code, or a distance's extra bits.
      uint32_t extra = e >> 8 & 0xFF;
      uint32_t length = (e >> 16) + uint32_t(bb & MASK(extra));
      FAST_TAKE(extra);
      if (sizeof(BitWord) < 8) FAST_FILL();
      FAST_SYMBOL(e, dist, distMask);
      if (sizeof(BitWord) < 8) FAST_FILL();
      extra = e >> 8 & 0xFF;
      uint32_t distance = (e >> 16) + uint32_t(bb & MASK(extra));
      FAST_TAKE(extra);
      if (distance <= uint32_t(out - window_)) {
        CopyRun(out, out - distance, length, distance);
        out += length;
      } else {
        pos_ = uint32_t(out - window_);
        Copy(length, distance);
        out = window_ + pos_;
      }
    }
  next:
    if (out >= flushPoint) {
      pos_ = uint32_t(out - window_);
      if (!Flush()) {
        result = InflateAbandoned;
        break;
      }
      out = window_ + pos_;
      flushPoint = window_ + flushAt_;
    }
  }
#undef FAST_TAKE
#undef FAST_SYMBOL
#undef FAST_FILL
  inAt_ = in;
  bitBuf_ = bb & MASK(bc);  // the slow path adds bytes above bitCount_ and needs zeros there
  bitCount_ = bc;
  pos_ = uint32_t(out - window_);
  return result;
}
