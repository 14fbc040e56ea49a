#pragma once
// Decoder of packed streams: deflate-style Huffman coding with its own 4-bit block
// header (kind 5 fixed codes, 6 dynamic codes, 7 stored; bit 3 last block), stored
// blocks without a complement field and its own order of the code-length code lengths.
//
// Portable and lean: no allocation, no exceptions, no library containers. The caller
// provides the Inflater's memory (it holds its window, input buffer and tables), the
// byte source and the sink; only those differ between the setup program and the tools.
#include <stddef.h>
#include <stdint.h>

// Decode results.
enum InflateResult : int {
  InflateOk = 0,
  InflateBadData = 1,    // invalid code, count out of range, incomplete code, input ended
  InflateBadBlock = 2,   // invalid block kind or over-subscribed code
  InflateNoMemory = 3,   // table space exhausted
  InflateAbandoned = 4,  // the source failed to read, or the sink refused bytes
};

// Where decoded bytes go. Write receives them in pieces of InflateArea bytes or a few
// more, and one final piece (possibly empty); returning false stops the decoding.
class OutputSink {
 public:
  virtual ~OutputSink() {}
  virtual bool IsReady() = 0;
  virtual bool Write(const uint8_t* data, uint32_t length) = 0;
  // Sinks live on the stack or inside other records, never on the heap.
  static void operator delete(void*) {}
};

// A caller-supplied buffer of the announced size; never written past its end: bytes
// beyond it are refused (the stream is longer than announced).
class MemorySink : public OutputSink {
 public:
  MemorySink(uint8_t* destination, size_t size)
      : at_(destination), end_(destination + (destination ? size : 0)) {}
  bool IsReady() override { return at_ != nullptr; }
  bool Write(const uint8_t* data, uint32_t length) override;
  // Bytes of the buffer not yet filled.
  size_t Left() const { return size_t(end_ - at_); }

 private:
  uint8_t* at_;
  uint8_t* end_;
};

// Where packed bytes come from.
class InflateInput {
 public:
  // Reads up to `want` bytes into `buffer`; `got` receives how many came (0 at the end
  // of the input). False only when the read failed so that decoding must be abandoned.
  virtual bool Read(uint8_t* buffer, uint32_t want, uint32_t* got) = 0;
  // Moves the source back by `count` bytes that were read but not used.
  virtual void GiveBack(uint32_t count) = 0;

 protected:
  ~InflateInput() {}
};

enum : uint32_t { OpEndValue = 15 };

// One lookup-table entry in one word (the decoder's inner loop keeps it in one register):
// bits 0-7 the bits to take, 8-15 op, 16-31 value. Op 0-14 length/distance symbol (op =
// extra bits, value = base), 15 end of block, 16 literal (value = byte or code-length
// symbol), 17-31 link to a sub-table of (op - 16) bits at pool index `value`, 100 invalid
// code. A length or distance symbol's bits are its code's and its extra bits together, so
// that the inner loop takes them at once and reads the extra bits from the bits before.
struct InflateEntry {
  uint32_t word;
  uint32_t Bits() const { return word & 0xFF; }
  // The bits of the code alone.
  uint32_t CodeBits() const { return Op() < OpEndValue ? Bits() - Op() : Bits(); }
  uint32_t Op() const { return word >> 8 & 0xFF; }
  uint32_t Value() const { return word >> 16; }
};

enum : uint8_t { OpEnd = 15, OpLiteral = 16, OpInvalid = 100 };

// Results of BuildTable.
enum TableResult : int {
  TableComplete = 0,        // also an empty code and a single code of length 1
  TableIncomplete = 1,      // usable: the codes left over look up as invalid
  TableOversubscribed = 2,  // more codes than the lengths allow
  TableTooLarge = 3,        // the pool is too small
};

// Builds the two-level lookup table of a canonical Huffman code into `pool`: a root of
// `rootBits` bits at index 0 (looked up with that many bits, however long the codes
// are), then sub-tables for longer codes. Symbols below `simple` are literal values
// (256 = end of block); the others take op and value from `extra` and `base` indexed by
// symbol - simple. Returns a TableResult.
int BuildTable(const uint8_t* lengths, uint32_t count, uint32_t simple, const uint16_t* base,
               const uint8_t* extra, InflateEntry* pool, uint32_t poolSize, uint32_t rootBits);

enum : uint32_t {
  InflateWindowSize = 32768,
  // Decoded bytes gather behind the window's worth of history in this many bytes before
  // they go to the sink: a file of up to this size goes in one piece.
  InflateArea = 96 * 1024,
  // The room the fast loop needs ahead of it: the longest match, and the 16 bytes a copy
  // may write beyond its end.
  InflateFastRoom = 258 + 16,
  InflateInputSize = 4096,
  InflateCarry = 32,
  InflatePad = 32,
  // Root widths, and pools large enough for every complete code of up to 15 bits
  // (zlib's examples/enough.c: 286 symbols and root 10, 30 symbols and root 8).
  InflateLitRootBits = 10,
  InflateLitPool = 1332,
  InflateDistRootBits = 8,
  InflateDistPool = 400,
  InflateCodeLengthRootBits = 7,  // code-length codes have at most 7 bits: no sub-tables
};

// Decodes one stream. Create one per unpack (the object is large: place it on the
// heap), Open the input, Decode into a sink, Close (also done by the destructor).
class Inflater {
 public:
  Inflater() : input_(nullptr) {}
  ~Inflater() { Close(); }
  // budget 0: no limit, refills take up to 4096 bytes, however many arrive. Otherwise at
  // most `budget` bytes are read in all. Requests are for at most 4096 bytes (fewer when
  // less of the budget is left), except that the rest of a stored block is read straight
  // into the window, in requests of what the block still needs up to the next flush.
  void Open(InflateInput* input, uint32_t budget);
  int Decode(OutputSink* sink);
  // Decodes straight into `destination`, never past its `size` bytes (a longer stream is
  // InflateAbandoned); `produced` receives the bytes it holds.
  int DecodeInto(uint8_t* destination, uint32_t size, uint32_t* produced);
  // Gives back the bytes read but not used (buffered, or whole bytes still in the bit
  // buffer), so the source stands right behind the stream's last byte.
  void Close();

 private:
  typedef size_t BitWord;
  uint32_t inLeft() const { return uint32_t(inEnd_ - inAt_); }
  bool NextByte(uint8_t* byte);
  void Need(uint32_t bits);
  uint32_t Bits(uint32_t bits);
  bool ReadInput(uint8_t* to, uint32_t want, uint32_t* got);
  bool Refill();
  void Top();
  int Run();
  bool Flush();
  void Copy(uint32_t length, uint32_t distance);
  int Stored();
  // CodedFast's results besides the InflateResults.
  enum : int { CodedNeedsInput = -1, CodedNeedsRoom = -2 };
  int CodedFast(const InflateEntry* lit, const InflateEntry* dist);
  int Coded(const InflateEntry* lit, const InflateEntry* dist);
  int Dynamic();
  int Fixed();

  InflateInput* input_;
  uint32_t budget_;  // 0 = none
  uint32_t budgetLeft_;
  bool ended_;   // the source has no more bytes
  bool failed_;  // the source failed: abandon
  const uint8_t* inAt_;
  const uint8_t* inEnd_;
  OutputSink* sink_;  // null: decoding into a destination
  BitWord bitBuf_;
  uint32_t bitCount_;
  uint32_t padded_;  // zero bits appended beyond the end of the input
  // The output: where the next byte goes and where the room for it ends; the first byte
  // a match may reach back to (before it, the stream's start: zeros); the first byte not
  // yet handed to the sink.
  uint8_t* out_;
  uint8_t* outEnd_;
  uint8_t* outBase_;
  uint8_t* flushFrom_;
  bool fixedBuilt_;
  // Input: the bytes a refill carries over, the read, then zeros the inner loop may read
  // ahead into at the input's end (InflateCarry, InflateInputSize, InflatePad).
  uint8_t in_[InflateCarry + InflateInputSize + InflatePad];
  // With a sink: the last window's worth of output, then the room decoded bytes gather
  // in until they are handed on.
  uint8_t buffer_[InflateWindowSize + InflateArea];
  uint8_t lengths_[320];
  InflateEntry lit_[InflateLitPool];
  InflateEntry dist_[InflateDistPool];
  InflateEntry codeLen_[1 << InflateCodeLengthRootBits];
  // The fixed codes are at most 9 and 5 bits long: root tables alone.
  InflateEntry fixedLit_[1 << InflateLitRootBits];
  InflateEntry fixedDist_[1 << InflateDistRootBits];
};

// A byte source over memory (the tools and the tests).
class MemoryInput : public InflateInput {
 public:
  MemoryInput(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
  bool Read(uint8_t* buffer, uint32_t want, uint32_t* got) override;
  void GiveBack(uint32_t count) override { at_ -= count; }
  const uint8_t* At() const { return at_; }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

// Decodes `packed` into `out` with an Inflater of its own (taken from the stack: tools
// only). True only when the stream decoded without error to exactly `outSize` bytes;
// `packedUsed` (may be null) receives the packed bytes the stream took.
bool UnpackBuffer(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t outSize,
                  size_t* packedUsed);
