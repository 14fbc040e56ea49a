#pragma once
// The few places of a 32-bit PE image (the setup program's own) that the archive's
// tools and the setup program look at: the PE header's offset in the DOS header, the
// image checksum, and the security entry of the data directory, which names the
// certificate table a code signature is stored in. Offsets of the optional header's
// fields count from the "PE\0\0" signature.
#include <stdint.h>

enum : uint32_t {
  PeHeaderOffsetField = 0x3C,    // u32 in the DOS header: where "PE\0\0" stands
  PeSignature = 0x00004550,      // "PE\0\0"
  PeOptionalSizeField = 4 + 16,  // u16 SizeOfOptionalHeader, in the file header
  PeOptionalHeader = 4 + 20,     // the optional header begins behind the file header
  PeMagic32 = 0x10B,             // u16 at the optional header's start: PE32
  PeChecksumField = PeOptionalHeader + 64,
  PeDirectoryCountField = PeOptionalHeader + 92,  // u32 NumberOfRvaAndSizes
  PeDirectories = PeOptionalHeader + 96,          // 8 bytes per entry: u32 where, u32 size
  PeSecurityDirectory = 4,  // the entry's index; its "where" is a file offset, not an RVA
  PeSecurityEntryField = PeDirectories + 8 * PeSecurityDirectory,
  PeHeadersThroughSecurityEntry = PeSecurityEntryField + 8,
  // The certificate table starts on an 8-byte boundary; what stands before it is
  // padded up to one.
  PeCertificateAlignment = 8,
  PeCertificateHeaderSize = 8,  // WIN_CERTIFICATE: u32 length, u16 revision, u16 type
};
