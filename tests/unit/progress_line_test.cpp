#include "builder/progress_line.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressLine, TellsAmountsFilesRateAndTimeLeft) {
  struct Case {
    sw::ProgressFigures at;
    size_t width;
    const char* line;
  } cases[] = {
      // Before half a second there is no rate to tell.
      {{0, 40'000'000, 0, 9, 0.1, "a.bin"}, 80, "packing 0 bytes of 40.0 MB, 0 of 9 files: a.bin"},
      {{10'000'000, 40'000'000, 3, 9, 2.0, "b.bin"},
       80,
       "packing 10.0 MB of 40.0 MB, 3 of 9 files, 5.0 MB/s, 6 s left: b.bin"},
      {{1'500, 3'000'000'000, 1, 1, 1.0, ""},
       80,
       "packing 2 kB of 3.00 GB, 1 of 1 file, 2 kB/s, 555 h 33 min left"},
      {{40'000'000, 40'000'000, 9, 9, 8.0, "z.bin"},
       80,
       "packing 40.0 MB of 40.0 MB, 9 of 9 files, 5.0 MB/s: z.bin"},
      // Cut to the terminal, one column kept free so that the cursor does not wrap.
      {{0, 10, 0, 0, 0, "\xC3\xA9t\xC3\xA9.txt"}, 31, "packing 0 bytes of 10 bytes: \xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(sw::ProgressText("packing", c.at, c.width), c.line);
}

}  // namespace
