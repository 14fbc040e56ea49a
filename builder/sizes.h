#pragma once
// Sizes as publishers write them ("650MB", "1440KB", "floppy"): one rule for every size
// the project file takes; and sizes as the builder shows them.
#include <cstdint>
#include <string>
#include <string_view>

namespace sw {

struct ParsedSize {
  uint64_t bytes = 0;
  std::string error;  // what is wrong and what to write instead; empty when read
};

// A number of bytes, or a number (a decimal point allowed) with a unit B, K/KB/KiB,
// M/MB/MiB, G/GB/GiB in any case, 1024-based, rounded down to whole bytes. No signs, no
// exponents. The names of diskettes ("floppy", "1.44MB", "1440KB", "720KB", ...) mean
// what the diskette holds for files.
ParsedSize ParseSize(std::string_view text);

// A diskette that `bytes` was meant for but does not fit on: from just above what it
// holds for files up to 5 % more (what its name gives when read as KB or MB, or its raw
// capacity). Empty when the size fits every diskette it could mean.
std::string DisketteOverflow(uint64_t bytes);

// A number of bytes as a person reads it, its digits in groups of three: "1,457,664".
std::string Grouped(uint64_t n);

}  // namespace sw
