#pragma once
// Delta patches: a file rebuilt from a base file by two streams, instructions and literal
// bytes. Each instruction inserts literal bytes, copies a range of the base file, or
// both; copy positions are relative to the end of the previous copy.
//
// Portable and lean (used inside the setup program): no allocation, no library
// containers. Every read stays inside the two buffers, whatever their bytes say.
#include <stdint.h>

// ---- Stream records --------------------------------------------------------------------
// flags (1), size (2 or 4), packed size (2 or 4; only when packed and size is not 0),
// then the contents: a packed stream or `size` plain bytes.
enum : uint8_t {
  PatchRecordPacked = 0x01,
  PatchRecordLongSize = 0x02,
  PatchRecordLongPacked = 0x04,
};

struct PatchRecord {
  uint8_t flags;
  uint32_t size;        // content bytes after unpacking; 0 = an empty stream, no contents
  uint32_t packedSize;  // packed bytes that follow; 0 unless packed and size is not 0
};

// Where record headers are read from: all `count` bytes, or false.
class PatchSource {
 public:
  virtual bool Read(void* buffer, uint32_t count) = 0;

 protected:
  ~PatchSource() {}
};

// Reads a record's header (flags, size, packed size); the contents follow at the source.
// False when the source fails.
bool ReadPatchRecord(PatchSource* source, PatchRecord* record);

// Writes a record header into `out` (at least 9 bytes); returns its length. `packedSize`
// is used only when `packed` and size is not 0.
uint32_t WritePatchRecordHeader(uint8_t* out, uint32_t size, bool packed, uint32_t packedSize);

// ---- Instructions ----------------------------------------------------------------------

enum : int32_t {
  PatchOffsetMin = -2113568,
  PatchOffsetMax = 2113567,
};
enum : uint32_t {
  PatchCopyMin = 2,
  PatchCopyMax = 65664,  // the 0x00 form: a 16-bit count plus 129
};

// Results of NextPatchOp.
enum PatchStep : int {
  PatchDone = 0,        // no instruction bytes are left
  PatchOp = 1,          // `op` holds the next instruction
  PatchDamaged = 2,     // operands beyond the instruction stream, or literals beyond theirs
  PatchNoLiterals = 3,  // an insert, but the patch has no literal stream at all
};

// Walk state over the two streams held in memory.
struct PatchCursor {
  const uint8_t* instructions;
  uint32_t instructionsLeft;
  const uint8_t* literals;  // null or size 0: the patch has no literal stream
  uint32_t literalsLeft;
  bool hasLiterals;
  int64_t position;  // the copy position P in the base file
};

// One instruction: first insert `literalCount` bytes from `literals`, then copy
// `copyLength` bytes (0: none) of the base file from `copyFrom`.
struct PatchInstruction {
  const uint8_t* literals;
  uint32_t literalCount;
  uint32_t copyLength;
  // Where the copy starts; 0xFFFFFFFF when the position lies below 0 or beyond 2^32 - 2,
  // where no base file holds bytes. Whether the copy lies inside the base file is for the
  // caller to check.
  uint32_t copyFrom;
};

void StartPatch(PatchCursor* cursor, const uint8_t* instructions, uint32_t instructionSize,
                const uint8_t* literals, uint32_t literalSize);
// Decodes the next instruction and moves on past it (P becomes copyFrom + copyLength).
// A damaged instruction leaves the cursor where it was.
int NextPatchOp(PatchCursor* cursor, PatchInstruction* op);

// Length of the offset field for `offset` (1, 2 or 3); writes it to `out` (3 bytes of
// room). The offset must lie within PatchOffsetMin .. PatchOffsetMax.
uint32_t WritePatchOffset(uint8_t* out, int32_t offset);
