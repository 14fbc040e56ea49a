// The run-wide state under the real Win32 heap.
#include <gtest/gtest.h>

#include "archive/stub.h"
#include "startup/run_state.h"

TEST(RunState, BuffersAreZeroFilledAndReleased) {
  ASSERT_TRUE(AllocateRunBuffers());
  EXPECT_EQ(Wide.targetPath[519], 0);
  EXPECT_EQ(Wide.programPath[0], 0);
  lstrcpyA(Wide.targetPath, "C:\\x");
  ReleaseRunBuffers();
  EXPECT_EQ(Wide.targetPath, nullptr);
  EXPECT_EQ(Wide.uninstallerPath, nullptr);
}

TEST(RunState, StubSizeIsReadThroughTheMarker) {
  // Unpatched images carry the built-in value.
  EXPECT_EQ(StubSize(), 0x12000u);
}
