#pragma once
// Encoder of LZMA2 streams for the builder, on liblzma.
//
// A stream is encoded in pieces of LzmaPieceSize bytes, each on its own (on as many threads
// as there are pieces) with the stream's data just before it as its preset dictionary, so
// that its matches reach back across the piece boundary as if the stream were encoded in
// one go. A piece other than the first starts without a dictionary reset, and one other
// than the last ends without the end mark: the stream is the plain concatenation of its
// pieces, the same bytes whether they are encoded one after another or at the same time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct LzmaSettings {
  uint32_t dictionary = 8u << 20;  // bytes a match may reach back
  bool extreme = false;            // liblzma's slower, slightly smaller search
};

// The builder's defaults and bounds for a project's dictionary.
constexpr uint32_t kLzmaDefaultDictionary = 8u << 20;
constexpr uint32_t kLzmaSmallestDictionary = 64u << 10;

// The piece length for `settings`: a multiple of 16 (the coder's position contexts carry
// over between pieces) and twice the dictionary, so that a piece's work on its preset
// dictionary is at most half again the work on the piece itself.
size_t LzmaPieceSize(const LzmaSettings& settings);

// Encodes history_and_piece[start..] as one piece of a stream whose bytes before it are
// history_and_piece[..start] (the last dictionary's worth of them; none at the stream's
// start). Every piece is decoded in its place and compared before it is returned.
// Deterministic. Throws std::runtime_error when liblzma fails (out of memory).
std::vector<uint8_t> PackLzmaPiece(std::span<const uint8_t> history_and_piece, size_t start,
                                   bool last, const LzmaSettings& settings);

// `data` as one LZMA2 stream, piece by piece on this thread.
std::vector<uint8_t> PackLzma(std::span<const uint8_t> data, const LzmaSettings& settings);

// The memory one encoder takes at `settings`, in bytes.
uint64_t LzmaEncoderMemory(const LzmaSettings& settings);
