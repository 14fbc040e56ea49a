#pragma once
// Data reader over the program file and its data volumes: the packed contents of every
// file form one logical byte sequence that starts behind the DataBlock header in the
// program file and goes on in SETUP.D01, SETUP.D02, ... beside it.
//
// Every call that can fail returns 0 or the installation error code, which it has
// recorded with its subject (SetError) by then.
#include <windows.h>
#include <stdint.h>

// Opens the program file for the installation and positions it at the first data byte
// (the loaded archive's data start and L0 describe volume 0): 0, or ErrorOpenFile
// (subject: the path).
int OpenData();
// Closes the data file (after the last installed file).
void CloseData();
// Moves to a logical data offset, opening later volumes as needed: 0, ErrorCancelled (the
// user abandoned the disk prompt) or ErrorReadData (subject: the missing volume's path).
// Only moves forward: an offset in a volume before the current one is ErrorReadData.
int SeekData(uint32_t offset);
// Reads up to `count` bytes at the current data position, continuing in the next data
// volume when the current one's data ends (never into bytes behind it in its file); `got` receives the bytes obtained (fewer only when
// the data ends). 0, or ErrorReadData / ErrorCancelled as SeekData when the next volume
// cannot be opened.
int ReadData(void* buffer, uint32_t count, uint32_t* got);
// Gives back the last `count` bytes read (of the current volume): they are read again.
void UnreadData(uint32_t count);
// Opens the data and every volume that holds a part of the first `end` logical bytes in
// turn, each checked to be as long as its length field says (as far as `end` needs it),
// then closes the data again: 0, or ErrorOpenFile / ErrorReadData as OpenData and
// SeekData (recorded, subject the file that is missing or short).
int CheckVolumesUpTo(uint32_t end);
// The data file the reader has open now, null when none (the packed-stream input follows
// it).
HANDLE DataFile();

// Asks the user for disk `disk` (the volume number + 1), which holds a volume that cannot
// be opened: true to look again, false to give up, which cancels the installation.
typedef bool (*DiskPrompt)(uint32_t disk);
// The user interface sets the prompt while it shows the installation. Only a setup run
// from removable media asks; without a prompt a missing volume is ErrorReadData.
void SetDiskPrompt(DiskPrompt prompt);
