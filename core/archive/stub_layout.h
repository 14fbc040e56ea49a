#pragma once
// Where the setup program's image tells the builder its size and carries the closing
// page's web address. The image holds, in its initialised data, exactly once:
//
//   offset 0   "wwgT)H"          the marker (StubMarkerSize bytes, no NUL)
//   offset 6   u32 stub size     the file offset where the appended archive starts; the
//                                build sets it to the image's own size, the builder
//                                checks it against its copy and keeps it
//   offset 10  web address       NUL-terminated, at most StubWebAddressSize bytes with
//                                the NUL, zero-filled behind it
#include <stdint.h>

#define SW_STUB_MARKER "wwgT)H"

enum : uint32_t {
  StubMarkerSize = sizeof(SW_STUB_MARKER) - 1,
  StubSizeOffset = 6,
  StubWebAddressOffset = 10,
  StubWebAddressSize = 128,
  StubFieldsSize = StubWebAddressOffset + StubWebAddressSize,
};
static_assert(StubSizeOffset == StubMarkerSize, "the size follows the marker");
