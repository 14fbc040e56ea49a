#pragma once
#include <stdint.h>

// The program image carries, in its initialised data, the marker "wwgT)H" followed by
// two fields that the builder fills in its copy of the image:
//   offset 6:  u32 stub size, the file offset where the appended archive starts
//              (0: no archive; as built, the image's own size)
//   offset 10: the closing page's web address, NUL-terminated, at most
//              StubWebAddressSize bytes with the NUL, zero-filled behind it
enum : uint32_t {
  StubMarkerSize = 6,
  StubSizeOffset = 6,
  StubWebAddressOffset = 10,
  StubWebAddressSize = 128,
  StubFieldsSize = StubWebAddressOffset + StubWebAddressSize,
};

uint32_t StubSize();
// Copies the web address field into `buffer` (always NUL-terminated).
void StubWebAddress(char* buffer, uint32_t size);
