#pragma once
// Rewrites a raw deflate stream (RFC 1951) as a packed stream carrying the same tokens
// and Huffman codes: only the block headers, the order of the code-length code lengths
// and the stored-block framing change.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Appends the packed stream to `out`. False when the deflate stream is damaged or uses
// something the packed format cannot carry (more than 286 literal/length or 30 distance
// codes). `used` (may be null) receives the deflate bytes up to the end of its last block.
// Not `last`: the stream is one piece of a longer one; its last block loses the
// last-block flag and an empty stored block follows, so that the piece ends on a byte
// boundary and the next piece's bytes can follow as they are.
bool TranscodeDeflate(std::span<const uint8_t> deflate, std::vector<uint8_t>& out,
                      size_t* used = nullptr, bool last = true);
