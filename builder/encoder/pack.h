#pragma once
// Encoder of packed streams for the builder.
#include <cstdint>
#include <span>
#include <vector>

// Packs `data` into one packed stream. Level 0 writes stored blocks only; 1-9 trade
// speed for size (9, the default, is the smallest). Deterministic: the same bytes and
// level always give the same stream.
std::vector<uint8_t> PackStream(std::span<const uint8_t> data, int level = 9);

// Stored blocks only (level 0).
std::vector<uint8_t> PackStored(std::span<const uint8_t> data);
