#pragma once
// Encoder of packed streams for the builder.
//
// A stream is packed in pieces of PackPieceSize(level) bytes, each on its own, so that a
// long file can be packed on many threads and in bounded memory. A piece that is not the
// last ends on a byte boundary (behind an empty stored block), so the stream is the
// plain concatenation of its pieces: the same bytes whether the pieces are packed one
// after another or at the same time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Levels: 0 stored blocks only; 1-9 trade speed for size (9, the default, is libdeflate's
// best). (The smallest setups are LZMA2's: builder/encoder/lzma_pack.h.)
constexpr int kMaxCompression = 9;

// The piece length: each piece starts a fresh history.
size_t PackPieceSize(int level);

// Packs pieces; keeps the compressors and work buffers of one thread between pieces.
class PiecePacker {
 public:
  explicit PiecePacker(int level);
  ~PiecePacker();
  PiecePacker(const PiecePacker&) = delete;
  PiecePacker& operator=(const PiecePacker&) = delete;

  // Packs `piece` as one piece of a stream. Every piece is decoded and compared before it
  // is returned; a piece the compressor cannot shrink is stored. Deterministic.
  std::vector<uint8_t> Pack(std::span<const uint8_t> piece, bool last);
  int Level() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Packs `data` into one packed stream, piece by piece on this thread: the stream the
// builder stores for a file of these bytes. Deterministic: the same bytes and level
// always give the same stream.
std::vector<uint8_t> PackStream(std::span<const uint8_t> data, int level = 9);
// The same with the compressors of `packer` (at its level).
std::vector<uint8_t> PackStream(std::span<const uint8_t> data, PiecePacker& packer);

// Stored blocks only (level 0). A piece that is not `last` leaves the last-block flag
// clear.
std::vector<uint8_t> PackStored(std::span<const uint8_t> data, bool last = true);
