#include "builder/patch.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "builder/encoder/pack.h"
#include "builder/packed_input.h"
#include "core/codec/inflate.h"
#include "core/patch/patch.h"

namespace sw {
namespace {

constexpr uint32_t kMinMatch = 4;
constexpr int kHashBits = 20;
constexpr int kMinTableBits = 6;
constexpr int kChainDepth = 48;
constexpr uint32_t kMaxStream = 256u << 20;  // largest stream a damaged size may make us read

uint32_t Hash4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

uint32_t OffsetBytes(int64_t d) {
  if (d >= -32 && d <= 31) return 1;
  if (d >= -16416 && d <= 16415) return 2;
  return 3;
}

class Emitter {
 public:
  explicit Emitter(PatchStreams* s) : s_(s) {}

  void Literal(uint8_t b) { pending_.push_back(b); }

  // Pending literals, then a copy of n (>= 2) bytes from `from`; the caller moves P on.
  void Copy(int64_t from, uint32_t n) {
    int64_t d = from - position_;
    size_t lit = pending_.size(), at = 0;
    while (lit - at > 32) Insert(at, 32), at += 32;
    uint32_t rest = uint32_t(lit - at);
    if (rest && rest <= 3 && n <= 33) {
      s_->instructions.push_back(uint8_t(0x80 | (rest << 5) | (n - 2)));
      Append(at, rest);
      Offset(int32_t(d));
      n = 0;
    } else {
      if (rest) Insert(at, rest);
      bool first = true;
      while (n) {
        uint32_t piece = std::min<uint32_t>(n, PatchCopyMax);
        if (n - piece == 1) --piece;  // no copy is shorter than 2
        if (piece <= 128) {
          s_->instructions.push_back(uint8_t(piece - 1));
        } else {
          s_->instructions.push_back(0);
          s_->instructions.push_back(uint8_t(piece - 129));
          s_->instructions.push_back(uint8_t((piece - 129) >> 8));
        }
        Offset(first ? int32_t(d) : 0);
        first = false;
        n -= piece;
      }
    }
    pending_.clear();
  }

  void Finish() {
    for (size_t at = 0; at < pending_.size(); at += 32)
      Insert(at, uint32_t(std::min<size_t>(32, pending_.size() - at)));
    pending_.clear();
  }

  int64_t Position() const { return position_; }
  void Advance(int64_t to) { position_ = to; }

 private:
  void Insert(size_t at, uint32_t count) {
    s_->instructions.push_back(uint8_t(0x80 | (count - 1)));
    Append(at, count);
  }
  void Append(size_t at, uint32_t count) {
    s_->literals.insert(s_->literals.end(), pending_.begin() + long(at),
                        pending_.begin() + long(at + count));
  }
  void Offset(int32_t d) {
    uint8_t b[3];
    uint32_t n = WritePatchOffset(b, d);
    s_->instructions.insert(s_->instructions.end(), b, b + n);
  }

  PatchStreams* s_;
  Bytes pending_;
  int64_t position_ = 0;
};

// The base's positions by the hash of the 4 bytes there: for each hash value the latest
// position, the earlier ones linked from it. A small base gets a table of its own size
// (the first power of two of at least twice its positions), where a hash value takes the
// first free slot from its home on and the slot keeps the value beside the position; a
// larger base a slot for every hash value (4 MiB, filled for every patch; beyond 16 KiB
// that measured faster than finding the slots of a table of the base's size). The chains
// are the same either way, and so are the patches.
class BaseIndex {
 public:
  explicit BaseIndex(std::span<const uint8_t> base) {
    const size_t positions = base.size() - kMinMatch + 1;
    prev_.assign(base.size(), -1);
    if (positions > kSmallPositions) {
      latest_.assign(size_t(1) << kHashBits, -1);
      for (size_t i = 0; i < positions; ++i) {
        int32_t& latest = latest_[Hash4(base.data() + i)];
        prev_[i] = latest;
        latest = int32_t(i);
      }
      return;
    }
    while ((size_t(1) << bits_) < 2 * positions) ++bits_;
    slots_.assign(size_t(1) << bits_, Slot{-1, 0});
    for (size_t i = 0; i < positions; ++i) {
      const uint32_t hash = Hash4(base.data() + i);
      Slot& slot = slots_[Find(hash)];
      slot.hash = hash;
      prev_[i] = slot.latest;
      slot.latest = int32_t(i);
    }
  }
  // The latest position whose 4 bytes hash to `hash`, or -1.
  int32_t Latest(uint32_t hash) const {
    return slots_.empty() ? latest_[hash] : slots_[Find(hash)].latest;
  }
  int32_t Before(int32_t position) const { return prev_[size_t(position)]; }

 private:
  static constexpr size_t kSmallPositions = 16384;
  struct Slot {
    int32_t latest;  // -1: free
    uint32_t hash;
  };
  // The slot of `hash` in the small table, or the free one where it goes. At most half
  // the slots are taken, so a free one comes.
  size_t Find(uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    size_t at = hash >> (kHashBits - bits_);
    while (slots_[at].latest >= 0 && slots_[at].hash != hash) at = (at + 1) & mask;
    return at;
  }

  int bits_ = kMinTableBits;
  std::vector<int32_t> latest_, prev_;
  std::vector<Slot> slots_;
};

// Decoded bytes appended as they come, at most `size` of them.
class GrowingSink : public OutputSink {
 public:
  GrowingSink(Bytes* into, uint32_t size) : into_(into), left_(size) {}
  bool IsReady() override { return true; }
  bool Write(const uint8_t* data, uint32_t length) override {
    if (length > left_) return false;
    into_->insert(into_->end(), data, data + length);
    left_ -= length;
    return true;
  }

 private:
  Bytes* into_;
  uint32_t left_;
};

class MemorySource : public PatchSource {
 public:
  MemorySource(const DataRead& read, uint64_t at, std::string* error)
      : at_(at), read_(read), error_(error) {}
  bool Read(void* buffer, uint32_t count) override {
    Bytes b;
    if (!read_(at_, count, &b, error_)) return false;
    std::memcpy(buffer, b.data(), count);
    at_ += count;
    return true;
  }
  uint64_t at_;

 private:
  const DataRead& read_;
  std::string* error_;
};

}  // namespace

PatchStreams EncodePatch(std::span<const uint8_t> base, std::span<const uint8_t> target) {
  PatchStreams s;
  Emitter e(&s);
  const size_t nb = base.size(), nt = target.size();
  // The hash index takes 4 bytes per base byte; bases beyond 1 GiB are searched only
  // where the last copy ended.
  const bool indexed = nb >= kMinMatch && nb <= (size_t(1) << 30);
  std::optional<BaseIndex> index;
  if (indexed) index.emplace(base);
  auto matchLength = [&](size_t from, size_t t) {
    size_t n = 0, most = std::min(nb - from, nt - t);
    while (n < most && base[from + n] == target[t + n]) ++n;
    return n;
  };
  struct Match {
    size_t length = 0;
    int64_t from = 0;
    int score = 0;  // bytes saved against inserting them
  };
  // The best copy for target position t, with `pending` literals waiting before it.
  auto best = [&](size_t t, size_t pending) {
    Match m;
    if (nb < 2 || t + 2 > nt) return m;
    auto consider = [&](int64_t from, size_t minimum) {
      if (from < 0 || size_t(from) >= nb) return;
      int64_t d = from - e.Position();
      if (d < PatchOffsetMin || d > PatchOffsetMax) return;
      size_t len = matchLength(size_t(from), t);
      if (len < minimum) return;
      int cost = 1 + int(OffsetBytes(d)) + (len > 128 ? 2 : 0);
      int score = int(std::min<size_t>(len, 1 << 20)) - cost;
      if (score > m.score) m.score = score, m.length = len, m.from = from;
    };
    // Where the last copy ended, and that place moved on by the bytes inserted since:
    // an unchanged stretch, or one after bytes that were replaced.
    consider(e.Position(), 2);
    if (pending) consider(e.Position() + int64_t(pending), 2);
    if (indexed && t + kMinMatch <= nt) {
      int depth = kChainDepth;
      for (int32_t c = index->Latest(Hash4(target.data() + t)); c >= 0 && depth--;
           c = index->Before(c))
        consider(c, kMinMatch);
    }
    return m;
  };
  size_t t = 0, pending = 0;
  while (t < nt) {
    Match m = best(t, pending);
    // One step of lazy evaluation: a clearly better copy one byte on wins.
    if (m.score > 0 && t + 1 < nt && m.length < 64) {
      Match next = best(t + 1, pending + 1);
      if (next.score > m.score + 1) m.score = 0;
    }
    if (m.score > 0) {
      e.Copy(m.from, uint32_t(std::min<size_t>(m.length, 0xFFFFFFF0u)));
      e.Advance(m.from + int64_t(m.length));
      t += m.length;
      pending = 0;
    } else {
      e.Literal(target[t++]);
      ++pending;
    }
  }
  e.Finish();
  return s;
}

Bytes PatchRecordBytes(std::span<const uint8_t> contents, int level) {
  Bytes packed;
  bool pack = level > 0 && !contents.empty();
  if (pack) {
    packed = PackStream(contents, level);
    pack = packed.size() < contents.size();
  }
  uint8_t head[9];
  uint32_t n =
      WritePatchRecordHeader(head, uint32_t(contents.size()), pack, uint32_t(packed.size()));
  Bytes out(head, head + n);
  if (pack)
    out.insert(out.end(), packed.begin(), packed.end());
  else
    out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

Bytes PatchData(std::span<const uint8_t> base, std::span<const uint8_t> target, int level) {
  PatchStreams s = EncodePatch(base, target);
  Bytes out = PatchRecordBytes(s.instructions, level);
  Bytes lit = PatchRecordBytes(s.literals, level);
  out.insert(out.end(), lit.begin(), lit.end());
  return out;
}

bool RebuildFromPatch(uint64_t baseSize, const BaseRead& base,
                      std::span<const uint8_t> instructions, std::span<const uint8_t> literals,
                      uint64_t maxSize, const ContentWrite& write, std::string* error) {
  PatchCursor cursor;
  PatchInstruction op;
  StartPatch(&cursor, instructions.data(), uint32_t(instructions.size()), literals.data(),
             uint32_t(literals.size()));
  Bytes copy(PatchCopyMax);
  uint64_t written = 0;
  int step;
  while ((step = NextPatchOp(&cursor, &op)) == PatchOp) {
    if (written + op.literalCount + op.copyLength > maxSize) {
      *error = "the patch makes the file longer than its stored size";
      return false;
    }
    if (op.literalCount && !write(op.literals, op.literalCount, error)) return false;
    if (op.copyLength) {
      if (uint64_t(op.copyFrom) + op.copyLength > baseSize) {
        *error = "a copy of the patch reaches outside the base file";
        return false;
      }
      if (!base(op.copyFrom, op.copyLength, copy.data())) {
        *error = "the base file cannot be read back";
        return false;
      }
      if (!write(copy.data(), op.copyLength, error)) return false;
    }
    written += op.literalCount + op.copyLength;
  }
  if (step == PatchDamaged) {
    *error =
        "the patch's instructions are damaged (operands or literals beyond the end of their "
        "stream)";
    return false;
  }
  if (step == PatchNoLiterals) {
    *error = "the patch inserts literal bytes but carries no literal stream";
    return false;
  }
  return true;
}

bool RebuildFromPatch(std::span<const uint8_t> base, std::span<const uint8_t> instructions,
                      std::span<const uint8_t> literals, uint64_t maxSize, Bytes* out,
                      std::string* error) {
  out->clear();
  auto read = [&base](uint64_t offset, uint32_t count, uint8_t* into) {
    std::memcpy(into, base.data() + offset, count);  // inside: checked by the rebuild
    return true;
  };
  auto append = [out](const uint8_t* data, size_t size, std::string*) {
    out->insert(out->end(), data, data + size);
    return true;
  };
  return RebuildFromPatch(base.size(), read, instructions, literals, maxSize, append, error);
}

bool ReadPatchStreams(const DataRead& read, uint64_t offset, PatchStreams* streams,
                      std::string* error) {
  MemorySource source(read, offset, error);
  for (Bytes* into : {&streams->instructions, &streams->literals}) {
    const char* which = into == &streams->instructions ? "instruction" : "literal";
    PatchRecord r;
    into->clear();
    if (!ReadPatchRecord(&source, &r)) return false;
    if (r.size > kMaxStream || r.packedSize > kMaxStream) {
      *error =
          std::string("the patch's ") + which + " stream is larger than any file it could hold";
      return false;
    }
    if (!r.size) continue;
    if (r.flags & PatchRecordPacked) {
      if (!r.packedSize) {
        *error = std::string("the patch's packed ") + which + " stream has a packed size of 0";
        return false;
      }
      auto piece = [&read, error](uint64_t at, uint8_t* to, uint32_t n) {
        Bytes bytes;
        if (!read(at, n, &bytes, error)) return false;
        std::memcpy(to, bytes.data(), n);
        return true;
      };
      PackedInput input(piece, source.at_, r.packedSize);
      GrowingSink sink(into, r.size);
      if (DecodePacked(&input, &sink) != InflateOk || into->size() != r.size) {
        if (!input.failed())
          *error = std::string("the patch's ") + which + " stream does not decode";
        return false;
      }
      if (input.used() != r.packedSize) {
        *error = std::string("the patch's ") + which + " stream's packed size is not exact";
        return false;
      }
      source.at_ += r.packedSize;
    } else {
      if (!read(source.at_, r.size, into, error)) return false;
      source.at_ += r.size;
    }
  }
  return true;
}

DataRead ReadFromMemory(const Bytes& data) {
  return [&data](uint64_t at, uint32_t count, Bytes* out, std::string* error) {
    if (at > data.size() || data.size() - at < count) {
      *error = "short";
      return false;
    }
    out->assign(data.begin() + long(at), data.begin() + long(at + count));
    return true;
  };
}

}  // namespace sw
