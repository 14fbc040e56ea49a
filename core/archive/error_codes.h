#pragma once
// Installation error codes. Each code is also the index of its message in text list 6;
// "%s" in that message stands for the error subject recorded with the code.
enum ErrorCode : int {
  ErrorNone = 0,
  ErrorReadOnlyFile = 9,
  ErrorDiskSpace = 11,
  ErrorNoMemory = 12,
  ErrorCancelled = 15,
  ErrorOpenFile = 16,
  ErrorCreateFile = 17,
  ErrorReadData = 18,
  ErrorWriteFile = 19,
  ErrorDiskFull = 20,
  ErrorChecksum = 21,
  ErrorFileInUse = 22,
};
