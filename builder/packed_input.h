#pragma once
// Packed streams decoded as they are read: the packed bytes come in pieces from wherever
// they lie (the program file, the data across volumes), never all at once.
#include <cstdint>
#include <functional>

#include "core/codec/inflate.h"

namespace sw {

// Reads `count` bytes at `offset` into `into`: all of them, or false.
using PieceRead = std::function<bool(uint64_t offset, uint8_t* into, uint32_t count)>;

// At most `budget` packed bytes from `at` on, read as the decoder asks for them; the bytes
// it gives back are read again by the next reader.
class PackedInput final : public InflateInput {
 public:
  PackedInput(PieceRead read, uint64_t at, uint32_t budget)
      : read_(std::move(read)), at_(at), left_(budget), budget_(budget) {}
  bool Read(uint8_t* buffer, uint32_t want, uint32_t* got) override;
  void GiveBack(uint32_t count) override;
  // The packed bytes the stream took.
  uint32_t used() const { return budget_ - left_; }
  // A read failed (not the end of the budget): the decoding was abandoned.
  bool failed() const { return failed_; }

 private:
  PieceRead read_;
  uint64_t at_;
  uint32_t left_, budget_;
  bool failed_ = false;
};

// Decodes one stream from `input` into `sink`; an InflateResult.
int DecodePacked(InflateInput* input, OutputSink* sink);

}  // namespace sw
