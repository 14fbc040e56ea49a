#include "archive/stub.h"

// The marker, the u32 stub size (a placeholder here, set to the image size after
// linking) and the web address field. Read through a volatile pointer so the compiler
// neither folds the values nor drops the bytes. They lie with the read-only data (the
// build patches them in the file): a volatile object would otherwise open a section of
// writable data in the program file for them alone.
extern "C" {
__attribute__((used, section(".rdata$stub")))
const volatile unsigned char StubMarker[StubFieldsSize] = SW_STUB_MARKER "\x00\x20\x01";
}

uint32_t StubSize() {
  const volatile unsigned char* p = StubMarker + StubSizeOffset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StubWebAddress(char* buffer, uint32_t size) {
  if (!size) return;
  uint32_t i = 0;
  for (; i + 1 < size && i + 1 < StubWebAddressSize; ++i) {
    char c = char(StubMarker[StubWebAddressOffset + i]);
    if (!c) break;
    buffer[i] = c;
  }
  buffer[i] = 0;
}
