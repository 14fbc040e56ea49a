#include "unpack/unpack.h"

#include <new>

#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "core/archive/records.h"
#include "core/codec/checksum.h"
#include "core/codec/content_check.h"
#include "core/codec/lzma.h"
#include "unpack/data_reader.h"
#include "win32/file.h"
#include "win32/memory.h"

namespace {

// Unbudgeted input reads the file directly (however many bytes arrive; a failed read
// is the end of the input); budgeted input goes through the data reader, which may move
// on to the next data volume, so the give-back follows the file it has open. Budgeted
// input counts what it delivered: where an LZMA2 stream's next bytes lie when another
// read (a patch's) moved the data reader in between.
class FileInput : public InflateInput {
 public:
  FileInput(HANDLE file, bool budgeted)
      : file_(file), budgeted_(budgeted), failure(0), delivered(0) {}
  bool Read(uint8_t* buffer, uint32_t want, uint32_t* got) override {
    if (budgeted_) {
      *got = 0;
      failure = ReadData(buffer, want, got);
      delivered += *got;
      file_ = DataFile();
      return !failure;
    }
    DWORD n = 0;
    if (!ReadFile(file_, buffer, want, &n, nullptr)) n = 0;
    *got = n;
    return true;
  }
  void GiveBack(uint32_t count) override {
    if (budgeted_)
      UnreadData(count);  // the reader counts them as not delivered again
    else
      SeekFile(file_, -int64_t(count), FILE_CURRENT);
  }

 private:
  HANDLE file_;
  bool budgeted_;

 public:
  int failure;  // the data reader's code for the read that failed
  uint32_t delivered;
};

// The installation's LZMA decoder, its dictionary behind it in the same block, and the
// stream it stands in, sound so far.
struct LzmaState {
  Lzma2Decoder decoder;
  FileInput input;  // budgeted: the data reader
  uint32_t stream;  // the stream's data offset; NoStream: none to go on in
};
enum : uint32_t { NoStream = 0xFFFFFFFF };
LzmaState* Lzma;

}  // namespace

UnpackResult UnpackLzma(HANDLE output, const FileEntry* e, uint32_t at, uint32_t size,
                        uint32_t dictionary, ContentCheck* check) {
  UnpackResult result = {false, 0, 0};
  const uint32_t bytes = LzmaDictionaryBytes(dictionary);
  if (!Lzma) {
    // Large, and kept to the end of the installation: on the heap, once.
    Lzma = static_cast<LzmaState*>(AllocBlock(sizeof(LzmaState) + bytes, false));
    if (!Lzma) {
      result.readFailure = uint16_t(SetError(ErrorNoMemory, nullptr));
      return result;
    }
    new (&Lzma->input) FileInput(nullptr, true);
    Lzma->stream = NoStream;
  }
  LzmaState& s = *Lzma;
  if (s.stream != e->dataOffset || s.decoder.Produced() > at) {
    s.decoder.Start(&s.input, e->packedSize, reinterpret_cast<uint8_t*>(&s + 1), bytes);
    s.input.delivered = 0;
  }
  s.stream = NoStream;  // until this file came out whole
  // The stream goes on where its input stopped, unless the decoder holds all of it: the
  // data may end right there, where no read can be placed.
  if (s.input.delivered < e->packedSize)
    if (int code = SeekData(e->dataOffset + s.input.delivered)) {
      result.readFailure = uint16_t(code);
      return result;
    }
  s.input.failure = 0;
  FileSink sink(output, check);
  int r = s.decoder.Read(at - s.decoder.Produced(), nullptr);
  if (!r) r = s.decoder.Read(size, &sink);
  if (r == InflateOk) {
    s.stream = e->dataOffset;
    result.decoded = true;
  }
  result.writeResult = uint8_t(sink.Result());
  result.readFailure = uint16_t(s.input.failure);
  return result;
}

void ReleaseLzma() { FreeBlock(Lzma); }

// Into `sink`, or straight into `destination` (`size` bytes) when there is none. `decoded`
// is false also when the input could not be opened or the sink is not ready.
static UnpackResult Unpack(OutputSink* sink, uint8_t* destination, uint32_t size, HANDLE file,
                           uint32_t budget) {
  UnpackResult result = {false, 0, 0};
  if (file == INVALID_HANDLE_VALUE || !file) return result;
  // The decoder's state is large: it lives on the heap, not on the stack.
  OwnedBlock<uint8_t> block(sizeof(Inflater), false);
  if (!block) return result;
  FileInput input(file, budget != 0);
  Inflater* inflater = new (block.get()) Inflater;
  inflater->Open(&input, budget);
  uint32_t produced = 0;
  result.decoded =
      sink ? sink->IsReady() && inflater->Decode(sink) == InflateOk
           : inflater->DecodeInto(destination, size, &produced) == InflateOk && produced == size;
  inflater->~Inflater();  // gives back the unused input
  result.readFailure = uint16_t(input.failure);
  return result;
}

UnpackResult UnpackToSink(OutputSink* sink, HANDLE file, uint32_t budget) {
  return Unpack(sink, nullptr, 0, file, budget);
}

bool FileSink::Write(const uint8_t* data, uint32_t length) {
  if (file_ == INVALID_HANDLE_VALUE || !length) return true;
  DWORD written = 0;
  if (!WriteFile(file_, data, length, &written, nullptr))
    result_ = SinkWriteFailed;
  else if (written < length)
    result_ = SinkWriteShort;
  else if (check_)
    ContentCheckAdd(check_, data, length);
  return result_ == 0;
}

UnpackResult UnpackToMemory(void* destination, uint32_t size, HANDLE file, uint32_t budget) {
  return Unpack(nullptr, static_cast<uint8_t*>(destination), size, file, budget);
}

UnpackResult UnpackToFile(HANDLE output, HANDLE file, uint32_t budget, ContentCheck* check) {
  FileSink sink(output, check);
  UnpackResult result = UnpackToSink(&sink, file, budget);
  result.writeResult = uint8_t(sink.Result());
  return result;
}

uint32_t FileChecksum(HANDLE file) {
  // Read in large pieces, each a call into the system, to the file's end; a failed read
  // ends it too, and the checksum then comes out different.
  OwnedBlock<uint8_t> buffer(65536, false);
  if (!buffer) return 0;
  ContentCheck check;
  ContentCheckStart(&check, nullptr);
  DWORD got;
  while (ReadFile(file, buffer, 65536, &got, nullptr) && got) ContentCheckAdd(&check, buffer, got);
  return ContentChecksum(&check);
}

void SetEntryFileTimes(HANDLE file, const FileEntry* entry) {
  if (const FileTimesBlock* times = EntryFileTimes(entry))
    SetFileTime(file, reinterpret_cast<const FILETIME*>(&times->creation),
                reinterpret_cast<const FILETIME*>(&times->lastAccess),
                reinterpret_cast<const FILETIME*>(&times->lastWrite));
}
