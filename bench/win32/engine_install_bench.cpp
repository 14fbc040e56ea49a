// Install benchmark, run under Wine: the engine alone (StartInstallation, then
// InstallNextFile in a loop) installing an archive of 2,000 files / 200 MB, against
// copying the same files with CopyFileA in the same prefix. Each file's stream is a
// fixed-code block made by a greedy match search (see Pack).
//   engine_install_bench.exe [FILES [KILOBYTES_EACH]]
// Prints install_seconds= and copy_seconds= (best of five rounds) and install_vs_copy=
// (the median of the five rounds' ratios). BENCH_PROFILE=1 first times the parts alone:
// decoding, the checksum read-back, entering folders and a file's create/rename calls.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/language.h"
#include "archive/loader.h"
#include "archive/stub.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "bench_files.h"
#include "core/archive/records.h"
#include "core/codec/checksum.h"
#include "install/install.h"
#include "install/space.h"
#include "unpack/data_reader.h"
#include "unpack/unpack.h"

namespace {

using bench::Contents;
using bench::Now;
using bench::RemoveFolder;
using bench::WriteAll;
using bench::WriteFileBytes;

void Put16(std::string& s, uint32_t v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); }
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i) & 0xFF);
}

// Bits in the stream's order: least-significant first.
struct BitWriter {
  std::string out;
  uint32_t buffer = 0, count = 0;
  void Put(uint32_t bits, uint32_t n) {
    buffer |= bits << count;
    count += n;
    while (count >= 8) out += char(buffer & 0xFF), buffer >>= 8, count -= 8;
  }
  // A Huffman code goes most-significant bit first.
  void Code(uint32_t code, uint32_t n) {
    uint32_t reversed = 0;
    for (uint32_t i = 0; i < n; ++i) reversed |= ((code >> i) & 1) << (n - 1 - i);
    Put(reversed, n);
  }
  std::string Finish() {
    if (count) out += char(buffer & 0xFF);
    return out;
  }
};

// Stored blocks (kind 7), for comparison (BENCH_STORED).
std::string StoredStream(const std::string& bytes) {
  std::string out;
  size_t at = 0;
  do {
    size_t n = bytes.size() - at < 65535 ? bytes.size() - at : 65535;
    out += char(at + n == bytes.size() ? 0x0F : 0x07);
    Put16(out, uint32_t(n));
    out.append(bytes, at, n);
    at += n;
  } while (at < bytes.size());
  return out;
}

void PutLiteral(BitWriter& w, uint32_t c) {
  if (c < 144)
    w.Code(0x30 + c, 8);
  else
    w.Code(0x190 + (c - 144), 9);
}

// One final fixed-code block: a greedy match search over a 32 KB window (one candidate
// per 3-byte hash), literals where nothing matches. BENCH_LITERALS: literals only, so
// every byte goes through the Huffman decoder; BENCH_STORED: stored blocks.
std::string Pack(const std::string& bytes) {
  if (getenv("BENCH_STORED")) return StoredStream(bytes);
  static const uint16_t lengthBase[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                        15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                        67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const uint8_t lengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const uint16_t distBase[] = {
      1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  bool literals = getenv("BENCH_LITERALS") != nullptr;
  std::vector<int32_t> head(1 << 15, -1);
  BitWriter w;
  w.Put(13, 4);  // fixed codes (5), last block (8)
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    size_t best = 0, distance = 0;
    if (!literals && i + 3 <= n) {
      uint32_t h = (b[i] * 2654435761u ^ b[i + 1] * 40503u ^ b[i + 2]) & 0x7FFF;
      int32_t c = head[h];
      head[h] = int32_t(i);
      if (c >= 0 && i - size_t(c) <= 32768) {
        size_t m = 0;
        while (m < 258 && i + m < n && b[c + m] == b[i + m]) ++m;
        if (m >= 3) best = m, distance = i - size_t(c);
      }
    }
    if (!best) {
      PutLiteral(w, b[i++]);
      continue;
    }
    int ls = 28;
    while (lengthBase[ls] > best) --ls;
    uint32_t symbol = 257 + ls;
    if (symbol < 280)
      w.Code(symbol - 256, 7);
    else
      w.Code(0xC0 + (symbol - 280), 8);
    w.Put(uint32_t(best - lengthBase[ls]), lengthExtra[ls]);
    int ds = 29;
    while (distBase[ds] > distance) --ds;
    w.Code(ds, 5);
    w.Put(uint32_t(distance - distBase[ds]), ds < 4 ? 0 : ds / 2 - 1);
    i += best;
  }
  w.Code(0, 7);  // end of block
  return w.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t files = argc > 1 ? uint32_t(atoi(argv[1])) : 2000;
  uint32_t size = (argc > 2 ? uint32_t(atoi(argv[2])) : 100) * 1024;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string base = std::string(temp) + "engine_bench";
  RemoveFolder(base);
  CreateDirectoryA(base.c_str(), nullptr);
  std::string sources = base + "\\sources", program = base + "\\SETUP.EXE";
  CreateDirectoryA(sources.c_str(), nullptr);
  if (!AllocateRunBuffers()) return 1;

  // The program file: padding up to the stub size, a language block, the file list and
  // the data block; the sources for the copy beside it. Streams are made twice (sized
  // first, written after the header) so that they never all sit in memory.
  std::string list;
  Put32(list, files);
  std::vector<std::string> names;
  uint64_t dataLength = 0;
  for (uint32_t i = 0; i < files; ++i) {
    char name[64];
    wsprintfA(name, "dir%02u\\file%04u.dat", i % 20, i);
    names.push_back(name);
    std::string bytes = Contents(size, i);
    std::string dir = sources + "\\" + std::string(name).substr(0, 5);
    CreateDirectoryA(dir.c_str(), nullptr);
    if (!WriteFileBytes(sources + "\\" + name, bytes)) return 1;
    uint32_t packedSize = uint32_t(Pack(bytes).size());
    std::string r(FileEntryFixedSize, '\0');
    r += name, r += '\0';
    for (int t = 0; t < 5; ++t) r += '\0';
    FileEntry* e = reinterpret_cast<FileEntry*>(&r[0]);
    e->entrySize = uint32_t(r.size());
    e->entryKind = KindLoggedFile;
    e->checksum = ChecksumUpdate(0, bytes.data(), bytes.size());
    e->fileSize = size;
    e->dataOffset = uint32_t(dataLength);
    e->packedSize = packedSize;
    dataLength += packedSize;
    list += r;
  }
  std::string language(LanguageBlockSize, '\0');
  reinterpret_cast<LanguageBlock*>(&language[0])->defaultFolder = LanguageBlockSize;
  language += base + "\\engine";
  language += '\0';
  std::string head(StubSize(), 'S');
  auto chunk = [&](uint16_t id, const std::string& payload, uint32_t length) {
    Put16(head, id), Put16(head, 0), Put32(head, length);
    head += payload;
  };
  chunk(ChunkLanguageBlock, language, uint32_t(language.size()));
  chunk(ChunkFileList, list, uint32_t(list.size()));
  Put16(head, ChunkDataBlock), Put16(head, 0), Put32(head, uint32_t(dataLength) + 4);
  Put32(head, uint32_t(dataLength));
  HANDLE out = CreateFileA(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 1;
  bool ok = WriteAll(out, head);
  for (uint32_t i = 0; ok && i < files; ++i) ok = WriteAll(out, Pack(Contents(size, i)));
  CloseHandle(out);
  if (!ok) return 1;
  lstrcpyA(Wide.programPath, program.c_str());
  if (!ArchiveLoader()) {
    fprintf(stderr, "bench: the archive does not load\n");
    return 1;
  }

  if (getenv("BENCH_PROFILE")) {
    // Decoding alone, into no file, then the checksum alone over the copied sources.
    FileListView list = CurrentFiles;
    OpenData();
    double t0 = Now();
    FileEntry* e = list.first;
    for (uint32_t i = 0; i < list.count; ++i, e = NextEntry(e)) {
      SeekData(e->dataOffset);
      UnpackToFile(INVALID_HANDLE_VALUE, DataFile(), e->packedSize, nullptr);
    }
    fprintf(stderr, "decode only %.3f s\n", Now() - t0);
    CloseData();
    t0 = Now();
    uint32_t sum = 0;
    for (const std::string& name : names) {
      HANDLE f = CreateFileA((sources + "\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, 0, nullptr);
      sum += FileChecksum(f);
      CloseHandle(f);
    }
    fprintf(stderr, "checksum only %.3f s (%u)\n", Now() - t0, sum);
    t0 = Now();
    for (const std::string& name : names) CreateFolderPath((sources + "\\" + name).c_str());
    fprintf(stderr, "folders only %.3f s\n", Now() - t0);
    t0 = Now();
    for (const std::string& name : names) {
      std::string p = sources + "\\" + name + ".$$A";
      GetFileAttributesA(p.c_str());
      HANDLE f = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      CloseHandle(f);
      f = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      CloseHandle(f);
      GetFileAttributesA((p + "x").c_str());
      DeleteFileA((p + "x").c_str());
      MoveFileA(p.c_str(), (p + "x").c_str());
      DeleteFileA((p + "x").c_str());
    }
    fprintf(stderr, "file calls only %.3f s\n", Now() - t0);
  }
  // Copy and install alternate, so that both see the same load of the machine; the
  // figure is the median of the rounds' ratios.
  double bestInstall = 1e9, bestCopy = 1e9;
  std::vector<double> ratios;
  for (int round = 0; round < 5; ++round) {
    std::string copies = base + "\\copies";
    RemoveFolder(copies);
    RemoveFolder(base + "\\engine");
    double t0 = Now();
    CreateDirectoryA(copies.c_str(), nullptr);
    for (const std::string& name : names) {
      std::string dir = copies + "\\" + name.substr(0, 5);
      CreateDirectoryA(dir.c_str(), nullptr);  // as the engine creates each file's folder
      if (!CopyFileA((sources + "\\" + name).c_str(), (copies + "\\" + name).c_str(), FALSE))
        return 1;
    }
    double copy = Now() - t0;
    t0 = Now();
    if (StartInstallation()) return 1;
    uint32_t handled = 0;
    while (InstallNextFile() == StepInstalled) ++handled;
    CloseData();
    double install = Now() - t0;
    if (Wide.errorCode || handled != files) {
      fprintf(stderr, "bench: the installation failed with error %d after %u files\n",
              Wide.errorCode, handled);
      return 1;
    }
    fprintf(stderr, "round %d: install %.3f s, copy %.3f s\n", round + 1, install, copy);
    ratios.push_back(install / copy);
    if (install < bestInstall) bestInstall = install;
    if (copy < bestCopy) bestCopy = copy;
  }
  printf("install_files=%u install_megabytes=%.1f packed_megabytes=%.1f\n", files,
         double(files) * size / 1048576.0, double(dataLength) / 1048576.0);
  printf("install_seconds=%.3f copy_seconds=%.3f\n", bestInstall, bestCopy);
  std::sort(ratios.begin(), ratios.end());
  printf("install_vs_copy=%.2f\n", ratios[ratios.size() / 2]);
  RemoveFolder(base);
  return 0;
}
