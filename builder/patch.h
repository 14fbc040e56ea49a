#pragma once
// Delta patches for the builder: the encoder that stores a file as instructions against
// a base file, the stream records they are written in, and the rebuild that verifies
// and extracts them (through the same decoder as the setup program).
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace sw {

using Bytes = std::vector<uint8_t>;

struct PatchStreams {
  Bytes instructions;
  Bytes literals;
};

// Instructions and literals that rebuild `target` from `base`. Copies are found with a
// hash-indexed search of the base; deterministic.
PatchStreams EncodePatch(std::span<const uint8_t> base, std::span<const uint8_t> target);

// One stream record: the contents packed (at `level`, 0 = never) when that is smaller.
Bytes PatchRecordBytes(std::span<const uint8_t> contents, int level);

// The data of a patch entry: the instruction record, then the literal record.
Bytes PatchData(std::span<const uint8_t> base, std::span<const uint8_t> target, int level);

// Reads `count` bytes of a base file at `offset` into `into`: all of them, or false.
using BaseRead = std::function<bool(uint64_t offset, uint32_t count, uint8_t* into)>;
// Takes the next piece of a file being rebuilt or decoded; false (with `error` set)
// stops the work.
using ContentWrite = std::function<bool(const uint8_t* data, size_t size, std::string* error)>;

// Rebuilds a file from a base file of `baseSize` bytes and the two streams, handing the
// result to `write` piece by piece; false with `error` saying why (damaged streams, a
// copy outside the base, a result longer than `maxSize`, a failed read or write).
bool RebuildFromPatch(uint64_t baseSize, const BaseRead& base,
                      std::span<const uint8_t> instructions, std::span<const uint8_t> literals,
                      uint64_t maxSize, const ContentWrite& write, std::string* error);
// The same with the base and the result in memory.
bool RebuildFromPatch(std::span<const uint8_t> base, std::span<const uint8_t> instructions,
                      std::span<const uint8_t> literals, uint64_t maxSize, Bytes* out,
                      std::string* error);

// Reads bytes of the data: `count` bytes at `offset`, all or false (with `error`).
using DataRead =
    std::function<bool(uint64_t offset, uint32_t count, Bytes* out, std::string* error)>;

// A DataRead over bytes in memory, which must outlive it; a read past their end fails
// with "short".
DataRead ReadFromMemory(const Bytes& data);

// Reads the two stream records of a patch entry whose data begins at `offset`. Packed
// sizes must be exact: the second record starts where the first one's packed bytes end.
// A stream is held as it decodes, so a size field claims nothing the data does not hold;
// each stream is at most 256 MiB (the setup program holds both in memory too).
bool ReadPatchStreams(const DataRead& read, uint64_t offset, PatchStreams* streams,
                      std::string* error);

}  // namespace sw
