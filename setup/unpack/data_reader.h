#pragma once
// Data reader over the program file and its data volumes.
#include <windows.h>
#include <stdint.h>

// Reads up to `count` bytes at the current data position, continuing in the next data
// volume when the current one ends; false on failure. `got` receives the bytes obtained.
bool ReadData(void* buffer, uint32_t count, uint32_t* got);
// The data file the reader has open now (the packed-stream input follows it).
HANDLE DataFile();
