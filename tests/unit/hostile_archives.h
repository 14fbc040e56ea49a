#pragma once
// Hostile setups made on the spot: packed streams that decode to far more than they
// take, size fields that claim what the data does not hold, and lists long enough to
// show any walk that is not linear. Shared by the native and the Win32 tests.
#include <cstdint>
#include <string>
#include <vector>

#include "archive_writer.h"

namespace archtest {

// Bits in the decoder's order: fields least-significant bit first, Huffman codes most
// significant bit first.
class BitWriter {
 public:
  void Field(uint32_t value, int count) {
    acc_ |= uint64_t(value) << used_;
    used_ += count;
    while (used_ >= 8) {
      out_.u8(uint8_t(acc_));
      acc_ >>= 8;
      used_ -= 8;
    }
  }
  void Code(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    Field(reversed, length);
  }
  Bytes Finish() {
    if (used_) out_.u8(uint8_t(acc_));
    acc_ = 0;
    used_ = 0;
    return out_;
  }

 private:
  Bytes out_;
  uint64_t acc_ = 0;
  int used_ = 0;
};

// A packed stream of `size` zero bytes in one fixed-code block: matches of 258 bytes at
// distance 1 (the window starts zero-filled), 13 bits each, then literal zeros. About
// 160 times smaller than what it decodes to.
inline Bytes ZeroStream(uint64_t size) {
  BitWriter w;
  w.Field(5 | 8, 4);  // fixed codes, last block
  for (uint64_t i = 0; i < size / 258; ++i) {
    w.Code(0xC5, 8);  // length symbol 285: 258 bytes
    w.Code(0, 5);     // distance symbol 0: distance 1
  }
  for (uint64_t i = 0; i < size % 258; ++i) w.Code(0x30, 8);  // literal 0
  w.Code(0, 7);                                               // end of block
  return w.Finish();
}

// A packed chunk: the claimed unpacked size, then the stream.
inline Bytes PackedChunk(uint16_t id, uint32_t claimed, const Bytes& stream) {
  Bytes p;
  p.u32(claimed).raw(stream);
  return Chunk(id, p, ChunkPacked);
}

// The smallest language a setup needs, with text (6, 31) for the incomplete notice.
inline Bytes PlainLanguage() {
  LanguageSpec s;
  s.lists.resize(11);
  s.lists[6].resize(32);
  s.lists[6][31] = "incomplete";
  return Chunk(ChunkLanguageBlock, LanguageBlockBytes(s));
}

// `count` entries: every one but the last is a patch naming the last one as its base;
// the base holds "base" and every patch copies it whole, so every entry is sound.
inline Bytes PatchFloodList(uint32_t count, uint32_t* dataSize, Bytes* data) {
  Bytes base = Bytes().raw({'b', 'a', 's', 'e'});
  Bytes baseStream = StoredStream(base);
  // Instruction record: stored, 2 bytes (copy 4 at offset 0); literal record: empty.
  Bytes patch = Bytes().u8(0).u16(2).u8(0x03).u8(0x80).u8(0).u16(0);
  uint32_t sum = 0x65736162;  // the checksum of "base": its one little-endian word
  EntrySpec p;
  p.entryFlags = IsPatch;
  p.fileSize = 4;
  p.checksum = sum;
  p.dataOffset = 0;
  p.packedSize = uint32_t(patch.size());
  p.baseEntryIndex = count - 1;
  p.strings[0] = "p";
  Bytes one = FileEntryBytes(p);
  EntrySpec b;
  b.fileSize = 4;
  b.checksum = sum;
  b.dataOffset = uint32_t(patch.size());
  b.packedSize = uint32_t(baseStream.size());
  b.strings[0] = "base";
  Bytes list;
  list.u32(count);
  list.reserve(4 + size_t(count) * one.size() + 64);
  for (uint32_t i = 0; i + 1 < count; ++i) list.raw(one);
  list.raw(FileEntryBytes(b));
  data->clear();
  data->raw(patch).raw(baseStream);
  *dataSize = uint32_t(data->size());
  return list;
}

// A setup: a program image of `stub` bytes, the chunks, then a DataBlock of `data`.
inline Bytes HostileSetup(uint32_t stub, const std::vector<Bytes>& chunks, const Bytes& data) {
  Bytes b = StubImage(stub);
  for (const auto& c : chunks) b.raw(c);
  b.raw(DataBlockChunk(data));
  return b;
}

// One entry of `fileSize` zero bytes (checksum 0), packed as a ZeroStream.
inline Bytes LargeEntrySetup(uint32_t stub, uint32_t fileSize, const std::string& name) {
  Bytes stream = ZeroStream(fileSize);
  EntrySpec e;
  e.fileSize = fileSize;
  e.packedSize = uint32_t(stream.size());
  e.strings[0] = name;
  return HostileSetup(
      stub, {PlainLanguage(), Chunk(ChunkFileList, FileListBytes({FileEntryBytes(e)}))}, stream);
}

}  // namespace archtest
