#include "core/codec/lzma.h"

#include "core/codec/lzma_layout.h"

using namespace lzma_layout;

namespace {
enum : uint8_t { ChunkNone, ChunkStored, ChunkLzma };
}

void Lzma2Decoder::SetDictionary(uint8_t* dictionary, uint32_t size) {
  dict_ = dictionary;
  dictSize_ = size & ~15u;
}

void Lzma2Decoder::Start(InflateInput* input, uint32_t budget) {
  input_ = input;
  budgetLeft_ = budget ? budget : 0xFFFFFFFFu;
  unlimited_ = !budget;
  failed_ = false;
  error_ = InflateOk;
  inAt_ = inEnd_ = chunkEnd_ = in_;
  pos_ = 0;
  wrapped_ = false;
  produced_ = 0;
  chunkLeft_ = 0;
  chunkKind_ = ChunkNone;
  needDictionaryReset_ = needProperties_ = true;
  ended_ = false;
  pending_ = 0;
  lc_ = lpMask_ = pbMask_ = 0;
}

// Reads up to `want` bytes of the input (within the budget) to `to`: how many came, 0 at
// its end or when it failed (failed_).
uint32_t Lzma2Decoder::Fetch(uint8_t* to, uint32_t want) {
  if (want > budgetLeft_) want = budgetLeft_;
  uint32_t got = 0;
  if (!want || failed_) return 0;
  if (!input_->Read(to, want, &got)) {
    failed_ = true;
    return 0;
  }
  if (got > want) got = want;
  budgetLeft_ -= got;
  return got;
}

// Makes `count` bytes (at most one chunk's header and input) available at inAt_: false
// when the input ends (or fails) first.
bool Lzma2Decoder::Have(uint32_t count) {
  uint32_t have = uint32_t(inEnd_ - inAt_);
  if (have >= count) return true;
  // What is left goes to the front; the rest of the buffer is filled as far as it goes.
  __builtin_memmove(in_, inAt_, have);
  inAt_ = in_;
  inEnd_ = in_ + have;
  while (uint32_t(inEnd_ - in_) < count) {
    uint32_t got = Fetch(inEnd_, uint32_t(in_ + LzmaInputSize - inEnd_));
    if (!got) return false;
    inEnd_ += got;
  }
  return true;
}

// The failure of an input that ran out: abandoned when it failed, else bad data.
int Lzma2Decoder::Short() const { return failed_ ? InflateAbandoned : InflateBadData; }

// Reads the next chunk's header (and, for an LZMA chunk, makes its whole input
// available): InflateOk, with ended_ set at the end mark and `dictionaryReset` when the
// chunk starts a new dictionary.
int Lzma2Decoder::NextChunk(bool* dictionaryReset) {
  if (!Have(1)) return Short();
  // 0: the end; 1: stored, new dictionary; 2: stored; 0x80-0xFF: LZMA, bits 5-6 what it
  // resets (1 the state, 2 also the properties, 3 also the dictionary), bits 0-4 the top
  // bits of its output size; the stored and LZMA sizes follow (less one, high byte first),
  // then an LZMA chunk's input size and, with new properties, lc + 9 lp + 45 pb.
  const uint32_t control = *inAt_;
  if (!control) {
    ++inAt_;
    ended_ = true;
    return InflateOk;
  }
  const uint32_t reset = control >> 5 & 3;
  if (control >= 0xE0 || control == 1) {
    needProperties_ = true;
    needDictionaryReset_ = false;
    *dictionaryReset = true;
  } else if (needDictionaryReset_ || (control > 2 && control < 0x80)) {
    return InflateBadData;
  }
  const bool lzma = control >= 0x80;
  const uint32_t header = lzma ? (reset >= 2 ? 6 : 5) : 3;
  if (!Have(header)) return Short();
  const uint8_t* h = inAt_;
  chunkLeft_ = ((lzma ? (control & 0x1F) << 16 : 0) | uint32_t(h[1]) << 8 | h[2]) + 1;
  inAt_ += header;
  chunkKind_ = lzma ? ChunkLzma : ChunkStored;
  if (!lzma) return InflateOk;
  if (reset >= 2) {
    uint32_t p = h[5];
    uint32_t lc = p % 9, lp = p / 9 % 5;
    if (p >= 9 * 5 * 5 || lc + lp > 4) return InflateBadData;
    lc_ = lc;
    lpMask_ = (1u << lp) - 1;
    pbMask_ = (1u << (p / 45)) - 1;
    needProperties_ = false;
  } else if (needProperties_) {
    return InflateBadData;
  }
  if (reset) {
    uint32_t count = Literal + (0x300u << (lc_ + __builtin_popcount(lpMask_)));
    for (uint32_t i = 0; i < count; ++i) probs_[i] = ProbabilityInit;
    state_ = rep0_ = rep1_ = rep2_ = rep3_ = 0;
  }
  // The range coder starts on every chunk: a zero byte, then the first four code bytes.
  const uint32_t packed = (uint32_t(h[3]) << 8 | h[4]) + 1;
  if (packed < 5) return InflateBadData;
  if (!Have(packed)) return Short();
  chunkEnd_ = inAt_ + packed;
  range_ = 0xFFFFFFFF;
  code_ = uint32_t(inAt_[1]) << 24 | uint32_t(inAt_[2]) << 16 | uint32_t(inAt_[3]) << 8 | inAt_[4];
  if (inAt_[0] || code_ == range_) return InflateBadData;
  inAt_ += 5;
  return InflateOk;
}

bool Lzma2Decoder::Flush(OutputSink* sink, uint32_t from) {
  return !sink || pos_ == from || sink->Write(dict_ + from, pos_ - from);
}

int Lzma2Decoder::Read(uint32_t count, OutputSink* sink) {
  // A stream that failed stays failed: its state is not one to go on from.
  if (!error_) error_ = ReadOn(count, sink);
  int r = error_;
  if (ended_) error_ = InflateOk;  // the stream is whole; only these bytes were too many
  return r;
}

int Lzma2Decoder::ReadOn(uint32_t count, OutputSink* sink) {
  uint32_t from = pos_;
  while (count) {
    if (!chunkLeft_) {
      bool dictionaryReset = false;
      if (!ended_) {
        if (int r = NextChunk(&dictionaryReset)) return r;
      }
      // The stream holds fewer bytes: those it has still go out.
      if (ended_) return Flush(sink, from) ? InflateBadData : InflateAbandoned;
      if (dictionaryReset) {
        if (!Flush(sink, from)) return InflateAbandoned;
        pos_ = from = 0;
        wrapped_ = false;
      }
    }
    uint32_t n = count;
    if (n > chunkLeft_) n = chunkLeft_;
    if (n > dictSize_ - pos_) n = dictSize_ - pos_;
    if (chunkKind_ == ChunkStored) {
      // What the input buffer holds, then the rest read straight to its place.
      uint8_t* to = dict_ + pos_;
      uint32_t have = uint32_t(inEnd_ - inAt_);
      if (have > n) have = n;
      __builtin_memmove(to, inAt_, have);
      inAt_ += have;
      for (uint32_t got; have < n; have += got)
        if (!(got = Fetch(to + have, n - have))) return Short();
      pos_ += n;
    } else if (int r = DecodeLzma(pos_ + n)) {
      return r;
    }
    count -= n;
    chunkLeft_ -= n;
    produced_ += n;
    if (!chunkLeft_ && chunkKind_ == ChunkLzma) {
      // A chunk ends with its last symbol, its input taken exactly and the code at 0.
      if (range_ < (1u << 24)) {
        range_ <<= 8;
        code_ = code_ << 8 | *inAt_++;
      }
      if (pending_ || inAt_ != chunkEnd_ || code_) return InflateBadData;
    }
    if (pos_ == dictSize_) {
      if (!Flush(sink, from)) return InflateAbandoned;
      pos_ = from = 0;
      wrapped_ = true;
    }
  }
  return Flush(sink, from) ? InflateOk : InflateAbandoned;
}

int Lzma2Decoder::Finish() {
  // What no one asked for is passed over: the end mark must follow it.
  while (!ended_) {
    int r = Read(0xFFFFFFFFu, nullptr);
    if (r && !ended_) return r;
  }
  uint32_t unused = uint32_t(inEnd_ - inAt_);
  if (unlimited_) {
    if (unused) input_->GiveBack(unused);
    inAt_ = inEnd_;
    return InflateOk;
  }
  // The end mark must be the budget's last byte.
  return unused || budgetLeft_ ? InflateBadData : InflateOk;
}
