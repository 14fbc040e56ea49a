// Fuzz target: reading and checking the code signature of arbitrary files (the security
// entry, the certificate table, the PKCS#7 structure inside it).
#include "builder/signature.h"

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> file(data, size);
  sw::SignatureInfo info = sw::ReadSignature(file);
  sw::SignatureCheck check = sw::VerifySignature(file);
  if (check.ok && !info.present) __builtin_trap();
  return 0;
}
