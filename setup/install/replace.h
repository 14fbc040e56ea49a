#pragma once
// Putting a verified temporary file in place, and files in use.
struct FileEntry;

enum : int { InUseAbort = 3, InUseRetry = 4, InUseGoOn = 5 };

// Replaces TargetPath by `temporary` and sets the entry's installStatus (StatusFailed when
// it could not be put in place).
void PutInPlace(FileEntry* entry, const char* temporary);
// What happens to a destination that cannot be removed now: InUseRetry, InUseAbort or
// InUseGoOn (scheduled for the next restart, already identical, or ignored).
int FileInUseDialog(FileEntry* entry, const char* temporary);
// At the next restart `source` replaces `target`, or is deleted when `target` is null.
void ScheduleReplace(const char* target, const char* source);
// TargetPath holds the entry's file already: same size and checksum.
bool IsSameFile(const FileEntry* entry);
