#pragma once
// Putting a verified temporary file in place, and files in use.
struct FileEntry;
struct FileJob;

enum : int { InUseAbort = 3, InUseRetry = 4, InUseGoOn = 5 };

// Replaces the job's destination by its temporary file (which may still be open; it is
// closed) and sets the entry's installStatus: 0, or the error code, recorded (ErrorFileInUse when the user chose to
// abort, ErrorCreateFile when the new file could not take the destination's name; the
// entry is then StatusFailed).
int PutInPlace(FileJob* job);
// What happens to a destination that cannot be removed now: InUseRetry, InUseAbort or
// InUseGoOn (scheduled for the next restart, already identical, or ignored). The
// install folder's files are a question (install/hooks.h); the job's outcome says which.
int FileInUseDialog(FileJob* job);
// A file in use will be replaced at the next system start (the finish page offers the
// restart).
extern bool RestartNeeded;

// At the next restart `source` replaces `target`, or is deleted when `target` is null.
void ScheduleReplace(const char* target, const char* source);
// `source` replaces the busy `target` at the next restart, which is then needed.
void ReplaceAtRestart(const char* target, const char* source);
// `path` holds the entry's file already: same size and checksum.
bool IsSameFile(const FileEntry* entry, const char* path);
