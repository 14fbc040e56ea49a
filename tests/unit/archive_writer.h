#pragma once
// A small test-side writer of archive records, built from the record tables, so the
// reading side is tested against bytes laid out by hand.
#include <cstdint>
#include <string>
#include <vector>

#include "core/archive/pe_layout.h"
#include "core/archive/records.h"
#include "core/archive/stub_layout.h"

namespace archtest {

struct Bytes : std::vector<uint8_t> {
  Bytes& u8(uint8_t v) {
    push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  Bytes& text(const std::string& s) {  // with its NUL
    insert(end(), s.begin(), s.end());
    return u8(0);
  }
  Bytes& raw(const std::vector<uint8_t>& b) {
    insert(end(), b.begin(), b.end());
    return *this;
  }
  Bytes& zeros(size_t n) {
    insert(end(), n, 0);
    return *this;
  }
  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*this)[at + i] = uint8_t(v >> (8 * i));
  }
};

inline Bytes Chunk(uint16_t id, const Bytes& payload, uint16_t flags = 0) {
  Bytes b;
  b.u16(id).u16(flags).u32(uint32_t(payload.size())).raw(payload);
  return b;
}

// The chunk that records a language's code page, behind its LanguageBlock.
inline Bytes CodePageChunk(uint16_t codePage) {
  return Chunk(ChunkLanguageCodePage, Bytes().u16(codePage));
}

inline Bytes StringList(const std::vector<std::string>& texts) {
  Bytes b;
  b.u16(uint16_t(texts.size()));
  for (const auto& t : texts) b.text(t);
  return b;
}

struct LanguageSpec {
  uint16_t flags = 0;
  std::string uninstallName = "Tool";
  std::string languageName = "English";
  std::string defaultFolder = "C:\\Tool";
  uint32_t folderRootKey = 2;
  std::string folderKeyPath, folderValueName, folderIniFile, folderIniSection, folderIniKey;
  std::vector<std::vector<std::string>> lists;  // lists[i] = string list i (absent when missing)
  std::vector<bool> absentLists;                // true: list i not stored
};

// A LanguageBlock payload: the fixed part, then the texts, then the string lists.
inline Bytes LanguageBlockBytes(const LanguageSpec& s) {
  Bytes b;
  b.zeros(LanguageBlockSize);
  b[0] = uint8_t(s.flags);
  b[1] = uint8_t(s.flags >> 8);
  b.put32(0x10, s.folderRootKey);
  auto addText = [&](size_t field, const std::string& t) {
    if (t.empty() && field != 0x0C) return;  // absent
    b.put32(field, uint32_t(b.size()));
    b.text(t);
  };
  addText(0x04, s.uninstallName);
  addText(0x08, s.languageName);
  addText(0x0C, s.defaultFolder);
  addText(0x14, s.folderKeyPath);
  addText(0x18, s.folderValueName);
  addText(0x1C, s.folderIniFile);
  addText(0x20, s.folderIniSection);
  addText(0x24, s.folderIniKey);
  for (size_t i = 0; i < s.lists.size() && i < StringListCount; ++i) {
    if (i < s.absentLists.size() && s.absentLists[i]) continue;
    b.put32(0x28 + 4 * i, uint32_t(b.size()));
    b.raw(StringList(s.lists[i]));
  }
  return b;
}

struct EntrySpec {
  uint16_t iconIndex = 0;
  uint8_t baseFolder = BaseInstall, launchRole = 0, sharedFile = 0, entryKind = KindLoggedFile;
  uint8_t postAction = 0, entryFlags = 0;
  uint32_t checksum = 0, fileSize = 0, dataOffset = 0, packedSize = 0, baseEntryIndex = 0;
  uint16_t languageIndex = 0;
  uint32_t versionMS = 0, versionLS = 0, versionLanguage = 0;
  uint32_t times[6] = {};
  std::vector<std::string> strings = {"file.txt", "", "", "", "", ""};
  size_t padding = 0;  // bytes after the strings, inside entrySize
};

inline Bytes FileEntryBytes(const EntrySpec& s) {
  Bytes b;
  b.u32(0).u16(0).u16(s.iconIndex);
  b.u8(s.baseFolder)
      .u8(s.launchRole)
      .u8(s.sharedFile)
      .u8(s.entryKind)
      .u8(s.postAction)
      .u8(s.entryFlags);
  b.u32(s.checksum).u32(s.fileSize).u32(s.dataOffset).u32(s.packedSize).u32(s.baseEntryIndex);
  b.u16(s.languageIndex);
  if (s.entryFlags & (CheckVersion | CheckLanguage))
    b.u32(s.versionMS).u32(s.versionLS).u32(0).u32(0).u32(s.versionLanguage);
  if (s.entryFlags & HasFileTimes)
    for (uint32_t t : s.times) b.u32(t);
  for (const auto& t : s.strings) b.text(t);
  b.zeros(s.padding);
  b.put32(0, uint32_t(b.size()));
  return b;
}

inline Bytes FileListBytes(const std::vector<Bytes>& entries) {
  Bytes b;
  b.u32(uint32_t(entries.size()));
  for (const auto& e : entries) b.raw(e);
  return b;
}

// A DataBlock chunk holding `data` (header length L0 + 4, as the builder writes it).
inline Bytes DataBlockChunk(const std::vector<uint8_t>& data) {
  Bytes p;
  p.u32(uint32_t(data.size())).raw(data);
  return Chunk(ChunkDataBlock, p);
}

// A packed stream of `data` made of one final stored block (kind 7, last flag): the
// decoder's simplest form, enough to carry any contents up to 65535 bytes.
inline Bytes StoredStream(const std::vector<uint8_t>& data) {
  Bytes b;
  b.u8(0x0F).u16(uint16_t(data.size())).raw(data);
  return b;
}

// A fake program image: the stub marker with a stub size, padded to `size` bytes.
inline Bytes StubImage(uint32_t size) {
  Bytes b;
  b.zeros(16);
  const char marker[] = SW_STUB_MARKER;
  b.insert(b.end(), marker, marker + StubMarkerSize);
  b.u32(size);
  b.zeros(size - b.size());
  return b;
}

// A fake program image with the PE headers a code signature is found through: a DOS
// header pointing at "PE\0\0", a PE32 optional header with 16 directory entries, then
// the stub marker.
inline Bytes PeStubImage(uint32_t size) {
  Bytes b;
  b.zeros(0x40);
  b[0] = 'M';
  b[1] = 'Z';
  b.put32(PeHeaderOffsetField, 0x40);
  b.u32(PeSignature).u16(0x14C).u16(0).zeros(12).u16(224).u16(0x102);
  b.u16(PeMagic32).zeros(90).u32(16).zeros(16 * 8);
  const char marker[] = "wwgT)H";
  b.insert(b.end(), marker, marker + 6);
  b.u32(size);
  b.zeros(size - b.size());
  return b;
}

// Signs `setup` (from PeStubImage) the way a signing tool does: zero padding up to
// `pad` bytes, then a certificate table of `table` bytes named by the security entry;
// `at` overrides where the entry says it begins.
inline void AppendCertificateTable(Bytes* setup, uint32_t pad, uint32_t table, int64_t at = -1) {
  setup->zeros(pad);
  uint32_t start = at < 0 ? uint32_t(setup->size()) : uint32_t(at);
  setup->u32(table).u16(0x200).u16(2).zeros(table - 8);
  setup->put32(0x40 + PeSecurityEntryField, start);
  setup->put32(0x40 + PeSecurityEntryField + 4, table);
}

}  // namespace archtest
