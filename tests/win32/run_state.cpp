// The run-wide state under the real Win32 heap.
#include "base/run_state.h"

#include <gtest/gtest.h>

#include "archive/stub.h"

TEST(RunState, BuffersAreZeroFilledAndReleased) {
  ASSERT_TRUE(AllocateRunBuffers());
  EXPECT_EQ(Wide.targetPath[519], 0);
  EXPECT_EQ(Wide.programPath[0], 0);
  lstrcpyA(Wide.targetPath, "C:\\x");
  ReleaseRunBuffers();
  EXPECT_EQ(Wide.targetPath, nullptr);
  EXPECT_EQ(Wide.uninstallerPath, nullptr);
}

extern "C" const volatile unsigned char StubMarker[];

TEST(RunState, StubSizeIsReadThroughTheMarker) {
  // The builder writes the field in its copy of the image: the program must read what
  // stands there then, not the value it was compiled with. The marker lies with the
  // read-only data, so the test opens its page for writing while it stands in for the
  // builder.
  auto* field = const_cast<volatile unsigned char*>(StubMarker + StubSizeOffset);
  DWORD protection = 0;
  ASSERT_TRUE(VirtualProtect(const_cast<unsigned char*>(field), 4, PAGE_READWRITE, &protection));
  unsigned char built[4];
  for (int i = 0; i < 4; ++i) built[i] = field[i];
  const unsigned char patched[4] = {0x78, 0x56, 0x34, 0x12};
  for (int i = 0; i < 4; ++i) field[i] = patched[i];
  EXPECT_EQ(StubSize(), 0x12345678u);
  for (int i = 0; i < 4; ++i) field[i] = built[i];
  VirtualProtect(const_cast<unsigned char*>(field), 4, protection, &protection);
}
