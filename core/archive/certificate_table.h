#pragma once
// A code signature on a setup program: the certificate table that the security entry of
// the PE data directory names, stored behind everything else in the file. A signed
// setup is complete when that table begins where the archive's data ends (after at most
// the padding that aligns it to 8 bytes) and runs exactly to the end of the file; the
// bytes of the table are never read as archive or data.
#include "core/archive/archive.h"
#include "core/archive/pe_layout.h"

// True when the file of `source` carries such a table behind the data that ends at
// `dataEnd`; `start` receives the table's file offset. Reads the PE headers only.
bool CertificateTableEndsFile(ArchiveSource* source, uint64_t dataEnd, uint64_t fileSize,
                              uint32_t* start);
