/*
 * Follows the PE headers to the security entry and accepts its table only if it starts at the
 * data's end, give or take padding, and closes the file. The source's position is moved and not
 * restored.
 */
#include "core/archive/certificate_table.h"

bool CertificateTableEndsFile(ArchiveSource* source, uint64_t dataEnd, uint64_t fileSize,
                              uint32_t* start) {
  uint8_t header[PeHeadersThroughSecurityEntry];
  if (!source->Seek(PeHeaderOffsetField) || !source->Read(header, 4)) return false;
  if (!source->Seek(ReadU32(header)) || !source->Read(header, sizeof header)) return false;
  if (ReadU32(header) != PeSignature || ReadU16(header + PeOptionalHeader) != PeMagic32 ||
      PeOptionalHeader + ReadU16(header + PeOptionalSizeField) < PeHeadersThroughSecurityEntry ||
      ReadU32(header + PeDirectoryCountField) <= PeSecurityDirectory)
    return false;
  uint32_t at = ReadU32(header + PeSecurityEntryField);
  uint32_t size = ReadU32(header + PeSecurityEntryField + 4);
  // Rounds up to the alignment, a power of two: with 8, dataEnd 1001 gives 1008.
  uint64_t padded = (dataEnd + PeCertificateAlignment - 1) & ~uint64_t(PeCertificateAlignment - 1);
  if (size < PeCertificateHeaderSize || at < dataEnd || at > padded ||
      uint64_t(at) + size != fileSize)
    return false;
  *start = at;
  return true;
}
