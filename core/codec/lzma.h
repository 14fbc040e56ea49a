#pragma once
// Decoder of LZMA2 streams: LZMA (range-coded literals and matches over a large
// dictionary) in chunks of up to 2 MiB of output and 64 KiB of input, stored chunks for
// data that does not shrink, and resets of the dictionary, of the coder's state and of its
// properties (lc, lp, pb) between chunks. The dictionary size is not part of the stream:
// the archive names it (the DataCodec chunk, core/archive/records.h).
//
// Portable and lean like the packed-stream decoder: no allocation, no exceptions. The
// caller provides the dictionary and places the decoder (about 160 KB) on the heap. The
// decoder keeps its place between calls: the output of one stream can be taken in any
// pieces, each for its own sink or passed over, which is how the files of a solid block
// come out of one stream.
#include <stddef.h>
#include <stdint.h>

#include "core/codec/inflate.h"  // InflateInput, OutputSink and the InflateResult codes

enum : uint32_t {
  // The dictionary a decoder keeps is at least this large, and a multiple of 16 bytes
  // (positions within it stand for positions in the stream in their lowest four bits).
  LzmaMinDictionary = 4096,
  // The largest dictionary a setup program accepts: what an old machine can still give.
  LzmaMaxDictionary = 64u << 20,
  // Probabilities: 1847 for the coder's state, then 0x300 for each literal context
  // (lc + lp is at most 4 in LZMA2); core/codec/lzma_layout.h lays them out.
  LzmaProbabilityCount = 1847 + (0x300 << 4),
  // The input buffer: two LZMA chunks of input, so that one is always whole in memory.
  LzmaInputSize = 2 * 65536 + 8,
  LzmaInputMargin = 64,  // read past a damaged chunk's end before the decoder notices
};

// The dictionary bytes a decoder needs for a stream made with a dictionary of `declared`
// bytes: at least LzmaMinDictionary, rounded up to a multiple of 16.
inline uint32_t LzmaDictionaryBytes(uint32_t declared) {
  if (declared < LzmaMinDictionary) declared = LzmaMinDictionary;
  return (declared + 15) & ~15u;
}

class Lzma2Decoder {
 public:
  // Starts a stream that `input` delivers from its first byte on, at most `budget` bytes
  // of it (0: no limit), decoded into `dictionary`, `size` bytes (LzmaDictionaryBytes of
  // the stream's), which must outlive the decoder's use of it.
  void Start(InflateInput* input, uint32_t budget, uint8_t* dictionary, uint32_t size);
  // Hands the stream's next `count` bytes to `sink` (null: they are decoded and passed
  // over), in pieces as large as the dictionary allows: InflateOk, InflateBadData (damaged,
  // or the stream ends before them: the bytes it has still go to the sink) or
  // InflateAbandoned (the input failed, or the sink refused bytes). A stream that failed
  // stays failed: every later Read returns the same.
  int Read(uint32_t count, OutputSink* sink);
  // Passes over the rest of the stream's output, which must end with its end mark, and,
  // for a budgeted stream, with the budget's last byte: InflateOk, InflateBadData or
  // InflateAbandoned. Gives back what an unbudgeted input delivered beyond the end mark,
  // so that the input stands right behind the stream.
  int Finish();

  // Bytes of output read so far (taken or passed over). (What the input delivered is the
  // input's to count: a shared input is positioned behind it before the stream goes on.)
  uint32_t Produced() const { return produced_; }

 private:
  int Have(uint32_t count);
  int NextChunk(bool* dictionaryReset);
  int DecodeLzma(uint32_t limit);
  bool Flush(OutputSink* sink, uint32_t from);
  void Normalize();
  uint32_t Bit(uint16_t* prob);
  uint32_t Tree(uint16_t* probs, uint32_t bits);
  uint32_t ReverseTree(uint16_t* probs, uint32_t bits);
  uint32_t Length(uint16_t* coder, uint32_t posState);
  uint32_t Distance(uint32_t len);

  // Cleared by Start, up to `probs_`.
  InflateInput* input_;
  uint32_t budgetLeft_;  // bytes the input may still deliver (no budget: 0xFFFFFFFF)
  bool unlimited_;
  bool wrapped_;  // the whole dictionary holds stream data
  bool ended_;    // the end mark was read
  int error_;     // the result of the Read that failed; every later one returns it
  uint8_t* inAt_;
  uint8_t* inEnd_;
  uint8_t* chunkEnd_;  // the current LZMA chunk's last input byte + 1
  uint8_t* dict_;
  uint32_t dictSize_;
  uint32_t pos_;  // where the next byte goes in the dictionary
  uint32_t produced_;
  uint32_t chunkLeft_;  // output bytes of the current chunk still to come
  bool stored_;         // the current chunk is stored
  bool haveProperties_, haveDictionary_;
  uint32_t range_, code_;
  uint32_t state_, rep0_, rep1_, rep2_, rep3_;
  uint32_t pending_;  // bytes of the last match still to copy
  uint32_t lc_, lp_, pbMask_;
  uint16_t probs_[LzmaProbabilityCount];
  uint8_t in_[LzmaInputSize + LzmaInputMargin];
};
