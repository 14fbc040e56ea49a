#pragma once
// Pure logic of the setup wizard's page order, drawing and texts, shared by the setup
// program and the native tests: no Win32 calls.
#include <stdint.h>

#include "core/archive/dialogs.h"
#include "core/archive/records.h"
#include "core/ui/pages.h"

// How a page ended: the ids of the frame's buttons. A page may end with another value,
// which shows it again.
enum : int { ResultNext = IdNext, ResultCancel = IdCancel, ResultBack = IdBack };

// The position that ends the wizard.
enum : int { WizardEnd = -1 };

// What decides which pages are shown (their rows' PageShownWhen).
struct WizardFacts {
  uint32_t pagesWithText;  // bit p: the first line of text of page p is not empty
  int languageCount;
};

// The facts of the language `language` (a relocated LanguageBlock; null: none) in a setup
// of `languageCount` languages.
WizardFacts FactsOf(const Language* language, int languageCount);

// The page the wizard shows after page `position` ended with `result` (outside
// single-page mode). Next goes one further and Back one back, both passing over the pages
// not shown; Back on the first page shows it again. Cancel leads to the closing page,
// and Next or Cancel there ends the wizard (WizardEnd). Any other result shows the same
// page again.
int NextPage(int position, int result, WizardFacts facts);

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

// Screen density. The wizard's pictures are made for 96 dots per inch, where each is
// drawn pixel for pixel; at a higher density the dialogs grow with their font, and the
// pictures grow with them.
enum : int32_t { BaseDensity = 96 };
// `length` pixels of 96 dpi at `dpi` dots per inch: unchanged at 96 dpi and below (and
// for a length or density beyond any real one), larger in proportion above.
int32_t AtDensity(int32_t length, int32_t dpi);
// The width (or height) a picture of `length` pixels is drawn with in a box of `box`
// pixels at `dpi`: its own at 96 dpi and below; above, AtDensity, but never past its box
// (one larger than its box keeps its own length, cut by the box as at 96 dpi); and all of
// the box when it comes within a twelfth of it. So a picture made for the box at 96 dpi
// fills it at every density, whatever the dialog font makes of the box there.
int32_t PictureSpan(int32_t length, int32_t box, int32_t dpi);

// Progress bar geometry for a bar of width x height pixels.
struct BarBlock {
  int32_t left, top, right, bottom;  // right and bottom excluded
};
BarBlock ProgressBlock(int32_t index, int32_t height);
// Number of blocks filled at `percent` (at least 1: the first block is always drawn).
int32_t ProgressBlockCount(int32_t width, int32_t height, uint32_t percent);

// The space the folder page shows as needed, in megabytes rounded up: every entry's file
// size rounded up to 32 KiB, summed in whole blocks (exact up to 128 TiB; the sizes of a
// large setup pass 4 GiB).
uint32_t NeededMegabytes(FileListView list);
