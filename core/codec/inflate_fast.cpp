// The decoder's inner loop, in a translation unit of its own: the Windows programs are
// built for size, and this loop alone is compiled for speed (at -Os the compiler keeps
// the input and output pointers on the stack).
#include "core/codec/inflate.h"
#include "core/codec/inflate_copy.h"

#define MASK(n) ((BitWord(1) << (n)) - 1)

// A coded block: InflateOk at its end, InflateBadData, InflateAbandoned (a destination
// too short), CodedNeedsInput when the buffered input runs low, CodedNeedsRoom when a
// sink's room does. No symbol needs an end check of its own: the input ends in zeros the
// loop may read ahead into (once the source has ended, up to a word's worth of them is
// decoded; taking their bits is damage, which the caller sees); output is written fast
// while the room ahead holds the longest match and a copy's overrun, then (into a
// destination) with a check of each byte. The state lives in locals and goes back to the
// members on the way out; a function of its own, never inlined (on i686 every register
// counts). Sub-tables are one level deep.
__attribute__((noinline)) int Inflater::CodedFast(const InflateEntry* lit,
                                                  const InflateEntry* dist) {
  const BitWord litMask = MASK(InflateLitRootBits), distMask = MASK(InflateDistRootBits);
  const uint32_t WordBits = 8 * sizeof(BitWord);
  typedef BitWord __attribute__((may_alias, aligned(1))) UnalignedWord;
  const uint8_t* in = inAt_;
  // While the source goes on, room for two whole-word loads; at its end, the zeros.
  const uint8_t* const limit = ended_ || failed_ ? inEnd_ + 8 : inEnd_ - 16;
  BitWord bb = bitBuf_;
  uint32_t bc = bitCount_;
  uint8_t* out = out_;
  uint8_t* const outEnd = outEnd_;
  int result = CodedNeedsInput;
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
  // The entry of the next symbol is looked up as soon as its bits are there (before a
  // match's bytes are copied), so that the lookup's wait overlaps other work.
  FAST_FILL();
  uint32_t e = lit[bb & litMask].word;
  while (in <= limit) {
    // Near a destination's end each byte is checked; a sink is made room for first.
    const bool careful = uint32_t(outEnd - out) < InflateFastRoom;
    if (careful && sink_) {
      result = CodedNeedsRoom;
      break;
    }
    if (__builtin_expect((e & 0xFF00) > OpLiteral << 8, 0)) {
      if ((e & 0xFF00) == OpInvalid << 8) {
        result = InflateBadData;
        break;
      }
      FAST_TAKE(e & 0xFF);
      e = lit[(e >> 16) + (bb & MASK((e >> 8 & 0xFF) - OpLiteral))].word;
      if ((e & 0xFF00) > OpLiteral << 8) {
        result = InflateBadData;
        break;
      }
    }
    if ((e & 0xFF00) == OpLiteral << 8) {
      FAST_TAKE(e & 0xFF);
      if (careful && out == outEnd) {
        result = InflateAbandoned;
        break;
      }
      *out++ = uint8_t(e >> 16);
      // A second literal when its code is in the bits still counted (with a 64-bit
      // buffer, at least 41 are).
      e = lit[bb & litMask].word;
      if (!careful && (e & 0xFF00) == OpLiteral << 8 &&
          (sizeof(BitWord) == 8 || (e & 0xFF) <= bc)) {
        FAST_TAKE(e & 0xFF);
        *out++ = uint8_t(e >> 16);
      }
      FAST_FILL();
      e = lit[bb & litMask].word;
      continue;
    }
    if ((e & 0xFF00) == OpEnd << 8) {
      FAST_TAKE(e & 0xFF);
      result = InflateOk;
      break;
    }
    // A length's code and extra bits are taken at once, the extra bits read from the
    // bits before (a 32-bit buffer holds at least 24 after a refill: enough for them).
    BitWord saved = bb;
    FAST_TAKE(e & 0xFF);
    uint32_t extra = e >> 8 & 0xFF;
    uint32_t length = (e >> 16) + uint32_t((saved >> ((e & 0xFF) - extra)) & MASK(extra));
    if (sizeof(BitWord) < 8) FAST_FILL();
    e = dist[bb & distMask].word;
    if (__builtin_expect((e & 0xFF00) > OpLiteral << 8, 0)) {
      if ((e & 0xFF00) == OpInvalid << 8) {
        result = InflateBadData;
        break;
      }
      FAST_TAKE(e & 0xFF);
      e = dist[(e >> 16) + (bb & MASK((e >> 8 & 0xFF) - OpLiteral))].word;
      if ((e & 0xFF00) > OpLiteral << 8) {
        result = InflateBadData;
        break;
      }
    }
    // A distance likewise with a 64-bit buffer; a 32-bit one may hold too few bits for its
    // code and 13 extra bits at once.
    extra = e >> 8 & 0xFF;
    uint32_t distance;
    if (sizeof(BitWord) == 8) {
      saved = bb;
      FAST_TAKE(e & 0xFF);
      distance = (e >> 16) + uint32_t((saved >> ((e & 0xFF) - extra)) & MASK(extra));
    } else {
      FAST_TAKE((e & 0xFF) - extra);
      FAST_FILL();
      distance = (e >> 16) + uint32_t(bb & MASK(extra));
      FAST_TAKE(extra);
    }
    FAST_FILL();
    e = lit[bb & litMask].word;
    if (!careful && distance <= uint32_t(out - outBase_)) {
      CopyRun(out, out - distance, length, distance);
      out += length;
    } else {
      // Exactly (and what reaches back before the first byte as zeros); a destination
      // takes what fits of a match that runs past its end.
      uint32_t room = uint32_t(outEnd - out);
      bool fits = length <= room;
      out_ = out;
      Copy(fits ? length : room, distance);
      out = out_;
      if (!fits) {
        result = InflateAbandoned;
        break;
      }
    }
  }
#undef FAST_TAKE
#undef FAST_FILL
  // Bytes read ahead into the zeros behind the input are bits appended, as Need counts
  // them.
  if (in > inEnd_) {
    padded_ += uint32_t(in - inEnd_) * 8;
    in = inEnd_;
  }
  inAt_ = in;
  bitBuf_ = bb & MASK(bc);  // Need adds bytes above bitCount_ and needs zeros there
  bitCount_ = bc;
  out_ = out;
  return result;
}
