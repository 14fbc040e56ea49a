// The LZMA2 decoder under arbitrary input, against liblzma. The first byte picks the mode
// and the dictionary:
//   mode 0: the rest is a stream; ours reads it in pieces (taken or passed over) with and
//           without a budget, and must never read, write or hand out more than it may;
//   mode 1: the rest is a stream; whatever one decoder makes of it, the other must make
//           too: the same bytes, the same verdict;
//   mode 2: the rest is data; liblzma's stream of it (and the builder's, in pieces) must
//           decode to it.
#include "core/codec/lzma.h"

#include <lzma.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "builder/encoder/lzma_pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Ours {
  std::unique_ptr<Lzma2Decoder> decoder = std::make_unique<Lzma2Decoder>();
  Bytes dict;
  explicit Ours(uint32_t dictionary) : dict(LzmaDictionaryBytes(dictionary)) {}
  void Start(InflateInput* input, uint32_t budget) {
    decoder->Start(input, budget, dict.data(), uint32_t(dict.size()));
  }
};

// Collects what it is given, never more than the decoder was asked for.
struct CollectingSink : OutputSink {
  Bytes data;
  uint32_t allowed = 0;
  bool IsReady() override { return true; }
  bool Write(const uint8_t* d, uint32_t n) override {
    if (n > allowed) __builtin_trap();
    allowed -= n;
    data.insert(data.end(), d, d + n);
    return true;
  }
};

const size_t MostOutput = 4u << 20;

enum Verdict { EndedWell, Refused, TooLong };

// liblzma's reading of the whole stream: the bytes it gives, and its verdict.
Verdict Liblzma(const uint8_t* data, size_t size, uint32_t dictionary, Bytes* out) {
  lzma_options_lzma o;
  lzma_lzma_preset(&o, 6);
  o.dict_size = dictionary;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&s, filters) != LZMA_OK) __builtin_trap();
  out->assign(MostOutput, 0);
  s.next_in = data;
  s.avail_in = size;
  s.next_out = out->data();
  s.avail_out = out->size();
  lzma_ret r = lzma_code(&s, LZMA_FINISH);
  out->resize(out->size() - s.avail_out);
  size_t left = s.avail_in;
  lzma_end(&s);
  if (out->size() == MostOutput) return TooLong;
  return r == LZMA_STREAM_END && left == 0 ? EndedWell : Refused;
}

// Ours on the whole stream, taken in one piece after another, and its verdict (ending
// well: with the end mark as the stream's last byte).
Verdict OursWhole(const uint8_t* data, size_t size, uint32_t dictionary, Bytes* out) {
  Ours ours(dictionary);
  MemoryInput input(data, size);
  ours.Start(&input, uint32_t(size));
  CollectingSink sink;
  int r;
  do {
    sink.allowed = 65536;
    r = ours.decoder->Read(65536, &sink);
  } while (r == InflateOk && sink.data.size() < MostOutput);
  *out = std::move(sink.data);
  if (out->size() >= MostOutput) return TooLong;
  return r != InflateAbandoned && ours.decoder->Finish() == InflateOk ? EndedWell : Refused;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t head = data[0];
  const uint32_t dictionary = 4096u << (head >> 2 & 7);
  const uint8_t* rest = data + 1;
  const size_t n = size - 1;
  switch (head & 3) {
    case 0: {
      Ours ours(dictionary);
      MemoryInput input(rest, n);
      const bool budgeted = head & 0x20;
      ours.Start(&input, budgeted ? uint32_t(n) : 0);
      uint32_t seed = 1 + head;
      uint64_t asked = 0;
      for (int i = 0; i < 64; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint32_t want = (seed >> 8) % (seed & 0x100 ? 70000 : 300);
        CollectingSink sink;
        sink.allowed = want;
        bool take = seed & 0x200;
        int r = ours.decoder->Read(want, take ? &sink : nullptr);
        asked += want;
        if (ours.decoder->Produced() > asked) __builtin_trap();
        if (r) break;
        if (take && sink.data.size() != want) __builtin_trap();
      }
      if (ours.decoder->Produced() < (16u << 20)) ours.decoder->Finish();
      if (input.At() < rest || input.At() > rest + n) __builtin_trap();
      break;
    }
    case 1: {
      Bytes theirs, mine;
      Verdict theirsEnd = Liblzma(rest, n, dictionary, &theirs);
      Verdict mineEnd = OursWhole(rest, n, dictionary, &mine);
      if (theirsEnd == TooLong || mineEnd == TooLong) break;
      if (theirsEnd != mineEnd) __builtin_trap();
      if (theirsEnd == EndedWell && theirs != mine) __builtin_trap();
      break;
    }
    default: {
      // The data, repeated so that the builder's pieces (twice the dictionary) are several.
      Bytes plain;
      for (int i = 0; i <= (head >> 5); ++i) plain.insert(plain.end(), rest, rest + n);
      lzma_options_lzma o;
      lzma_lzma_preset(&o, (head >> 2) % 10);
      o.dict_size = dictionary;
      lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
      Bytes stream(lzma_stream_buffer_bound(plain.size()));
      size_t used = 0;
      if (lzma_raw_buffer_encode(filters, nullptr, plain.data(), plain.size(), stream.data(), &used,
                                 stream.size()) != LZMA_OK)
        __builtin_trap();
      Bytes mine;
      if (OursWhole(stream.data(), used, dictionary, &mine) != EndedWell || mine != plain)
        __builtin_trap();
      LzmaSettings settings;
      settings.dictionary = dictionary;
      Bytes pieces = PackLzma(plain, settings);  // decodes each piece itself
      if (OursWhole(pieces.data(), pieces.size(), dictionary, &mine) != EndedWell || mine != plain)
        __builtin_trap();
      break;
    }
  }
  return 0;
}
