// Rebuilding a file by a patch: the instruction and literal streams read through the
// data reader, the copies taken from the base file, the result verified before it
// replaces the base.
#include "install/patch.h"

#include <windows.h>

#include "base/file_job.h"
#include "base/paths.h"
#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "core/archive/records.h"
#include "core/codec/content_check.h"
#include "core/patch/patch.h"
#include "install/hooks.h"
#include "unpack/data_reader.h"
#include "unpack/unpack.h"
#include "win32/file.h"
#include "win32/memory.h"

namespace {

const DWORD CopyBufferSize = 65536;

class DataSource : public PatchSource {
 public:
  bool Read(void* buffer, uint32_t count) override {
    uint32_t got = 0;
    return !ReadData(buffer, count, &got) && got == count;
  }
};

// Takes a stream's contents into a block that grows as they arrive, to at most the size
// their record claims: the size field is a claim, and nothing is allocated ahead of the
// bytes that really come (a record claiming 4 GiB with a few bytes behind it takes the
// memory of those bytes). The block doubles as it grows, so the copying stays linear.
class StreamSink : public OutputSink {
 public:
  StreamSink(OwnedBlock<uint8_t>* block, uint32_t claimed) : size(claimed), block_(block) {}
  bool IsReady() override { return true; }
  // What fits in the claim goes in; bytes beyond it are refused, which ends the decoding.
  bool Write(const uint8_t* data, uint32_t length) override {
    uint32_t n = length < size - used ? length : size - used;
    if (used + n > capacity_) {
      uint32_t grown = capacity_ > size / 2 ? size : 2 * capacity_;
      if (grown < used + n) grown = used + n;
      if (!block_->Resize(grown, used)) {
        noMemory = true;
        return false;
      }
      capacity_ = grown;
    }
    CopyMemory(*block_ + used, data, n);
    used += n;
    return n == length;
  }
  uint32_t size;  // the record's claim
  uint32_t used = 0;
  bool noMemory = false;

 private:
  OwnedBlock<uint8_t>* block_;
  uint32_t capacity_ = 0;
};

// Reads one stream record at the data reader's position into a new block (none for an
// empty stream), stored contents through `piece` (CopyBufferSize bytes): 0, ErrorNoMemory
// (not recorded) or ErrorReadData (recorded, subject: DataFilePath). A packed stream
// that decodes to less than its record says is taken as it came: it is damage, and the
// rebuilt file's checksum shows it.
__attribute__((noinline)) int ReadPatchStream(OwnedBlock<uint8_t>* buffer, uint32_t* size,
                                              uint8_t* piece) {
  DataSource source;
  PatchRecord record;
  StreamSink sink(buffer, 0);
  if (!ReadPatchRecord(&source, &record)) goto failed;
  sink.size = record.size;
  if (record.flags & PatchRecordPacked) {
    // A packed record without packed bytes is damage: an unbudgeted unpack would take
    // whatever follows in the data file.
    if (record.size && !record.packedSize) goto failed;
    if (record.size && UnpackToSink(&sink, DataFile(), record.packedSize).readFailure) goto failed;
  } else {
    // In pieces, so that a claim the data does not hold ends where the data ends.
    while (sink.used < record.size) {
      uint32_t n = record.size - sink.used;
      if (n > CopyBufferSize) n = CopyBufferSize;
      if (!source.Read(piece, n)) goto failed;
      if (!sink.Write(piece, n)) break;
    }
  }
  *size = sink.used;
  return sink.noMemory ? ErrorNoMemory : 0;
failed:
  return SetError(ErrorReadData, Wide.dataFilePath);
}

// What one ApplyPatch holds; released in one place whatever the way out.
struct PatchWork {
  OwnedFile base, output;
  OwnedBlock<uint8_t> streams[2];  // instructions, literals
  uint32_t sizes[2];
  OwnedBlock<uint8_t> copyBuffer;
  char outputName[PathSize];
};

// Closes the files; on failure deletes the output and records the error (subject null:
// the error subject stays as it is). Returns `code`.
__attribute__((noinline)) int Finish(PatchWork* w, int code, const char* subject) {
  w->base.Close();
  w->output.Close();
  if (code) {
    DeleteFileA(w->outputName);
    if (subject)
      SetError(code, subject);
    else
      Wide.errorCode = code;
  }
  return code;
}

}  // namespace

// Out of line: inlined into its callers it makes the setup program's image larger.
__attribute__((noinline)) int ApplyPatch(const FileJob* job) {
  const FileEntry* entry = job->entry;
  const char* basePath = job->temporary;
  PatchWork w;
  ContentCheck check;
  char* const outputName = w.outputName;
  int code;

  // A volume that cannot be reached is reported as SeekData found it: reading on would
  // move past it to the next volume's name.
  if ((code = SeekData(entry->dataOffset))) return code;
  w.base.Reset(OpenForReading(basePath));
  if (!w.base.IsOpen()) return SetError(ErrorOpenFile, basePath);
  DWORD baseSize = GetFileSize(w.base.get(), nullptr);

  // basePath.$AA, or $AB, $AC, ... while the name is taken.
  lstrcpynA(outputName, basePath, PathSize);
  w.output.Reset(CreateFreshFile(outputName, ".$AA"));
  // The name is not ours: nothing to delete.
  if (!w.output.IsOpen()) return SetError(ErrorCreateFile, outputName);

  // The copy buffer first: stored streams are read through it.
  if (!w.copyBuffer.Reset(CopyBufferSize, false)) return Finish(&w, ErrorNoMemory, nullptr);
  for (int i = 0; i < 2; ++i)
    if ((code = ReadPatchStream(&w.streams[i], &w.sizes[i], w.copyBuffer)))
      return Finish(&w, code, nullptr);
  {
    // The rebuilt file is checked as it is written.
    ContentCheckStart(&check, job->digest);
    FileSink out(w.output.get(), &check);
    const uint32_t progressStart = job->progressBefore, progressEnd = job->progressAfter;
    const uint32_t scale = (entry->fileSize + 10000) / 10000;
    uint32_t written = 0, reported = progressStart;
    PatchCursor cursor;
    PatchInstruction op;
    StartPatch(&cursor, w.streams[0], w.sizes[0], w.streams[1], w.sizes[1]);
    while ((code = NextPatchOp(&cursor, &op)) == PatchOp) {
      // The literals straight from their stream, then the copy through the buffer, in
      // pieces when it is longer; a copy must lie inside the base file.
      const uint8_t* data = op.literals;
      DWORD count = op.literalCount, left = op.copyLength, moved;
      if (left > baseSize || op.copyFrom > baseSize - left)
        return Finish(&w, ErrorReadData, job->target);
      w.base.SeekTo(op.copyFrom);
      for (;;) {
        if (count) {
          if (!out.Write(data, count)) {
            if (out.Result() == SinkWriteFailed) return Finish(&w, ErrorWriteFile, outputName);
            return Finish(&w, ErrorDiskFull, nullptr);  // the disk is full
          }
          written += count;
        }
        if (!left) break;
        count = left < CopyBufferSize ? left : CopyBufferSize;
        if (!ReadFile(w.base.get(), w.copyBuffer, count, &moved, nullptr) || moved != count)
          return Finish(&w, ErrorReadData, job->target);
        data = w.copyBuffer;
        left -= count;
      }
      if (progressStart != progressEnd) {
        uint32_t p =
            progressStart + (written + 10000) / 10000 * (progressEnd - progressStart) / scale;
        if (p != reported) ReportProgress(reported = p);
      }
    }
    // Operands or literals beyond the ends of their streams: the file cannot come out right.
    if (code == PatchDamaged) return Finish(&w, ErrorChecksum, job->target);
    if (code == PatchNoLiterals) return Finish(&w, ErrorWriteFile, outputName);
  }
  if (ContentChecksum(&check) != entry->checksum || !ContentDigestMatches(&check))
    return Finish(&w, ErrorChecksum, job->target);
  SetEntryFileTimes(w.output.get(), entry);
  w.output.Close();
  w.base.Close();
  DeleteFileA(basePath);
  return Finish(&w, MoveFileA(outputName, basePath) ? 0 : ErrorCreateFile, basePath);
}
