// Decoder speed on a corpus file, the same source built in both trees: natively with the
// tree's optimisation, and for Windows with the core library as the setup program links
// it (lean, -Os), run under Wine. bench/win32/run.sh runs the two in turn on one corpus
// and prints their ratio.
//   decode_bench CORPUS [ROUNDS]
// CORPUS is written by `bench write-decode-corpus FILE`: records of
//   u8 set (0 = every sample at level 9, 1 = already-compressed samples as stored blocks,
//   2 = every sample as an LZMA2 stream, 8 MB dictionary),
//   u32 plain size, u32 plain checksum, u32 packed size, the packed bytes.
// Prints decode_mb_per_s=, stored_mb_per_s= and lzma_mb_per_s= (plain megabytes a second,
// best round).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <vector>

#include "core/codec/checksum.h"
#include "core/codec/inflate.h"
#include "core/codec/lzma.h"

namespace {

struct Stream {
  int set;
  uint32_t plainSize, checksum;
  const uint8_t* packed;
  uint32_t packedSize;
};

uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

bool Load(const char* path, std::vector<uint8_t>* bytes, std::vector<Stream>* streams) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  uint8_t piece[65536];
  size_t n;
  while ((n = fread(piece, 1, sizeof piece, f)) > 0) bytes->insert(bytes->end(), piece, piece + n);
  fclose(f);
  size_t at = 0;
  while (at < bytes->size()) {
    if (bytes->size() - at < 13) return false;
    const uint8_t* p = bytes->data() + at;
    Stream s = {p[0], ReadU32(p + 1), ReadU32(p + 5), p + 13, ReadU32(p + 9)};
    at += 13;
    if (s.set > 2 || bytes->size() - at < s.packedSize) return false;
    at += s.packedSize;
    streams->push_back(s);
  }
  return !streams->empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: decode_bench CORPUS [ROUNDS]\n");
    return 2;
  }
  int rounds = argc > 2 ? atoi(argv[2]) : 5;
  std::vector<uint8_t> bytes;
  std::vector<Stream> streams;
  if (!Load(argv[1], &bytes, &streams)) {
    fprintf(stderr, "decode_bench: %s is not a readable corpus\n", argv[1]);
    return 1;
  }
  uint32_t largest = 0;
  double megabytes[3] = {0, 0, 0};
  for (const Stream& s : streams) {
    if (s.plainSize > largest) largest = s.plainSize;
    megabytes[s.set] += s.plainSize / 1e6;
  }
  std::vector<uint8_t> out(largest);
  // As the setup program has them: large, on the heap.
  Inflater* inflater = new Inflater;
  Lzma2Decoder* lzma = new Lzma2Decoder;
  std::vector<uint8_t> dictionary(LzmaDictionaryBytes(largest));
  double best[3] = {1e30, 1e30, 1e30};
  for (int round = 0; round < rounds; ++round) {
    for (int set = 0; set < 3; ++set) {
      auto t0 = std::chrono::steady_clock::now();
      for (const Stream& s : streams) {
        if (s.set != set) continue;
        MemoryInput input(s.packed, s.packedSize);
        MemorySink sink(out.data(), s.plainSize);
        int result;
        if (set == 2) {
          lzma->Start(&input, s.packedSize, dictionary.data(), uint32_t(dictionary.size()));
          result = lzma->Read(s.plainSize, &sink);
          if (!result) result = lzma->Finish();
        } else {
          inflater->Open(&input, 0);
          result = inflater->Decode(&sink);
          inflater->Close();
        }
        if (result != InflateOk || sink.Left() != 0 ||
            (round == 0 && ChecksumUpdate(0, out.data(), s.plainSize) != s.checksum)) {
          fprintf(stderr, "decode_bench: a stream of set %d did not decode to its bytes\n", set);
          return 1;
        }
      }
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (seconds < best[set]) best[set] = seconds;
    }
  }
  delete inflater;
  delete lzma;
  printf("decode_mb_per_s=%.1f stored_mb_per_s=%.1f lzma_mb_per_s=%.1f\n", megabytes[0] / best[0],
         megabytes[1] ? megabytes[1] / best[1] : 0.0, megabytes[2] ? megabytes[2] / best[2] : 0.0);
  return 0;
}
