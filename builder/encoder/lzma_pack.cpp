#include "builder/encoder/lzma_pack.h"

#include <lzma.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "builder/encoder/compare_sink.h"
#include "core/codec/lzma.h"

namespace {

// liblzma's level 6 (its default: the binary-tree match finder over four bytes, normal
// mode) with the project's dictionary; extreme: its slower search for longer matches.
lzma_options_lzma Options(const LzmaSettings& s) {
  lzma_options_lzma o;
  lzma_lzma_preset(&o, 6 | (s.extreme ? LZMA_PRESET_EXTREME : 0));
  o.dict_size = s.dictionary;
  return o;
}

// The stored chunks of LZMA2 that put `history` into a decoder's dictionary: the first
// resets the dictionary (and asks for new properties), the others go on.
void AppendStored(std::vector<uint8_t>& out, std::span<const uint8_t> history) {
  for (size_t at = 0; at < history.size();) {
    size_t n = std::min<size_t>(65536, history.size() - at);
    out.push_back(at ? 0x02 : 0x01);
    out.push_back(uint8_t((n - 1) >> 8));
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), history.begin() + long(at), history.begin() + long(at + n));
    at += n;
  }
}

// Whether `packed`, a piece that follows `history` in its stream, decodes to `piece`.
bool Decodes(std::span<const uint8_t> history, std::span<const uint8_t> piece,
             const std::vector<uint8_t>& packed, bool last, uint32_t dictionary) {
  std::vector<uint8_t> stream;
  AppendStored(stream, history);
  stream.insert(stream.end(), packed.begin(), packed.end());
  if (!last) stream.push_back(0x00);
  auto decoder = std::make_unique<Lzma2Decoder>();  // large: not on the stack
  const uint32_t size = LzmaDictionaryBytes(dictionary);
  std::unique_ptr<uint8_t[]> dict(new uint8_t[size]);
  MemoryInput input(stream.data(), stream.size());
  decoder->Start(&input, uint32_t(stream.size()), dict.get(), size);
  CompareSink sink(piece);
  return decoder->Read(uint32_t(history.size()), nullptr) == InflateOk &&
         decoder->Read(uint32_t(piece.size()), &sink) == InflateOk && sink.Complete() &&
         decoder->Finish() == InflateOk;
}

}  // namespace

size_t LzmaPieceSize(const LzmaSettings& settings) { return size_t(2) * settings.dictionary; }

uint64_t LzmaEncoderMemory(const LzmaSettings& settings) {
  lzma_options_lzma o = Options(settings);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
  return lzma_raw_encoder_memusage(filters);
}

std::vector<uint8_t> PackLzmaPiece(std::span<const uint8_t> history_and_piece, size_t start,
                                   bool last, const LzmaSettings& settings) {
  std::span<const uint8_t> piece = history_and_piece.subspan(start);
  const size_t h = std::min<size_t>(start, settings.dictionary);
  std::span<const uint8_t> history = history_and_piece.subspan(start - h, h);
  lzma_options_lzma o = Options(settings);
  if (h) {
    o.preset_dict = history.data();
    o.preset_dict_size = uint32_t(h);
  } else {
    // A stream's first piece reaches back no further than its own start: an encoder sized
    // to it is made and cleared far faster (thousands of small files).
    o.dict_size = uint32_t(std::min<uint64_t>(
        settings.dictionary,
        std::max<uint64_t>(LzmaMinDictionary, (piece.size() + 4095) & ~4095ull)));
  }
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> out(lzma_stream_buffer_bound(piece.size()));
  size_t n = 0;
  lzma_ret r = lzma_raw_buffer_encode(filters, nullptr, piece.data(), piece.size(), out.data(), &n,
                                      out.size());
  if (r != LZMA_OK)
    throw std::runtime_error("the LZMA encoder failed (liblzma error " + std::to_string(int(r)) +
                             (r == LZMA_MEM_ERROR ? ": out of memory" : "") + ")");
  out.resize(n);
  // A piece that the next one goes on from ends without the end mark.
  if (!last) {
    if (out.empty() || out.back() != 0x00)
      throw std::runtime_error("the LZMA encoder ended a piece without its end mark");
    out.pop_back();
  }
  if (!Decodes(history, piece, out, last, settings.dictionary))
    throw std::runtime_error("an LZMA piece did not decode to its bytes");
  return out;
}

std::vector<uint8_t> PackLzma(std::span<const uint8_t> data, const LzmaSettings& settings) {
  const size_t piece = LzmaPieceSize(settings);
  std::vector<uint8_t> out;
  size_t at = 0;
  do {
    size_t n = std::min(piece, data.size() - at), h = std::min<size_t>(settings.dictionary, at);
    std::vector<uint8_t> p =
        PackLzmaPiece(data.subspan(at - h, h + n), h, at + n == data.size(), settings);
    out.insert(out.end(), p.begin(), p.end());
    at += n;
  } while (at < data.size());
  return out;
}
