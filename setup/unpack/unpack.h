#pragma once
// Packed streams read from open files: the Win32 side of the decoder (byte source,
// file sink, give-back of unused input) and the file checksum.
#include <windows.h>
#include <stdint.h>

#include "core/codec/inflate.h"

// Write results a FileSink records (0 = every write succeeded).
enum : int { SinkWriteFailed = 2, SinkWriteShort = 3 };

struct ContentCheck;

// Writes decoded bytes to an open file; nothing when the handle is invalid. The first
// failed or short write stops the decoding and is kept in Result(). Every byte written
// is added to `check`, when there is one: a file is checked as it is written, not by
// reading it back.
class FileSink : public OutputSink {
 public:
  FileSink(HANDLE file, ContentCheck* check) : file_(file), check_(check), result_(0) {}
  bool IsReady() override { return true; }
  bool Write(const uint8_t* data, uint32_t length) override;
  int Result() const { return result_; }

 private:
  HANDLE file_;
  ContentCheck* check_;
  int result_;
};

// What unpacking one stream came to; four bytes, so that it comes back in a register.
struct UnpackResult {
  bool decoded;          // the stream decoded without error (into memory: to exactly its size)
  uint8_t writeResult;   // into a file: 0, SinkWriteFailed or SinkWriteShort
  uint16_t readFailure;  // the data reader's error code when the budgeted input failed, else 0
};

// Decodes the stream at the file's current position into `destination`, a buffer of
// the announced unpacked `size`. Budget 0 reads the file directly; otherwise at most
// `budget` packed bytes are read through the data reader. Unused input is given back, so
// the file stands right behind the stream.
UnpackResult UnpackToMemory(void* destination, uint32_t size, HANDLE file, uint32_t budget);
// The same into an open output file, each byte written added to `check` (may be null).
UnpackResult UnpackToFile(HANDLE output, HANDLE file, uint32_t budget, ContentCheck* check);
// The same into any sink; `decoded` says only that the stream decoded without error.
UnpackResult UnpackToSink(OutputSink* sink, HANDLE file, uint32_t budget);

struct FileEntry;
// LZMA2 data (the DataCodec chunk): the `size` bytes of `entry`'s stream from `at` on, into
// an open output file, each byte written added to `check` (may be null). One decoder, with a dictionary of `dictionary` bytes (the chunk's),
// serves the whole installation: the next file of a solid block goes on where the one
// before it ended; another stream, or a file before the decoder's place (a patch's base),
// starts its stream again, and the files before it in the stream are decoded and passed
// over. `readFailure` also holds ErrorNoMemory (recorded) when the decoder cannot be had.
UnpackResult UnpackLzma(HANDLE output, const FileEntry* entry, uint32_t at, uint32_t size,
                        uint32_t dictionary, ContentCheck* check);
// Frees the LZMA decoder and its dictionary (with the data file, after the last file).
void ReleaseLzma();

// Checksum of the file's contents from its current position (the start, for a file
// just opened); 0 for an empty file or when no buffer can be had.
uint32_t FileChecksum(HANDLE file);

struct FileEntry;
// Gives an open file the entry's stored times, when the entry carries them.
void SetEntryFileTimes(HANDLE file, const FileEntry* entry);
