#include "archive/stub.h"

// Marker "wwgT)H", the u32 stub size (set to the image size after linking) and the web
// address field. Read through a volatile pointer so the compiler neither folds the values
// nor drops the bytes.
extern "C" {
__attribute__((used)) volatile unsigned char StubMarker[StubFieldsSize] = {
    'w', 'w', 'g', 'T', ')', 'H', 0x00, 0x20, 0x01, 0x00};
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
