/*
 * Feeds the decoder from a limited stretch of packed bytes: a read advances the position and
 * shrinks the budget, and giving bytes back undoes both. A spent budget yields 0 bytes and still
 * succeeds.
 */
#include "builder/packed_input.h"

#include <algorithm>
#include <memory>

namespace sw {

bool PackedInput::Read(uint8_t* buffer, uint32_t want, uint32_t* got) {
  uint32_t n = std::min(want, left_);
  *got = 0;
  if (n && !read_(at_, buffer, n)) {
    failed_ = true;
    return false;
  }
  at_ += n;
  left_ -= n;
  *got = n;
  return true;
}

void PackedInput::GiveBack(uint32_t count) {
  at_ -= count;
  left_ += count;
}

int DecodePacked(InflateInput* input, OutputSink* sink) {
  auto inflater = std::make_unique<Inflater>();  // large: not on the stack
  inflater->Open(input, 0);
  int result = inflater->Decode(sink);
  inflater->Close();
  return result;
}

}  // namespace sw
