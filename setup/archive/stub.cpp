#include "archive/stub.h"

// Marker "wwgT)H", then the u32 stub size (as built: the image size, set after linking).
// It is read through a volatile pointer so the compiler neither folds the value nor
// drops the bytes.
extern "C" {
__attribute__((used)) volatile unsigned char StubMarker[10] = {'w', 'w', 'g', 'T', ')', 'H',
                                                               0x00, 0x20, 0x01, 0x00};
}

uint32_t StubSize() {
  const volatile unsigned char* p = StubMarker + 6;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
