/*
 * Reads and checks the Authenticode signature of a 32-bit Windows program through a ByteSource, so
 * that a file on disk and bytes in memory take the same path. Parse follows the PE headers to the
 * certificate table, decodes the PKCS#7 structure and describes it in a SignatureInfo, which
 * ReadSignature returns as it is. VerifySignature starts from the same Parse, then compares the
 * signed digest with one computed over the file, and last has OpenSSL check the signer's signature
 * over that digest. Both results matter together: the signature covers the digest, and the digest
 * covers the program.
 */
#include "builder/signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "builder/bytes.h"
#include "builder/pe_image.h"
#include "core/archive/pe_layout.h"

namespace sw {
namespace {

// Taking the OpenSSL free function as a template argument keeps the deleter without state, and
// unique_ptr does not call it for null. BIO_free_all frees a whole chain, so a Bio also owns what
// is pushed behind its first BIO.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Pkcs7 = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using Digest = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

constexpr uint16_t kCertificateRevision = 0x0200;
constexpr uint16_t kPkcsSignedData = 0x0002;
constexpr const char* kIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kRfc3161TimeStampOid = "1.3.6.1.4.1.311.3.3.1";

struct Parsed {
  SignatureInfo info;
  Pkcs7 pkcs7;
  uint32_t checksum_field = 0, security_field = 0;
};

// Gives a name on one line, such as "CN=Name, O=Firm". Clearing SPC_EQ drops the spaces around
// "=", and clearing ESC_MSB leaves letters beyond ASCII as UTF-8 instead of escapes.
std::string NameText(X509_NAME* name) {
  Bio out(BIO_new(BIO_s_mem()));
  unsigned long flags =
      (XN_FLAG_ONELINE & ~XN_FLAG_SPC_EQ & ~ASN1_STRFLGS_ESC_MSB) | ASN1_STRFLGS_UTF8_CONVERT;
  X509_NAME_print_ex(out.get(), name, 0, flags);
  char* text = nullptr;
  // The text belongs to the BIO and has no terminating zero to rely on, so it is copied by length
  // before `out` is freed.
  long n = BIO_get_mem_data(out.get(), &text);
  return std::string(text, size_t(n));
}

// A signer without such attributes has a null stack, for which OpenSSL counts -1, so the loop does
// not run and the answer is false. OBJ_cmp gives 0 for equal objects, hence the negation.
bool HasAttribute(STACK_OF(X509_ATTRIBUTE) * attributes, const char* oid) {
  ASN1_OBJECT* wanted = OBJ_txt2obj(oid, 1);
  bool found = false;
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes) && !found; ++i)
    found = !OBJ_cmp(X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(attributes, i)), wanted);
  ASN1_OBJECT_free(wanted);
  return found;
}

// The headers a program's signature is found through lie at its start.
constexpr size_t kHeadersRead = 64 * 1024;
// A certificate table larger than this is not read (real ones take a few kilobytes).
constexpr uint32_t kMostTable = 16u << 20;

// Leaves `present` false for what cannot be read, is not PE32 or has an empty security entry. From
// there on each failure sets `error` and returns without a pkcs7, except a missing signer's
// certificate, which keeps it.
Parsed Parse(const ByteSource& source) {
  Parsed p;
  SignatureInfo& s = p.info;
  std::string error;
  std::vector<uint8_t> head(size_t(std::min<uint64_t>(source.size, kHeadersRead)));
  if (!source.read(0, head.data(), head.size())) return p;
  std::span<const uint8_t> f = head;
  auto h = ReadPeHeaders(f, &error);
  if (!h || h->pe32_plus || h->directory_count <= PeSecurityDirectory) return p;
  p.checksum_field = uint32_t(h->pe + PeChecksumField);
  p.security_field = uint32_t(h->pe + PeSecurityEntryField);
  auto [at, size] = h->Directory(f, PeSecurityDirectory);
  if (!at && !size) return p;
  s.present = true;
  s.table_start = at;
  s.table_size = size;
  // The sum is taken in 64 bits because a damaged entry's two 32-bit numbers may add up to more
  // than 32 bits hold.
  s.ends_file = uint64_t(at) + size == source.size;
  // Comparing `at` first keeps `source.size - at` from wrapping below zero. The least size ensures
  // that the entry's header can be read from the table.
  if (at > source.size || size > source.size - at || size < PeCertificateHeaderSize) {
    s.error = "the certificate table lies outside the file";
    return p;
  }
  if (size > kMostTable) {
    s.error = "the certificate table is larger than any signature";
    return p;
  }
  std::vector<uint8_t> table(size);
  if (!source.read(at, table.data(), table.size())) {
    s.error = "the certificate table cannot be read";
    return p;
  }
  uint32_t length = ReadU32(table, 0);
  if (length < PeCertificateHeaderSize || length > size) {
    s.error = "the certificate table's first entry is damaged";
    return p;
  }
  if (ReadU16(table, 4) != kCertificateRevision || ReadU16(table, 6) != kPkcsSignedData) {
    s.error = "the certificate table holds no PKCS#7 signature";
    return p;
  }
  // d2i_PKCS7 moves `der` past the structure it decoded. The distance from the table's start is
  // therefore the signature's true end, which may lie before the end the entry's length claims.
  const unsigned char* der = table.data() + PeCertificateHeaderSize;
  p.pkcs7.reset(d2i_PKCS7(nullptr, &der, long(length - PeCertificateHeaderSize)));
  if (!p.pkcs7 || !PKCS7_type_is_signed(p.pkcs7.get()) || !p.pkcs7->d.sign) {
    s.error = "the signature is not a PKCS#7 signed-data structure";
    p.pkcs7.reset();
    return p;
  }
  // What follows the signature inside the table: at most the zero bytes that align the
  // entry to 8 bytes.
  const size_t signature_end = size_t(der - table.data());
  // With a signature ending at 1501, padded_end is 1504: a table of 1504 bytes with zeros at 1501
  // to 1503 has nothing to report, while one of 1512 bytes has 11 bytes after the signature.
  const size_t padded_end = (signature_end + 7) & ~size_t(7);
  const size_t next = (size_t(length) + 7) & ~size_t(7);
  bool zeros = std::all_of(table.begin() + long(signature_end),
                           table.begin() + long(std::min<size_t>(padded_end, size)),
                           [](uint8_t b) { return b == 0; });
  // `next` is where the entry's own length puts a following entry; the size test comes first so
  // that its revision is read inside the table.
  if (next + PeCertificateHeaderSize <= size && ReadU16(table, next + 4) == kCertificateRevision)
    s.unsigned_bytes = "the certificate table holds a second entry, at byte " +
                       std::to_string(next) + " of the table";
  else if (!zeros || padded_end < size)
    s.unsigned_bytes = "the certificate table holds " + std::to_string(size - signature_end) +
                       " bytes after the signature that it does not cover";
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p.pkcs7.get());
  if (sk_PKCS7_SIGNER_INFO_num(signers) < 1) {
    s.error = "the signature names no signer";
    p.pkcs7.reset();
    return p;
  }
  // The first signer alone is described.
  PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
  X509* certificate = nullptr;
  if (signer->issuer_and_serial)
    certificate =
        X509_find_by_issuer_and_serial(p.pkcs7->d.sign->cert, signer->issuer_and_serial->issuer,
                                       signer->issuer_and_serial->serial);
  if (certificate) {
    s.signer = NameText(X509_get_subject_name(certificate));
    s.issuer = NameText(X509_get_issuer_name(certificate));
    // Both the number and its hex text are allocated by OpenSSL and freed here, after the text is
    // copied.
    if (BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr)) {
      char* hex = BN_bn2hex(serial);
      s.serial = hex ? hex : "";
      OPENSSL_free(hex);
      BN_free(serial);
    }
  } else {
    s.error = "the signature does not carry the signer's certificate";
  }
  if (signer->digest_alg && signer->digest_alg->algorithm)
    s.digest = OBJ_nid2sn(OBJ_obj2nid(signer->digest_alg->algorithm));
  // A time stamp comes either as a PKCS#9 countersignature or as an RFC 3161 token, both among the
  // unsigned attributes. What is recorded is that one is present; its contents are not examined.
  s.timestamped = PKCS7_get_attribute(signer, NID_pkcs9_countersignature) ||
                  HasAttribute(signer->unauth_attr, kRfc3161TimeStampOid);
  return p;
}

// One DER element: its tag, and where its contents lie in `der`.
struct Element {
  uint8_t tag = 0;
  size_t contents = 0, length = 0;
  size_t End() const { return contents + length; }
};

// Reads the header at `at` and checks that the contents fit in `der`. A length byte below 0x80 is
// the length itself; otherwise its low bits count the length bytes that follow. For 30 82 01 0A,
// two bytes give 266, and the contents start at at + 4. An indefinite length (0x80) or more than
// four length bytes are refused.
bool ReadElement(std::span<const uint8_t> der, size_t at, Element* e) {
  if (at + 2 > der.size()) return false;
  e->tag = der[at];
  size_t n = der[at + 1];
  size_t p = at + 2;
  if (n & 0x80) {
    size_t bytes = n & 0x7F;
    if (!bytes || bytes > 4 || p + bytes > der.size()) return false;
    n = 0;
    for (size_t i = 0; i < bytes; ++i) n = n << 8 | der[p++];
  }
  if (n > der.size() - p) return false;
  e->contents = p;
  e->length = n;
  return true;
}

// The source refers to the local stream, so `use` must finish with it before returning and must
// not keep it. A file that cannot be opened or measured becomes a source of size 0.
template <class Use>
auto WithFile(const std::filesystem::path& path, Use use) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  uint64_t size = in ? std::filesystem::file_size(path, ec) : 0;
  ByteSource source{ec ? 0 : size, [&in](uint64_t offset, void* into, size_t count) {
                      // A short read leaves the stream in a failed state, in which later seeks and
                      // reads would fail too; clearing it makes each read independent of the last.
                      in.clear();
                      in.seekg(std::streamoff(offset));
                      in.read(static_cast<char*>(into), std::streamsize(count));
                      return in.gcount() == std::streamsize(count);
                    }};
  return use(source);
}

}  // namespace

// The source holds the span and not a copy, so the bytes must outlive it. The offset is compared
// before the subtraction, which then cannot wrap.
ByteSource MemorySource(std::span<const uint8_t> bytes) {
  return {bytes.size(), [bytes](uint64_t offset, void* into, size_t count) {
            if (offset > bytes.size() || count > bytes.size() - offset) return false;
            if (count) std::memcpy(into, bytes.data() + offset, count);
            return true;
          }};
}

SignatureInfo ReadSignature(const ByteSource& file) { return Parse(file).info; }
SignatureInfo ReadSignature(std::span<const uint8_t> file) {
  return ReadSignature(MemorySource(file));
}
SignatureInfo ReadSignature(const std::filesystem::path& file) {
  return WithFile(file, [](const ByteSource& s) { return ReadSignature(s); });
}
SignatureCheck VerifySignature(std::span<const uint8_t> file) {
  return VerifySignature(MemorySource(file));
}
SignatureCheck VerifySignature(const std::filesystem::path& file) {
  return WithFile(file, [](const ByteSource& s) { return VerifySignature(s); });
}

// The checks go from the structure to the file's digest to the signer's signature, and the first
// that fails gives `detail`. `ok` is set at the very end, so every early return leaves it as
// SignatureCheck starts out.
SignatureCheck VerifySignature(const ByteSource& f) {
  SignatureCheck c;
  Parsed p = Parse(f);
  if (!p.info.present) {
    c.detail = "the file is not signed";
    return c;
  }
  if (!p.pkcs7) {
    c.detail = p.info.error;
    return c;
  }
  // The digest stops where the certificate table starts, so it would not notice extra bytes inside
  // the table; they are refused here.
  if (!p.info.unsigned_bytes.empty()) {
    c.detail = p.info.unsigned_bytes;
    return c;
  }
  // SpcIndirectDataContent: SEQUENCE { SEQUENCE { type, value }, DigestInfo SEQUENCE {
  // SEQUENCE { algorithm, parameters }, OCTET STRING digest } }.
  PKCS7* contents = p.pkcs7->d.sign->contents;
  ASN1_OBJECT* indirect = OBJ_txt2obj(kIndirectDataOid, 1);
  bool is_indirect = contents && contents->type && !OBJ_cmp(contents->type, indirect);
  ASN1_OBJECT_free(indirect);
  if (!is_indirect || !contents->d.other || contents->d.other->type != V_ASN1_SEQUENCE) {
    c.detail = "the signature does not sign a program's digest";
    return c;
  }
  // For a SEQUENCE, OpenSSL keeps the whole encoding, tag and length included, which is why the
  // outer element is read at 0. The bytes belong to p.pkcs7, which must live as long as `der` is
  // used.
  ASN1_STRING* sequence = contents->d.other->value.sequence;
  std::span<const uint8_t> der(ASN1_STRING_get0_data(sequence),
                               size_t(ASN1_STRING_length(sequence)));
  Element outer, data, digest_info, algorithm, oid, digest;
  if (!ReadElement(der, 0, &outer) || outer.tag != 0x30 ||
      !ReadElement(der, outer.contents, &data) || !ReadElement(der, data.End(), &digest_info) ||
      digest_info.tag != 0x30 || !ReadElement(der, digest_info.contents, &algorithm) ||
      algorithm.tag != 0x30 || !ReadElement(der, algorithm.contents, &oid) || oid.tag != 0x06 ||
      !ReadElement(der, algorithm.End(), &digest) || digest.tag != 0x04) {
    c.detail = "the signed digest cannot be read";
    return c;
  }
  // d2i_ASN1_OBJECT wants the element with its header, so it starts at algorithm.contents, where
  // the OID's tag stands, and not at oid.contents. SHA-256's OID takes 11 bytes this way: 2 of
  // header and 9 of contents.
  const unsigned char* oid_der = der.data() + algorithm.contents;
  ASN1_OBJECT* algorithm_object =
      d2i_ASN1_OBJECT(nullptr, &oid_der, long(oid.End() - algorithm.contents));
  const EVP_MD* md = algorithm_object ? EVP_get_digestbyobj(algorithm_object) : nullptr;
  ASN1_OBJECT_free(algorithm_object);
  if (!md) {
    c.detail = "the file was signed with a digest this tool does not know";
    return c;
  }
  // The signed bytes: everything before the certificate table but the checksum and the
  // security entry.
  uint64_t end = std::min<uint64_t>(p.info.table_start, f.size);
  // Both skipped fields must lie before `end`, or the ranges digested below would not fit
  // together. The 8 bytes are the security entry's offset and size.
  if (p.security_field + 8 > end) {
    c.detail = "the certificate table begins inside the program's headers";
    return c;
  }
  Digest ctx(EVP_MD_CTX_new());
  unsigned char computed[EVP_MAX_MD_SIZE];
  unsigned int computed_size = 0;
  EVP_DigestInit_ex(ctx.get(), md, nullptr);
  std::vector<uint8_t> buffer(1 << 20);
  // Feeds the bytes from `from` up to but not including `to` in pieces of at most 1 MiB, so a
  // large setup is not held in memory. An empty range succeeds.
  auto digest_range = [&](uint64_t from, uint64_t to) {
    for (uint64_t at = from; at < to;) {
      size_t n = size_t(std::min<uint64_t>(buffer.size(), to - at));
      if (!f.read(at, buffer.data(), n)) return false;
      EVP_DigestUpdate(ctx.get(), buffer.data(), n);
      at += n;
    }
    return true;
  };
  // Signing changes the checksum and the security entry, so they are left out. With the checksum
  // at 0xD8 and the entry at 0x118, the ranges are 0 to 0xD8, 0xDC to 0x118, and 0x120 to `end`.
  if (!digest_range(0, p.checksum_field) || !digest_range(p.checksum_field + 4, p.security_field) ||
      !digest_range(p.security_field + 8, end)) {
    c.detail = "the file cannot be read";
    return c;
  }
  EVP_DigestFinal_ex(ctx.get(), computed, &computed_size);
  // The lengths are compared first so that memcmp stays inside the signed digest.
  if (digest.length != computed_size ||
      std::memcmp(der.data() + digest.contents, computed, computed_size) != 0) {
    c.detail = "the file has changed since it was signed: its digest differs from the signed one";
    return c;
  }
  // The signer's signature covers the contents of SpcIndirectDataContent, without its
  // own tag and length.
  // The bytes go in behind a buffering filter: PKCS7_verify makes its own copy of a plain
  // memory BIO and, in OpenSSL 3.0, does not free that copy when the signature's structure
  // is refused, so every damaged signature would leak it.
  Bio signed_bytes(BIO_new(BIO_f_buffer()));
  // The memory BIO reads `der` in place without copying. Once pushed, it is freed along with
  // signed_bytes.
  if (BIO* memory = BIO_new_mem_buf(der.data() + outer.contents, int(outer.length)))
    BIO_push(signed_bytes.get(), memory);
  // PKCS7_NOVERIFY leaves out the check of the certificate's chain, so an empty store is enough:
  // the result tells that the signature matches the certificate it carries, not who vouches for
  // it.
  Store store(X509_STORE_new());
  int verified = PKCS7_verify(p.pkcs7.get(), nullptr, store.get(), signed_bytes.get(), nullptr,
                              PKCS7_NOVERIFY);
  // A failed check leaves entries in OpenSSL's error queue, where a later call's error handling
  // would find them.
  ERR_clear_error();
  if (verified != 1) {
    c.detail = "the signer's signature over the file's digest does not verify";
    return c;
  }
  c.ok = true;
  c.detail = "the " + std::string(EVP_MD_get0_name(md)) +
             " digest matches the file and the signature verifies";
  return c;
}

}  // namespace sw
