#pragma once
// The full font name of a TrueType file, read from its "name" table. Portable: the caller
// supplies the reads, and every read is checked against the file's real size first, so a
// damaged font can neither read past its end nor yield a name from outside itself.
#include <stdint.h>

// Reads `size` bytes at `offset` into `out`; false when they cannot all be had.
typedef bool (*FontReadFn)(void* context, uint32_t offset, void* out, uint32_t size);

struct FontSource {
  FontReadFn read;
  void* context;
  uint32_t fileSize;
};

// At most this many table records are looked at before the search gives up.
enum : uint32_t { FontMaxTables = 40 };

// Finds the last Macintosh (platform 1) full-name record (name id 4) and copies its bytes
// into `name`, cut at the first NUL or at capacity - 1 bytes, always NUL-terminated.
// Returns the length stored; 0 when the file has no such name.
uint32_t FindMacFullName(const FontSource& source, char* name, uint32_t capacity);
