#pragma once
// The code signature of a Windows program read natively: the certificate table that the
// security entry names, the PKCS#7 signature inside it (who signed, with which digest,
// whether it carries a time stamp), and a check that it still covers the file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace sw {

struct SignatureInfo {
  bool present = false;  // the security entry names a certificate table
  uint32_t table_start = 0, table_size = 0;
  bool ends_file = false;  // the table runs exactly to the end of the file
  std::string signer;      // the signing certificate's subject, "CN=..., O=..."
  std::string issuer;
  std::string serial;  // hexadecimal
  std::string digest;  // the digest the file was signed with: "sha256", ...
  bool timestamped = false;
  std::string error;  // set when a table is named but cannot be read
  // Set when the table holds more than the signature and the padding to 8 bytes after
  // it: a second certificate entry, or bytes the signature does not cover (a table grown
  // over them). The system may read such a file as signed; VerifySignature fails it.
  std::string unsigned_bytes;
};

// A file read where its bytes lie: its size, and a read of `count` bytes at `offset`
// that is true when they all came. A setup need not fit in memory to be checked.
struct ByteSource {
  uint64_t size = 0;
  std::function<bool(uint64_t offset, void* into, size_t count)> read;
};
ByteSource MemorySource(std::span<const uint8_t> bytes);

// What the file's security entry and certificate table say; never reads outside the file.
SignatureInfo ReadSignature(const ByteSource& file);
SignatureInfo ReadSignature(std::span<const uint8_t> file);
SignatureInfo ReadSignature(const std::filesystem::path& file);

struct SignatureCheck {
  bool ok = false;
  std::string detail;  // what was checked, or what failed
};

// Recomputes the digest of the signed bytes (the whole file but its checksum, its
// security entry and the certificate table) and checks it against the signed one, and
// the signer's signature over it. Whether the certificate is trusted is the end user's
// system's judgement and is not made here.
SignatureCheck VerifySignature(const ByteSource& file);
SignatureCheck VerifySignature(std::span<const uint8_t> file);
SignatureCheck VerifySignature(const std::filesystem::path& file);

}  // namespace sw
