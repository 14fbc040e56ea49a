#include "core/ui/wizard_logic.h"

static bool Shown(int position, WizardFacts facts) {
  switch (PageShownWhen[position]) {
    case ShownWithText:
      return (facts.pagesWithText >> position) & 1;
    case ShownWithLanguages:
      return facts.languageCount > 1;
  }
  return true;
}

WizardFacts FactsOf(const Language* language, int languageCount) {
  WizardFacts facts = {0, languageCount};
  for (int p = 0; p < PageCount; ++p)
    if (*LanguageText(language, PageTextLists[p], PageFirstLineText))
      facts.pagesWithText |= 1u << p;
  return facts;
}

int NextPage(int position, int result, WizardFacts facts) {
  if (result == ResultCancel || (result == ResultNext && position >= PageClosing))
    return position < PageClosing ? int(PageClosing) : int(WizardEnd);
  if (result == ResultNext) {
    do ++position;
    while (!Shown(position, facts));
    return position;
  }
  if (result == ResultBack) {
    for (int back = position - 1; back >= 0; --back)
      if (Shown(back, facts)) return back;
  }
  return position;
}

static uint32_t Length(const char* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

void ShortenPath(char* text, uint32_t limit) {
  uint32_t length = Length(text);
  if (length <= limit) return;
  int32_t first = -1, last = -1;
  for (uint32_t i = 0; i < length; ++i)
    if (text[i] == '\\') {
      if (first < 0) first = int32_t(i);
      last = int32_t(i);
    }
  if (first < 0 || last - first < 4) return;
  uint32_t tail = length - uint32_t(last);
  int32_t kept = first;
  for (int32_t b = first; b < last; ++b) {
    if (text[b] != '\\') continue;
    if (last - b < 4 || tail + uint32_t(b) >= limit) break;
    kept = b;
  }
  // kept + 4 <= last, so "..." and the tail move left or stay: copy forwards.
  char* out = text + kept + 1;
  *out++ = '.';
  *out++ = '.';
  *out++ = '.';
  for (uint32_t i = uint32_t(last); i <= length; ++i) *out++ = text[i];
}

uint32_t GradientBlue(int32_t y, int32_t height) {
  if (height <= 0) return 0;
  if (y < 0) y = 0;
  if (y > height) y = height;
  // In 32 bits (the setup program has no 64-bit division): exact up to 4096 lines, where
  // 255 * height * height still fits; taller areas are scaled down to that.
  uint32_t h = uint32_t(height), at = uint32_t(y);
  while (h > 4096) h >>= 1, at >>= 1;
  return 255u - 255u * at * at / (h * h);
}

const uint8_t DitherTable[64] = {
    0, 3, 1, 4, 2, 5, 3, 6,  //
    7, 4, 6, 3, 5, 2, 4, 1,  //
    2, 5, 3, 6, 4, 7, 5, 0,  //
    1, 6, 0, 5, 7, 4, 6, 3,  //
    4, 7, 5, 0, 6, 1, 7, 2,  //
    3, 0, 2, 7, 1, 6, 0, 5,  //
    6, 1, 7, 2, 0, 3, 1, 4,  //
    5, 2, 4, 1, 3, 0, 2, 7,
};

void FillDitherPattern(uint8_t* pixels, int32_t y0, int32_t height) {
  uint8_t colour[8];
  for (int32_t k = 0; k < 8; ++k) {
    int32_t line = y0 + 8 * k;
    colour[k] = uint8_t(GradientBlue(line < height ? line : height, height));
  }
  for (int32_t i = 0; i < 64; ++i) {
    pixels[i * 3] = colour[DitherTable[i]];
    pixels[i * 3 + 1] = 0;
    pixels[i * 3 + 2] = 0;
  }
}

int32_t AtDensity(int32_t length, int32_t dpi) {
  if (dpi <= BaseDensity || dpi > 0x1000 || length > 0x10000 || length < -0x10000) return length;
  return length * dpi / BaseDensity;
}

int32_t PictureSpan(int32_t length, int32_t box, int32_t dpi) {
  int32_t span = AtDensity(length, dpi);
  if (span == length) return length;
  int32_t most = length > box ? length : box;
  if (span > most) span = most;
  if (span < box && box - span < box / 12) span = box;
  return span;
}

BarBlock ProgressBlock(int32_t index, int32_t height) {
  int32_t h = height / 2;
  int32_t left = 1 + index * (h + 2);
  return BarBlock{left, 2, left + h, height - 2};
}

int32_t ProgressBlockCount(int32_t width, int32_t height, uint32_t percent) {
  if (percent > 100) percent = 100;
  // width * percent / 100 without 64-bit arithmetic, exact for every width.
  int32_t reach = width / 100 * int32_t(percent) + width % 100 * int32_t(percent) / 100;
  int32_t count = 1;
  // Each step moves right by at least 2 pixels, so this ends once past the width.
  for (;;) {
    int32_t right = ProgressBlock(count, height).right;
    if (right >= width || right >= reach) break;
    ++count;
  }
  return count;
}

uint32_t NeededMegabytes(FileListView list) {
  // Counted in whole blocks of 32 KiB, not in bytes: a large setup's sizes pass 4 GiB,
  // and so does one size rounded up. The count holds up to 128 TiB of files.
  uint32_t blocks = 0;
  const FileEntry* entry = list.first;
  for (uint32_t i = 0; i < list.count; ++i, entry = NextEntry(entry))
    blocks += (entry->fileSize >> 15) + ((entry->fileSize & 0x7FFFu) != 0);
  return (blocks >> 5) + ((blocks & 31) != 0);
}
