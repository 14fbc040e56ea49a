#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "builder/encoder/pack.h"
#include "codec_stream.h"
#include "core/codec/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
  int result;
  RecordingSink sink;
};

// Decodes with a fresh Inflater (large: on the heap).
Decoded Decode(const Bytes& packed, uint32_t budget = 0) {
  Decoded d;
  MemoryInput input(packed.data(), packed.size());
  auto inflater = std::make_unique<Inflater>();
  inflater->Open(&input, budget);
  d.result = inflater->Decode(&d.sink);
  return d;
}

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = uint8_t(rng());
  return b;
}

// Data of several kinds: text-like with repeats, runs, noise, and structure at long range.
Bytes Mixed(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  static const char* words[] = {"setup ", "archive ", "volume ", "window ",
                                "\r\n",   "0x7F7F ",  "D01 "};
  while (b.size() < n) {
    switch (rng() % 5) {
      case 0: {
        const char* w = words[rng() % 7];
        b.insert(b.end(), w, w + strlen(w));
        break;
      }
      case 1:
        b.insert(b.end(), rng() % 300, uint8_t(rng()));
        break;
      case 2:
        for (int i = rng() % 64; i > 0; --i) b.push_back(uint8_t(rng()));
        break;
      default:
        if (b.size() > 40000) {
          size_t from = b.size() - 32768 + rng() % 100, len = rng() % 400;
          for (size_t i = 0; i < len; ++i) b.push_back(b[from + i]);
        }
        break;
    }
  }
  b.resize(n);
  return b;
}

TEST(Inflate, ByteVectors) {
  Decoded empty = Decode({0x0D, 0x00});
  EXPECT_EQ(empty.result, InflateOk);
  EXPECT_EQ(empty.sink.writes, std::vector<uint32_t>{0});

  Decoded abc = Decode({0x0F, 0x03, 0x00, 0x61, 0x62, 0x63});
  EXPECT_EQ(abc.result, InflateOk);
  EXPECT_EQ(abc.sink.data, (Bytes{'a', 'b', 'c'}));

  Decoded none = Decode({0x0F, 0x00, 0x00});  // stored LEN 0
  EXPECT_EQ(none.result, InflateOk);
  EXPECT_TRUE(none.sink.data.empty());
}

TEST(Inflate, InvalidBlockKindsGiveResult2AndNoWrite) {
  for (uint8_t kind = 0; kind < 5; ++kind) {
    Decoded d = Decode({uint8_t(kind | 8), 0, 0, 0});
    EXPECT_EQ(d.result, InflateBadBlock) << int(kind);
    EXPECT_TRUE(d.sink.writes.empty());
  }
}

// Output goes to a sink in large pieces: a stream that fits the area in one, a longer one
// in pieces that each fill nearly the whole area, then the rest.
TEST(Inflate, OutputLeavesInLargePieces) {
  for (size_t size : {size_t(32768), size_t(InflateArea), size_t(InflateArea) + 1,
                      3 * size_t(InflateArea) + 5000}) {
    Bytes data = Mixed(size, 7);
    for (int level : {0, 9}) {
      Decoded d = Decode(PackStream(data, level));
      EXPECT_EQ(d.result, InflateOk);
      EXPECT_EQ(d.sink.data, data);
      ASSERT_FALSE(d.sink.writes.empty());
      for (size_t i = 0; i + 1 < d.sink.writes.size(); ++i) {
        EXPECT_GE(d.sink.writes[i], InflateArea - InflateFastRoom) << size << " level " << level;
        EXPECT_LE(d.sink.writes[i], InflateArea) << size << " level " << level;
      }
      if (size <= InflateArea - InflateFastRoom) {
        EXPECT_EQ(d.sink.writes.size(), 1u) << size << " level " << level;
      }
    }
  }
}

TEST(Inflate, RoundTripsVariedData) {
  std::vector<Bytes> inputs = {{},
                               {'x'},
                               Bytes(70000, 0),
                               Random(1, 1),
                               Random(5000, 2),
                               Random(200000, 3),
                               Mixed(3000, 4),
                               Mixed(300000, 5)};
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "line " + std::to_string(i * 7919 % 1000) + " of the file\n";
  inputs.emplace_back(text.begin(), text.end());
  for (const Bytes& data : inputs) {
    for (int level : {0, 1, 6, 9}) {
      Bytes packed = PackStream(data, level);
      Bytes out(data.size());
      size_t used = 0;
      ASSERT_TRUE(UnpackBuffer(packed.data(), packed.size(), out.data(), out.size(), &used))
          << data.size() << " level " << level;
      EXPECT_EQ(used, packed.size());
      EXPECT_EQ(out, data);
    }
  }
}

TEST(Inflate, EncoderIsDeterministicAndCompresses) {
  Bytes data = Mixed(200000, 9);
  EXPECT_EQ(PackStream(data, 9), PackStream(data, 9));
  EXPECT_LT(PackStream(data, 9).size(), data.size() / 2);
  EXPECT_LE(PackStream(data, 9).size(), PackStream(data, 1).size());
  Bytes noise = Random(100000, 10);  // incompressible: stored framing only
  EXPECT_LE(PackStream(noise, 9).size(), noise.size() + 3 * 2);
}

// A stream longer than a piece is its pieces one after another: each but the last ends on
// a byte boundary with its last-block flag clear, and the whole decodes as one stream.
// At level 10 a piece's matches reach back into the piece before it.
TEST(Inflate, StreamsPackedInPiecesDecodeWhole) {
  struct Case {
    int level;
    size_t size;
  } cases[] = {
      {0, 2 * PackPieceSize(0) + 77}, {1, 2 * PackPieceSize(1) + 5}, {9, PackPieceSize(9) + 1}};
  for (const Case& c : cases) {
    Bytes data = Mixed(c.size, 21);
    const size_t piece = PackPieceSize(c.level);
    Bytes packed = PackStream(data, c.level);
    Bytes out(data.size());
    size_t used = 0;
    ASSERT_TRUE(UnpackBuffer(packed.data(), packed.size(), out.data(), out.size(), &used))
        << c.level;
    EXPECT_EQ(used, packed.size()) << c.level;
    EXPECT_TRUE(out == data) << c.level;
    // The first piece on its own: a stream that stops without a last block.
    PiecePacker pieces(c.level);
    Bytes first = pieces.Pack(std::span(data).first(piece), false);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), packed.begin())) << c.level;
    EXPECT_NE(Decode(first).result, InflateOk) << c.level;
  }
}

// Matches at the edges of the window, written by hand in fixed-code blocks.
TEST(Inflate, WindowAndMatchEdges) {
  // Matches reaching before the first byte (up to a whole window) copy zeros; length
  // 258 at distance 1 repeats one byte.
  StreamWriter w;
  w.Bits(5 | 8, 4);
  w.FixedMatch(4, 32768);
  w.FixedMatch(3, 5);
  w.FixedLit('x');
  w.FixedMatch(258, 1);
  w.FixedLit(256);
  Decoded d = Decode(w.Done());
  ASSERT_EQ(d.result, InflateOk);
  Bytes expect(7, 0);
  expect.insert(expect.end(), 259, 'x');
  EXPECT_EQ(d.sink.data, expect);

  // 40000 stored bytes, then matches at distance 32768 that cross the window's end
  // again and again, then a coded block whose stored successor starts at a byte boundary.
  Bytes seed = Random(40000, 11);
  StreamWriter s;
  s.Bits(7, 4);
  s.Align();
  s.Bits(40000, 16);
  for (uint8_t b : seed) s.Bits(b, 8);
  s.Bits(5, 4);
  Bytes model = seed;
  for (int i = 0; i < 300; ++i) {
    uint32_t length = 3 + (i * 37) % 256, distance = i % 3 == 0 ? 32768 : 32768 - i;
    s.FixedMatch(length, distance);
    for (uint32_t k = 0; k < length; ++k) model.push_back(model[model.size() - distance]);
  }
  s.FixedLit('y');
  model.push_back('y');
  s.FixedLit(256);
  s.Bits(7 | 8, 4);
  s.Align();
  s.Bits(2, 16);
  s.Bits('o', 8);
  s.Bits('k', 8);
  model.push_back('o');
  model.push_back('k');
  Decoded e = Decode(s.Done());
  ASSERT_EQ(e.result, InflateOk);
  EXPECT_EQ(e.sink.data, model);
}

TEST(Inflate, FixedSymbols286And287AreBadData) {
  for (uint32_t sym : {286u, 287u}) {
    StreamWriter w;
    w.Bits(5 | 8, 4);
    w.FixedLit('a');
    w.FixedLit(sym);
    w.Bits(0, 5);
    w.FixedLit(256);
    EXPECT_EQ(Decode(w.Done()).result, InflateBadData) << sym;
  }
  // Distance symbols 30 and 31 do not exist either.
  StreamWriter w;
  w.Bits(5 | 8, 4);
  w.FixedLit('a');
  w.FixedLit(257);
  w.Code(30, 5);
  w.FixedLit(256);
  EXPECT_EQ(Decode(w.Done()).result, InflateBadData);
}

TEST(BuildTable, Results) {
  struct Case {
    std::vector<uint8_t> lengths;
    int result;
  } cases[] = {
      {{1, 1, 1}, TableOversubscribed},
      {{1, 2}, TableIncomplete},
      {{1}, TableComplete},        // a single code of length 1 is accepted
      {{0, 0, 0}, TableComplete},  // empty
      {{2, 2, 2, 2}, TableComplete},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15},
       TableComplete},  // deepest complete code
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, TableIncomplete},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15},
       TableOversubscribed},  // one code too many
  };
  for (const Case& c : cases) {
    InflateEntry pool[InflateLitPool];
    EXPECT_EQ(BuildTable(c.lengths.data(), uint32_t(c.lengths.size()), 257, nullptr, nullptr, pool,
                         InflateLitPool, InflateLitRootBits),
              c.result);
  }
  // An empty code fills the whole root with invalid entries; a pool smaller than the
  // root, or than the sub-tables a code needs, is refused.
  InflateEntry pool[1 << 8];
  uint8_t none[3] = {};
  EXPECT_EQ(BuildTable(none, 3, 257, nullptr, nullptr, pool, 1 << 8, 8), TableComplete);
  for (const InflateEntry& e : pool) EXPECT_EQ(e.Op(), OpInvalid);
  EXPECT_EQ(BuildTable(none, 3, 257, nullptr, nullptr, pool, (1 << 8) - 1, 8), TableTooLarge);
  uint8_t deep[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
  EXPECT_EQ(BuildTable(deep, 16, 257, nullptr, nullptr, pool, 1 << 8, 8), TableTooLarge);
}

// Random complete codes, from 2 to 286 symbols of up to 15 bits, at every root width
// the decoder uses: each symbol's code, followed by any bits, looks up that symbol and
// takes exactly its length.
TEST(BuildTable, EveryCodeLooksUpItsSymbol) {
  std::mt19937 rng(77);
  std::vector<InflateEntry> pool(InflateLitPool);
  for (int round = 0; round < 300; ++round) {
    // Split leaves of a full tree until it has the chosen number of them.
    uint32_t symbols = 2 + rng() % 285;
    std::vector<uint8_t> leaves = {1, 1};
    while (leaves.size() < symbols) {
      size_t at = rng() % leaves.size();
      if (leaves[at] == 15) continue;
      leaves[at]++;
      leaves.push_back(leaves[at]);
    }
    std::shuffle(leaves.begin(), leaves.end(), rng);
    std::vector<uint8_t> lengths = leaves;
    uint32_t root = std::vector<uint32_t>{InflateCodeLengthRootBits, InflateDistRootBits,
                                          InflateLitRootBits}[round % 3];
    ASSERT_EQ(BuildTable(lengths.data(), symbols, 400, nullptr, nullptr, pool.data(),
                         InflateLitPool, root),
              TableComplete);
    std::vector<uint32_t> codes = CanonicalCodes(lengths);
    for (uint32_t sym = 0; sym < symbols; ++sym) {
      uint32_t l = lengths[sym], reversed = 0;
      for (uint32_t i = 0; i < l; ++i) reversed |= ((codes[sym] >> i) & 1) << (l - 1 - i);
      uint32_t bits = reversed | uint32_t(rng()) << l;
      InflateEntry e = pool[bits & ((1u << root) - 1)];
      uint32_t taken = 0;
      if (e.Op() > OpLiteral) {
        ASSERT_NE(e.Op(), OpInvalid) << "symbol " << sym << " round " << round;
        taken = e.Bits();
        e = pool[e.Value() + ((bits >> taken) & ((1u << (e.Op() - OpLiteral)) - 1))];
      }
      ASSERT_EQ(e.Op(), sym < 256 ? OpLiteral : OpEnd) << "symbol " << sym << " round " << round;
      EXPECT_EQ(e.Value(), sym);
      EXPECT_EQ(taken + e.Bits(), l);
    }
  }
}

// A small dynamic block: literal 'a' (length 1), end (2), length symbol 257 (2); one
// distance code of length 1. Decodes "a" + a match of 3 at distance 1.
struct SmallDynamic {
  std::vector<uint8_t> lit = std::vector<uint8_t>(258, 0);
  std::vector<uint8_t> dist = {1};
  SmallDynamic() {
    lit['a'] = 1;
    lit[256] = 2;
    lit[257] = 2;
  }
  void Body(StreamWriter& w) {
    auto codes = CanonicalCodes(lit);
    w.Code(codes['a'], 1);
    w.Code(codes[257], 2);
    w.Code(0, 1);
    w.Code(codes[256], 2);
  }
};

TEST(Inflate, DynamicBlocks) {
  SmallDynamic b;
  std::vector<uint8_t> all = b.lit;
  all.insert(all.end(), b.dist.begin(), b.dist.end());

  StreamWriter w;
  DynamicHeader(w, true, 258, 1, Spell(all));
  b.Body(w);
  Decoded ok = Decode(w.Done());
  ASSERT_EQ(ok.result, InflateOk);
  EXPECT_EQ(ok.sink.data, (Bytes{'a', 'a', 'a', 'a'}));

  // A 16 first repeats length 0 (6 zeros), 18 and 17 spell zero runs; lengths end
  // exactly at 259: 97 zeros, 'a' = 1, 158 zeros, 256 = 2, 257 = 2, distance 0 = 1.
  std::vector<LengthSymbol> good = {{16, 3}, {18, 80}, {1, 0}, {18, 127}, {17, 7},
                                    {17, 7}, {2, 0},   {2, 0}, {1, 0}};
  StreamWriter valid;
  DynamicHeader(valid, true, 258, 1, good);
  b.Body(valid);
  Decoded v = Decode(valid.Done());
  ASSERT_EQ(v.result, InflateOk);
  EXPECT_EQ(v.sink.data, (Bytes{'a', 'a', 'a', 'a'}));

  // A run reaching past the end of the sequence, even one of zeros that would change
  // nothing: 2 distance lengths, the last spelled by a run of three zeros.
  std::vector<LengthSymbol> past = good;
  past.push_back({17, 0});
  StreamWriter p;
  DynamicHeader(p, true, 258, 2, past);
  b.Body(p);
  EXPECT_EQ(Decode(p.Done()).result, InflateBadData);

  // Counts out of range, in blocks that would decode if they were accepted.
  for (auto counts : {std::pair{287u, 1u}, {288u, 1u}, {258u, 31u}, {258u, 32u}}) {
    SmallDynamic o;
    std::vector<uint8_t> lens = o.lit;
    lens.resize(counts.first);
    lens.push_back(1);
    lens.resize(counts.first + counts.second);
    StreamWriter c;
    DynamicHeader(c, true, counts.first, counts.second, Spell(lens));
    o.Body(c);
    EXPECT_EQ(Decode(c.Done()).result, InflateBadData) << counts.first << "/" << counts.second;
  }

  // An incomplete literal/length code; an over-subscribed one.
  for (auto [l256, result] : {std::pair{3, InflateBadData}, {1, InflateBadBlock}}) {
    SmallDynamic o;
    o.lit[256] = uint8_t(l256);
    std::vector<uint8_t> lens = o.lit;
    lens.push_back(1);
    StreamWriter c;
    DynamicHeader(c, true, 258, 1, Spell(lens));
    c.Bits(0, 32);
    EXPECT_EQ(Decode(c.Done()).result, result) << l256;
  }

  // An empty distance code is fine until a match needs it.
  {
    SmallDynamic o;
    std::vector<uint8_t> lens = o.lit;
    lens.push_back(0);
    StreamWriter c;
    DynamicHeader(c, true, 258, 1, Spell(lens));
    auto codes = CanonicalCodes(o.lit);
    c.Code(codes['a'], 1);
    c.Code(codes[256], 2);
    Decoded e = Decode(c.Done());
    EXPECT_EQ(e.result, InflateOk);
    EXPECT_EQ(e.sink.data, (Bytes{'a'}));
    StreamWriter m;
    DynamicHeader(m, true, 258, 1, Spell(lens));
    o.Body(m);
    EXPECT_EQ(Decode(m.Done()).result, InflateBadData);
  }

  // An incomplete code-length code.
  {
    StreamWriter c;
    c.Bits(6 | 8, 4);
    c.Bits(1, 5);
    c.Bits(0, 5);
    c.Bits(0, 4);  // 4 code-length code lengths: 18, 17, 16, 0
    for (int i = 0; i < 4; ++i) c.Bits(i == 3 ? 1 : 2, 3);  // 2,2,2,1: over-subscribed
    c.Bits(0, 32);
    EXPECT_EQ(Decode(c.Done()).result, InflateBadBlock);
    StreamWriter d;
    d.Bits(6 | 8, 4);
    d.Bits(1, 5);
    d.Bits(0, 5);
    d.Bits(0, 4);
    for (int i = 0; i < 4; ++i) d.Bits(i == 3 ? 2 : 0, 3);  // one code of length 2: incomplete
    d.Bits(0, 32);
    EXPECT_EQ(Decode(d.Done()).result, InflateBadData);
  }
}

TEST(Inflate, TruncatedInputIsBadDataAndEnds) {
  Bytes data = Mixed(20000, 12);
  for (int level : {0, 9}) {
    Bytes packed = PackStream(data, level);
    for (size_t cut = 0; cut < packed.size();
         cut += (cut < 64 || packed.size() - cut < 64) ? 1 : 97) {
      Bytes part(packed.begin(), packed.begin() + cut);
      Decoded d = Decode(part);
      EXPECT_NE(d.result, InflateOk) << "cut " << cut << " level " << level;
    }
  }
}

// An input that records its requests and can fail on a chosen one.
struct ScriptedInput : InflateInput {
  const Bytes& data;
  size_t at = 0;
  int failOn = -1;
  uint32_t mostPerRead = ~0u;  // a source that delivers less than asked
  std::vector<uint32_t> requests;
  uint32_t givenBack = 0;
  explicit ScriptedInput(const Bytes& d) : data(d) {}
  bool Read(uint8_t* buffer, uint32_t want, uint32_t* got) override {
    requests.push_back(want);
    if (int(requests.size()) - 1 == failOn) return false;
    uint32_t n = uint32_t(std::min<size_t>(std::min(want, mostPerRead), data.size() - at));
    memcpy(buffer, data.data() + at, n);
    at += n;
    *got = n;
    return true;
  }
  void GiveBack(uint32_t count) override {
    givenBack += count;
    at -= count;
  }
};

TEST(Inflate, BudgetAndGiveBack) {
  Bytes data = Mixed(60000, 13);
  Bytes packed = PackStream(data, 9);
  Bytes file = packed;
  // A long record behind, so that the stream's end is decoded with input to spare
  // (bytes already in the bit buffer must go back as well).
  file.insert(file.end(), 100, 'R');

  // Budgeted: requests of min(left, 4096), nothing beyond the budget; the position ends
  // right behind the stream.
  {
    ScriptedInput input(file);
    auto inflater = std::make_unique<Inflater>();
    RecordingSink sink;
    inflater->Open(&input, uint32_t(packed.size()));
    ASSERT_EQ(inflater->Decode(&sink), InflateOk);
    inflater->Close();
    EXPECT_EQ(sink.data, data);
    EXPECT_EQ(input.at, packed.size());
    uint32_t total = 0;
    for (size_t i = 0; i < input.requests.size(); ++i) {
      uint32_t left = uint32_t(packed.size()) - total;
      EXPECT_EQ(input.requests[i], std::min<uint32_t>(left, 4096));
      total += input.requests[i];
    }
    EXPECT_EQ(total, packed.size());
  }
  // Stored blocks are read straight into the window: requests beyond 4096 bytes, never
  // beyond the budget; sources that deliver less than asked are read on.
  for (uint32_t mostPerRead : {~0u, 1000u}) {
    Bytes stored = PackStream(data, 0);
    Bytes storedFile = stored;
    storedFile.insert(storedFile.end(), 100, 'R');
    ScriptedInput input(storedFile);
    input.mostPerRead = mostPerRead;
    auto inflater = std::make_unique<Inflater>();
    RecordingSink sink;
    inflater->Open(&input, uint32_t(stored.size()));
    ASSERT_EQ(inflater->Decode(&sink), InflateOk);
    inflater->Close();
    EXPECT_EQ(sink.data, data);
    EXPECT_EQ(input.at, stored.size());
    uint32_t largest = 0;
    for (uint32_t r : input.requests) largest = std::max(largest, r);
    EXPECT_GT(largest, 4096u);
    EXPECT_LE(largest, uint32_t(InflateArea));
  }
  // Unbudgeted: reads run into the trailer, and the unused bytes are given back.
  {
    ScriptedInput input(file);
    auto inflater = std::make_unique<Inflater>();
    RecordingSink sink;
    inflater->Open(&input, 0);
    ASSERT_EQ(inflater->Decode(&sink), InflateOk);
    inflater.reset();  // destruction closes the input
    EXPECT_EQ(input.at, packed.size());
    EXPECT_GT(input.givenBack, 0u);
    for (uint32_t r : input.requests) EXPECT_EQ(r, 4096u);
  }
  // A budget shorter than the stream: the input ends inside a block.
  {
    ScriptedInput input(file);
    auto inflater = std::make_unique<Inflater>();
    RecordingSink sink;
    inflater->Open(&input, uint32_t(packed.size() - 1));
    EXPECT_EQ(inflater->Decode(&sink), InflateBadData);
    inflater->Close();
    EXPECT_LE(input.at, packed.size() - 1);
  }
  // A failed read abandons the decoding: nothing more is written.
  {
    ScriptedInput input(file);
    input.failOn = 2;
    auto inflater = std::make_unique<Inflater>();
    RecordingSink sink;
    inflater->Open(&input, uint32_t(packed.size()));
    EXPECT_EQ(inflater->Decode(&sink), InflateAbandoned);
    EXPECT_EQ(input.requests.size(), 3u);
    EXPECT_LT(sink.data.size(), data.size());
  }
}

TEST(Inflate, MemorySinkKeepsItsBounds) {
  Bytes data = Mixed(50000, 14);
  Bytes packed = PackStream(data, 9);
  for (size_t size : {size_t(0), size_t(100), data.size() - 1, data.size() + 1}) {
    Bytes out(size + 16, 0xEE);
    EXPECT_FALSE(UnpackBuffer(packed.data(), packed.size(), out.data(), size, nullptr)) << size;
    for (size_t i = size; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "written past " << size;
    size_t fitting = std::min(size, data.size());
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + fitting, data.begin())) << size;
  }
}

}  // namespace
