// The data reader: one logical byte sequence over the program file and its volumes.
#include "unpack/data_reader.h"

#include "core/archive/error_codes.h"
#include "install/paths.h"
#include "install/text.h"
#include "startup/run_state.h"
#include "ui/wizard.h"
#include "win32/file.h"

namespace {
struct DataReader {
  uint32_t volume;        // 0 = the program file
  uint64_t baseOffset;    // logical offset of the current volume's first data byte
  uint32_t volumeLength;  // length field of the current volume
  uint32_t bytesLeft;     // data bytes of the current volume not yet delivered
  uint32_t dataStart;     // position of L0 in the program file
  HANDLE file;
  int failure;            // why the last volume could not be opened: 0 or an error code
};
DataReader Reader = {0, 0, 0, 0, 0, INVALID_HANDLE_VALUE, 0};
}  // namespace

static void CloseFile() {
  if (Reader.file != INVALID_HANDLE_VALUE) CloseHandle(Reader.file);
  Reader.file = INVALID_HANDLE_VALUE;
}

static void Consume(uint32_t n) { Reader.bytesLeft = n > Reader.bytesLeft ? 0 : Reader.bytesLeft - n; }

HANDLE DataFile() { return Reader.file; }

int DataReadFailure() { return Reader.failure; }

void CloseData() { CloseFile(); }

bool OpenData() {
  CloseFile();
  Reader.volume = 0;
  Reader.baseOffset = 0;
  Reader.dataStart = Archive.dataStart;
  Reader.volumeLength = Reader.bytesLeft = Archive.dataLength;
  lstrcpynA(Wide.dataFilePath, Wide.programPath, PathSize);
  HANDLE file = OpenForReading(Wide.dataFilePath);
  if (file == INVALID_HANDLE_VALUE) {
    SetError(ErrorOpenFile, Wide.dataFilePath);
    return false;
  }
  Reader.file = file;
  SeekFileTo(file, uint64_t(Reader.dataStart) + 4);
  return true;
}

// Asks for the disk of the wanted volume: true to try again, false when the user
// confirmed the cancellation (the installation is then cancelled like the progress
// page's Cancel).
static bool AskForDisk() {
  char message[1025];
  FormatOne(message, GetText(TextDiskPrompt), 'd', nullptr, Reader.volume + 1);
  if (ShowMessage(message, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) return true;
  if (ShowMessage(GetText(TextCancelInstallQuestion), MB_YESNO | MB_ICONQUESTION) != IDYES) return true;
  ShowMessage(GetText(TextErrorCancelled), MB_ICONINFORMATION);
  Reader.failure = ErrorCancelled;
  PageResult = ResultCancel;
  DropEndOfRunActions();
  return false;
}

// Opens the next volume, or reopens the current one where its read fell short (for
// instance because the disk was taken out). Returns the new data file or none.
static HANDLE OpenNextVolume() {
  CloseFile();
  Reader.failure = ErrorReadData;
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
          return Reader.file = file;
        }
        if (SeekFileTo(file, start + 4 + consumed)) return Reader.file = file;
        CloseHandle(file);
        Reader.volumeLength = Reader.bytesLeft = 0;
        return INVALID_HANDLE_VALUE;
      }
      CloseHandle(file);
    }
    if (!Wide.removableMedia || !AskForDisk()) return INVALID_HANDLE_VALUE;
  }
}

int SeekData(uint32_t offset) {
  while (offset >= Reader.baseOffset + Reader.volumeLength) {
    Reader.bytesLeft = 0;
    if (OpenNextVolume() == INVALID_HANDLE_VALUE) {
      int code = Reader.failure;
      SetError(code, code == ErrorReadData ? Wide.dataFilePath : nullptr);
      return code;
    }
  }
  // Reading only moves forward: data of an earlier volume cannot be reached any more.
  Reader.failure = 0;
  if (offset < Reader.baseOffset || Reader.file == INVALID_HANDLE_VALUE) {
    SetError(ErrorReadData, Wide.dataFilePath);
    return ErrorReadData;
  }
  uint64_t position = offset - Reader.baseOffset + 4;
  if (Reader.volume == 0) position += Reader.dataStart;
  Reader.bytesLeft = Reader.volumeLength - uint32_t(offset - Reader.baseOffset);
  SeekFileTo(Reader.file, position);
  return 0;
}

bool ReadData(void* buffer, uint32_t count, uint32_t* got) {
  DWORD n = 0;
  if (Reader.file == INVALID_HANDLE_VALUE || !ReadFile(Reader.file, buffer, count, &n, nullptr))
    n = 0;
  Consume(n);
  if (n < count) {
    if (OpenNextVolume() == INVALID_HANDLE_VALUE) return false;
    Reader.failure = 0;
    DWORD more = 0;
    if (!ReadFile(Reader.file, static_cast<uint8_t*>(buffer) + n, count - n, &more, nullptr))
      more = 0;
    Consume(more);
    n += more;
  }
  *got = n;
  return true;
}
