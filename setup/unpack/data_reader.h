#pragma once
// Data reader over the program file and its data volumes: the packed contents of every
// file form one logical byte sequence that starts behind the DataBlock header in the
// program file and goes on in SETUP.D01, SETUP.D02, ... beside it.
#include <windows.h>
#include <stdint.h>

// Opens the program file for the installation and positions it at the first data byte
// (the loaded archive's data start and L0 describe volume 0);
// false with ErrorOpenFile (subject: the path) when it cannot be opened.
bool OpenData();
// Closes the data file (after the last installed file).
void CloseData();
// Moves to a logical data offset, opening later volumes as needed: 0, ErrorCancelled (the
// user abandoned the disk prompt) or ErrorReadData (subject: the missing volume's path).
// Only moves forward: an offset in a volume before the current one is ErrorReadData.
int SeekData(uint32_t offset);
// Reads up to `count` bytes at the current data position, continuing in the next data
// volume when the current one ends; false on failure. `got` receives the bytes obtained.
bool ReadData(void* buffer, uint32_t count, uint32_t* got);
// The data file the reader has open now (the packed-stream input follows it).
HANDLE DataFile();
// Why the last ReadData failed since the last SeekData: 0 (it did not), ErrorReadData or
// ErrorCancelled.
int DataReadFailure();
