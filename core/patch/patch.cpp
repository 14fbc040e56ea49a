/*
 * Encodes and decodes the two layouts of a delta patch: record headers with little-endian sizes,
 * and instructions with big-endian copy offsets. StartPatch sets up the cursor, then NextPatchOp
 * is called for as long as it returns PatchOp. Each such call advances the stream pointers and the
 * copy position the next offset is relative to, so instructions must be decoded in order. Moving
 * the bytes is left to the caller.
 */
#include "core/patch/patch.h"

namespace {

uint32_t Little(const uint8_t* p, uint32_t n) {
  uint32_t v = 0;
  while (n--) v = (v << 8) | p[n];
  return v;
}

}  // namespace

bool ReadPatchRecord(PatchSource* source, PatchRecord* record) {
  uint8_t b[4];
  record->size = record->packedSize = 0;
  if (!source->Read(b, 1)) return false;
  record->flags = b[0];
  uint32_t n = (b[0] & PatchRecordLongSize) ? 4 : 2;
  if (!source->Read(b, n)) return false;
  record->size = Little(b, n);
  if (!record->size || !(record->flags & PatchRecordPacked)) return true;
  n = (record->flags & PatchRecordLongPacked) ? 4 : 2;
  if (!source->Read(b, n)) return false;
  record->packedSize = Little(b, n);
  return true;
}

uint32_t WritePatchRecordHeader(uint8_t* out, uint32_t size, bool packed, uint32_t packedSize) {
  uint8_t flags = 0;
  if (packed && size) flags |= PatchRecordPacked;
  if (size > 0xFFFF) flags |= PatchRecordLongSize;
  if ((flags & PatchRecordPacked) && packedSize > 0xFFFF) flags |= PatchRecordLongPacked;
  uint32_t at = 0;
  out[at++] = flags;
  for (uint32_t i = 0, n = (flags & PatchRecordLongSize) ? 4 : 2; i < n; ++i)
    out[at++] = uint8_t(size >> (8 * i));
  if (flags & PatchRecordPacked)
    for (uint32_t i = 0, n = (flags & PatchRecordLongPacked) ? 4 : 2; i < n; ++i)
      out[at++] = uint8_t(packedSize >> (8 * i));
  return at;
}

void StartPatch(PatchCursor* c, const uint8_t* instructions, uint32_t instructionSize,
                const uint8_t* literals, uint32_t literalSize) {
  c->instructions = instructions;
  c->instructionsLeft = instructions ? instructionSize : 0;
  c->literals = literals;
  c->literalsLeft = literals ? literalSize : 0;
  // Kept apart from literalsLeft, which may fall to 0 during the walk: running out is then damage,
  // not a patch without literals.
  c->hasLiterals = c->literalsLeft != 0;
  c->position = 0;
}

int NextPatchOp(PatchCursor* c, PatchInstruction* op) {
  if (!c->instructionsLeft) return PatchDone;
  const uint8_t* at = c->instructions;
  uint32_t left = c->instructionsLeft;
  uint8_t i = *at++;
  --left;
  uint32_t literals = 0, copy = 0;
  if (i == 0) {
    if (left < 2) return PatchDamaged;
    // Copies of 2 to 128 bytes have the one-byte form below, so this count starts at 129: 00 01 00
    // copies 130.
    copy = Little(at, 2) + 129;
    at += 2;
    left -= 2;
  } else if (i < 0x80) {
    copy = i + 1u;
  } else if (i < 0xA0) {
    literals = (i & 0x1Fu) + 1;
  } else {
    // Both parts in one byte: 0xA5 inserts 1 literal, then copies 5 + 2 = 7 bytes.
    literals = (i >> 5) & 3u;
    copy = (i & 0x1Fu) + 2;
  }
  int32_t offset = 0;
  if (copy) {
    if (!left) return PatchDamaged;
    uint8_t b = *at;
    uint32_t n = (b & 0x80) ? ((b & 0x40) ? 3 : 1) : 2;
    if (left < n) return PatchDamaged;
    if (n == 1) {
      // Shifting bit 5 up to the sign bit and back extends the sign: 0xBF gives -1.
      offset = int32_t(uint32_t(b & 0x3F) << 26) >> 26;
    } else if (n == 2) {
      int32_t v = int32_t(((uint32_t(b & 0x7F) << 8) | at[1]) << 17) >> 17;
      // The one-byte form covers -32 to 31, so this range starts just outside it: 0 means 32, -1
      // means -33.
      offset = v >= 0 ? v + 32 : v - 32;
    } else {
      int32_t v =
          int32_t(((uint32_t(b & 0x3F) << 16) | (uint32_t(at[1]) << 8) | at[2]) << 10) >> 10;
      offset = v >= 0 ? v + 16416 : v - 16416;
    }
    at += n;
    left -= n;
  }
  if (literals) {
    if (!c->hasLiterals) return PatchNoLiterals;
    if (c->literalsLeft < literals) return PatchDamaged;
  }
  int64_t from = c->position + offset;
  op->literals = c->literals;
  op->literalCount = literals;
  op->copyLength = copy;
  op->copyFrom = !copy                                      ? 0
                 : (from < 0 || from > int64_t(0xFFFFFFFE)) ? 0xFFFFFFFFu
                                                            : uint32_t(from);
  c->literals += literals;
  c->literalsLeft -= literals;
  // Moves on even when copyFrom is out of range; in 64 bits a later offset can bring it back.
  if (copy) c->position = from + copy;
  c->instructions = at;
  c->instructionsLeft = left;
  return PatchOp;
}

uint32_t WritePatchOffset(uint8_t* out, int32_t d) {
  if (d >= -32 && d <= 31) {
    out[0] = uint8_t(0x80 | (uint32_t(d) & 0x3F));
    return 1;
  }
  if (d >= -16416 && d <= 16415) {
    // Undoes the bias NextPatchOp adds; the mask also clears bit 15, which marks the two-byte
    // form: -33 becomes 7F FF.
    uint32_t v = uint32_t(d >= 0 ? d - 32 : d + 32) & 0x7FFF;
    out[0] = uint8_t(v >> 8);
    out[1] = uint8_t(v);
    return 2;
  }
  uint32_t v = uint32_t(d >= 0 ? d - 16416 : d + 16416) & 0x3FFFFF;
  out[0] = uint8_t(0xC0 | (v >> 16));
  out[1] = uint8_t(v >> 8);
  out[2] = uint8_t(v);
  return 3;
}
