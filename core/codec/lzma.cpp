#include "core/codec/lzma.h"

#include "core/codec/lzma_layout.h"

using namespace lzma_layout;

void Lzma2Decoder::Start(InflateInput* input, uint32_t budget, uint8_t* dictionary, uint32_t size) {
  __builtin_memset(this, 0, offsetof(Lzma2Decoder, probs_));
  input_ = input;
  budgetLeft_ = budget ? budget : 0xFFFFFFFFu;
  unlimited_ = !budget;
  inAt_ = inEnd_ = chunkEnd_ = in_;
  dict_ = dictionary;
  dictSize_ = size & ~15u;
}

// Makes `count` bytes (at most a chunk's header, or its input) available at inAt_:
// InflateOk, or InflateBadData when the input ends first, InflateAbandoned when it fails.
// What is left goes to the front; the rest of the buffer is filled as far as it goes,
// within the budget.
int Lzma2Decoder::Have(uint32_t count) {
  uint32_t have = uint32_t(inEnd_ - inAt_);
  if (have >= count) return InflateOk;
  __builtin_memmove(in_, inAt_, have);
  inAt_ = in_;
  for (inEnd_ = in_ + have; uint32_t(inEnd_ - in_) < count;) {
    uint32_t want = uint32_t(in_ + LzmaInputSize - inEnd_), got = 0;
    if (want > budgetLeft_) want = budgetLeft_;
    if (!want) return InflateBadData;
    if (!input_->Read(inEnd_, want, &got)) return InflateAbandoned;
    if (got > want) got = want;
    if (!got) return InflateBadData;
    budgetLeft_ -= got;
    inEnd_ += got;
  }
  return InflateOk;
}

// Reads the next chunk's header (and makes its whole input available): InflateOk, with
// ended_ set at the end mark and `dictionaryReset` when the chunk starts a new dictionary.
int Lzma2Decoder::NextChunk(bool* dictionaryReset) {
  if (int r = Have(1)) return r;
  // 0: the end; 1: stored, new dictionary; 2: stored; 0x80-0xFF: LZMA, bits 5-6 what it
  // resets (1 the state, 2 also the properties, 3 also the dictionary), bits 0-4 the top
  // bits of its output size; the sizes follow (less one, high byte first): the output's,
  // an LZMA chunk's input's, then with new properties lc + 9 lp + 45 pb.
  const uint32_t control = *inAt_;
  if (!control) {
    ++inAt_;
    ended_ = true;
    return InflateOk;
  }
  const bool lzma = control >= 0x80;
  const uint32_t reset = lzma ? control >> 5 & 3 : control == 1 ? 3 : 0;
  if (reset == 3) {
    // A new dictionary wants new properties before its first LZMA chunk.
    haveProperties_ = false;
    haveDictionary_ = true;
    *dictionaryReset = true;
  }
  if (!haveDictionary_ || (!lzma && control > 2)) return InflateBadData;
  const uint32_t header = lzma ? (reset >= 2 ? 6 : 5) : 3;
  if (int r = Have(header)) return r;
  const uint8_t* h = inAt_;
  chunkLeft_ = ((lzma ? (control & 0x1F) << 16 : 0) | uint32_t(h[1]) << 8 | h[2]) + 1;
  // A stored chunk's bytes, or an LZMA chunk's input, all in the buffer.
  const uint32_t packed = lzma ? (uint32_t(h[3]) << 8 | h[4]) + 1 : chunkLeft_;
  if (lzma && reset >= 2) {
    uint32_t p = h[5], lc = p % 9, lp = p / 9 % 5;
    if (p >= 9 * 5 * 5 || lc + lp > 4) return InflateBadData;
    lc_ = lc;
    lp_ = lp;
    pbMask_ = (1u << (p / 45)) - 1;
    haveProperties_ = true;
  }
  inAt_ += header;
  stored_ = !lzma;
  if (int r = Have(packed)) return r;
  chunkEnd_ = inAt_ + packed;
  if (!lzma) return InflateOk;
  if (!haveProperties_ || packed < 5) return InflateBadData;
  if (reset) {
    for (uint32_t i = Literal + (0x300u << (lc_ + lp_)); i--;) probs_[i] = ProbabilityInit;
    state_ = rep0_ = rep1_ = rep2_ = rep3_ = 0;
  }
  // The range coder starts on every chunk: a zero byte, then the first four code bytes.
  range_ = 0xFFFFFFFF;
  for (int i = 0; i < 5; ++i) code_ = code_ << 8 | *inAt_++;
  return inAt_[-5] || code_ == range_ ? InflateBadData : InflateOk;
}

bool Lzma2Decoder::Flush(OutputSink* sink, uint32_t from) {
  return !sink || pos_ == from || sink->Write(dict_ + from, pos_ - from);
}

int Lzma2Decoder::Read(uint32_t count, OutputSink* sink) {
  // A stream that failed stays failed: its state is not one to go on from.
  int r = error_;
  uint32_t from = pos_;
  while (!r && count) {
    bool fresh = false;  // the chunk starts a new dictionary
    if (!chunkLeft_) {
      if (!ended_) r = NextChunk(&fresh);
      // The stream holds fewer bytes: those it has still go out.
      if (!r && ended_) r = InflateBadData;
      if (r) break;
    }
    // A new dictionary, or the end of this one: what gathered goes out first, and the
    // dictionary fills from its start again.
    if (fresh || pos_ == dictSize_) {
      if (!Flush(sink, from)) {
        r = InflateAbandoned;
        break;
      }
      pos_ = from = 0;
      wrapped_ = !fresh;
    }
    uint32_t n = count;
    if (n > chunkLeft_) n = chunkLeft_;
    if (n > dictSize_ - pos_) n = dictSize_ - pos_;
    if (stored_) {
      __builtin_memmove(dict_ + pos_, inAt_, n);
      inAt_ += n;
      pos_ += n;
    } else {
      r = DecodeLzma(pos_ + n);
    }
    count -= n;
    chunkLeft_ -= n;
    produced_ += n;
    // An LZMA chunk ends with its last symbol, its input taken exactly, the code at 0.
    if (!chunkLeft_ && !stored_ && (Normalize(), pending_ || inAt_ != chunkEnd_ || code_))
      r = InflateBadData;
  }
  if (!Flush(sink, from)) r = InflateAbandoned;
  // The stream is whole once its end mark came: only the bytes asked for were too many.
  if (!ended_) error_ = r;
  return r;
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
