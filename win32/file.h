#pragma once
// Open files of the Windows programs: the 64-bit seek, and a handle that closes itself.
// Header-only and exception-free, so that the setup program and the uninstaller share it.
#include <windows.h>
#include <stdint.h>

// What SeekFile returns when the system refuses the move: no file reaches this position.
constexpr uint64_t NoFilePosition = ~uint64_t(0);

// Moves the file pointer by `distance` from the origin `method` names (FILE_BEGIN,
// FILE_CURRENT, FILE_END), in 64 bits; returns the new position, or NoFilePosition.
__attribute__((noinline)) inline uint64_t SeekFile(HANDLE file, int64_t distance, DWORD method) {
  LONG high = LONG(distance >> 32);
  // A new position whose low half is all ones is told from a failure by the last error.
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(file, LONG(uint32_t(distance)), &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return NoFilePosition;
  return uint64_t(uint32_t(high)) << 32 | low;
}

// Moves to `position` from the start of the file; true when the file pointer is there.
inline bool SeekFileTo(HANDLE file, uint64_t position) {
  return SeekFile(file, int64_t(position), FILE_BEGIN) == position;
}

// The file pointer's position, or NoFilePosition.
inline uint64_t FilePosition(HANDLE file) { return SeekFile(file, 0, FILE_CURRENT); }

// Opens an existing file for reading, shared with other readers.
__attribute__((noinline)) inline HANDLE OpenForReading(const char* path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether `path` names a file that opens that way (it is closed again at once).
__attribute__((noinline)) inline bool CanRead(const char* path) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// A file handle closed when its owner goes; INVALID_HANDLE_VALUE when none is open.
class OwnedFile {
 public:
  OwnedFile() : handle_(INVALID_HANDLE_VALUE) {}
  explicit OwnedFile(HANDLE handle) : handle_(handle) {}
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  ~OwnedFile() { Close(); }

  HANDLE get() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  // Closes what it holds and owns `handle` from now on.
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  uint64_t Seek(int64_t distance, DWORD method) const {
    return SeekFile(handle_, distance, method);
  }
  bool SeekTo(uint64_t position) const { return SeekFileTo(handle_, position); }

 private:
  HANDLE handle_;
};
