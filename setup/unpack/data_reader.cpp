// The data reader: one logical byte sequence over the program file and its volumes.
#include "unpack/data_reader.h"

#include "base/paths.h"
#include "base/run_state.h"
#include "core/archive/error_codes.h"
#include "core/archive/records.h"
#include "win32/file.h"

namespace {
struct DataReader {
  uint32_t volume;        // 0 = the program file
  uint64_t baseOffset;    // logical offset of the current volume's first data byte
  uint32_t volumeLength;  // length field of the current volume
  uint32_t bytesLeft;     // data bytes of the current volume not yet delivered
  uint32_t dataStart;     // position of L0 in the program file
  HANDLE file;            // null while no file is open
};
// All zero at the start (no bytes in the program file): no file open.
DataReader Reader;
DiskPrompt AskForDisk;
}  // namespace

static void CloseFile() {
  if (Reader.file) CloseHandle(Reader.file);
  Reader.file = nullptr;
}

static void Consume(uint32_t n) {
  Reader.bytesLeft = n > Reader.bytesLeft ? 0 : Reader.bytesLeft - n;
}

void SetDiskPrompt(DiskPrompt prompt) { AskForDisk = prompt; }

HANDLE DataFile() { return Reader.file; }

void CloseData() { CloseFile(); }

int OpenData() {
  CloseFile();
  Reader.volume = 0;
  Reader.baseOffset = 0;
  Reader.dataStart = Archive.dataStart;
  Reader.volumeLength = Reader.bytesLeft = Archive.dataLength;
  lstrcpynA(Wide.dataFilePath, Wide.programPath, PathSize);
  HANDLE file = OpenForReading(Wide.dataFilePath);
  if (file == INVALID_HANDLE_VALUE) return SetError(ErrorOpenFile, Wide.dataFilePath);
  Reader.file = file;
  SeekFileTo(file, uint64_t(Reader.dataStart) + 4);
  return 0;
}

// Opens the next volume, or reopens the current one where its read fell short (for
// instance because the disk was taken out): 0, or ErrorReadData (subject: the volume's
// path) or ErrorCancelled (the user gave up at the disk prompt), recorded.
static int OpenNextVolume() {
  CloseFile();
  bool resume = Reader.bytesLeft > 0;
  uint32_t consumed = Reader.volumeLength - Reader.bytesLeft;
  if (!resume) {
    ++Reader.volume;
    char extension[16];
    wsprintfA(extension, ".D%2.2d", Reader.volume);
    ReplaceExtension(Wide.dataFilePath, extension, PathSize);
    Reader.baseOffset += Reader.volumeLength;
  }
  uint64_t start = Reader.volume == 0 ? Reader.dataStart : 0;
  for (;;) {
    HANDLE file = OpenForReading(Wide.dataFilePath);
    if (file != INVALID_HANDLE_VALUE) {
      uint8_t field[4];
      DWORD got = 0;
      if (SeekFileTo(file, start) && ReadFile(file, field, 4, &got, nullptr) && got == 4) {
        Reader.volumeLength = ReadU32(field);
        if (!resume) {
          Reader.bytesLeft = Reader.volumeLength;
          Reader.file = file;
          return 0;
        }
        if (SeekFileTo(file, start + 4 + consumed)) {
          Reader.file = file;
          return 0;
        }
        // The volume is there, but not the data read before: no disk can help.
        CloseHandle(file);
        Reader.volumeLength = Reader.bytesLeft = 0;
        break;
      }
      CloseHandle(file);
    }
    // Only a setup run from a removable disk asks for the disk that holds the volume.
    if (!Wide.removableMedia || !AskForDisk) break;
    if (!AskForDisk(Reader.volume + 1)) return SetError(ErrorCancelled, nullptr);
  }
  return SetError(ErrorReadData, Wide.dataFilePath);
}

int CheckVolumesUpTo(uint32_t end) {
  int code = OpenData();
  while (!code) {
    // What this volume holds of the data up to `end`, behind its length field.
    uint32_t left = end - uint32_t(Reader.baseOffset);
    uint32_t needed = (Reader.volume ? 4 : Reader.dataStart + 4) +
                      (left < Reader.volumeLength ? left : Reader.volumeLength);
    DWORD high = 0, size = GetFileSize(Reader.file, &high);
    if (!high && (size == INVALID_FILE_SIZE || size < needed)) {
      code = SetError(ErrorReadData, Wide.dataFilePath);
    } else if (left > Reader.volumeLength) {
      Reader.bytesLeft = 0;
      code = OpenNextVolume();
    } else {
      break;
    }
  }
  CloseData();
  return code;
}

int SeekData(uint32_t offset) {
  while (offset >= Reader.baseOffset + Reader.volumeLength) {
    Reader.bytesLeft = 0;
    if (int code = OpenNextVolume()) return code;
  }
  // Reading only moves forward: data of an earlier volume cannot be reached any more.
  if (offset < Reader.baseOffset || !Reader.file) return SetError(ErrorReadData, Wide.dataFilePath);
  uint64_t position = offset - Reader.baseOffset + 4;
  if (Reader.volume == 0) position += Reader.dataStart;
  Reader.bytesLeft = Reader.volumeLength - uint32_t(offset - Reader.baseOffset);
  SeekFileTo(Reader.file, position);
  return 0;
}

// Reads at most `count` bytes of the current volume's data: never past it into what may
// follow it in the file (a signed program file's certificate table).
static DWORD ReadVolume(void* buffer, uint32_t count) {
  DWORD n = 0;
  if (count > Reader.bytesLeft) count = Reader.bytesLeft;
  if (!Reader.file || !ReadFile(Reader.file, buffer, count, &n, nullptr)) n = 0;
  Consume(n);
  return n;
}

int ReadData(void* buffer, uint32_t count, uint32_t* got) {
  DWORD n = ReadVolume(buffer, count);
  if (n < count) {
    if (int code = OpenNextVolume()) return code;
    n += ReadVolume(static_cast<uint8_t*>(buffer) + n, count - n);
  }
  *got = n;
  return 0;
}

void UnreadData(uint32_t count) {
  SeekFile(Reader.file, -int64_t(count), FILE_CURRENT);
  Reader.bytesLeft += count;
}
