#pragma once
// A sink that compares what a decoder delivers with the bytes it should give: the
// encoders decode what they made before they hand it out.
#include <cstdint>
#include <cstring>
#include <span>

#include "core/codec/inflate.h"

class CompareSink : public OutputSink {
 public:
  explicit CompareSink(std::span<const uint8_t> expected) : expected_(expected) {}
  bool IsReady() override { return true; }
  bool Write(const uint8_t* data, uint32_t length) override {
    if (length > expected_.size() - at_ || std::memcmp(data, expected_.data() + at_, length) != 0)
      return false;
    at_ += length;
    return true;
  }
  bool Complete() const { return at_ == expected_.size(); }

 private:
  std::span<const uint8_t> expected_;
  size_t at_ = 0;
};
