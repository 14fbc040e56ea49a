#pragma once
// Pure logic of the setup wizard's drawing and texts, shared by the setup program and
// the native tests: no Win32 calls.
#include <stdint.h>

// Shortens a path in place for a narrow text field: keeps the part up to the first "\"
// and further leading folders while they fit, then "..." and the last "\" with the file
// name. The result may exceed `limit` by up to three characters; it is never longer than
// the input, so the buffer that held the input holds the result.
void ShortenPath(char* text, uint32_t limit);

// Background gradient: the blue level (0-255) of line y in a client area of `height`
// lines; pure blue at the top, black at y = height, falling with the square of y.
uint32_t GradientBlue(int32_t y, int32_t height);

// The 8 x 8 ordered-dither pattern (values 0-7) that mixes eight sampled gradient
// colours into one band.
extern const uint8_t DitherTable[64];

// Pixels of the 8 x 8, 24-bit pattern (192 bytes: rows of blue, green, red; row 0 is
// the bottom row) for the band whose top line is y0.
void FillDitherPattern(uint8_t* pixels, int32_t y0, int32_t height);

// Progress bar geometry for a bar of width x height pixels.
struct BarBlock {
  int32_t left, top, right, bottom;  // right and bottom excluded
};
BarBlock ProgressBlock(int32_t index, int32_t height);
// Number of blocks filled at `percent` (at least 1: the first block is always drawn).
int32_t ProgressBlockCount(int32_t width, int32_t height, uint32_t percent);
