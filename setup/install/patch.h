#pragma once
// Rebuilding a file from its base file by the patch stored as a patch entry's data.
struct FileJob;

// Rebuilds the job's entry from its base contents, which the job's temporary file holds,
// into temporary.$AA (or $AB, ... when taken), checks it against the entry's checksum and
// puts it in the temporary file's place. 0, or the error code, recorded with its subject
// (the destination for data that cannot make the file); no output is left behind then,
// and the temporary file stays as it was. Progress moves from the job's progress before
// to its progress after.
int ApplyPatch(const FileJob* job);
