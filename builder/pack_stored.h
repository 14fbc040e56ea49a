#pragma once
// Stand-in packer until the encoder lands: stored blocks of the packed-stream format.
#include <cstdint>
#include <span>
#include <vector>

std::vector<uint8_t> PackStream(std::span<const uint8_t> data, int level);
