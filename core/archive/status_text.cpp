// The texts of the walk's outcomes, for the tools: the Windows programs never name a
// status, so these texts stay out of their images.
#include "core/archive/archive.h"

// Maps the integer outcome of an archive walk to a phrase for a tool's message. Each branch
// returns a string literal, so the pointer is never null, stays valid for the whole run and must
// not be freed. The phrases are fragments without a capital or a full stop, ready to follow other
// words.
const char* ArchiveStatusText(int status) {
  switch (status) {
    case ArchiveOk:
      return "loaded";
    case ArchiveReadFailed:
      return "the file ends, or cannot be read, before the data block";
    case ArchiveNoMemory:
      return "a chunk is too large for the memory available";
    case ArchiveBadPacked:
      return "a packed chunk fails to decode, or claims more than its bytes can decode to";
    case ArchiveTooManyLanguages:
      // The limit is spelled out in this text, so changing it also means changing the words here.
      return "more than six language blocks";
    case ArchiveNoLanguage:
      return "a language chunk stands before the first language block";
    case ArchiveBadLanguageBlock:
      return "a language block is shorter than its fixed part";
    case ArchiveBadFileList:
      return "a file list's entries do not fit in it";
    case ArchiveBadEntryList:
      return "an INI, registry or file-edit list's records do not fit in it";
    case ArchiveBadPatchBase:
      return "a patch entry names a base entry that does not exist";
    case ArchiveBadDefaultLanguage:
      return "the default language does not exist";
    case ArchiveTooLarge:
      return "the chunks claim more than 64 MiB in all";
    case ArchiveBadDigests:
      return "a language's file digests are not one for each of its file entries";
    case ArchiveBadCodec:
      return "the data codec chunk is damaged, names an unknown codec or a dictionary over 64 MiB";
    // The parameter is a plain int, so a value without a case is possible and lands here.
    default:
      return "unreadable";
  }
}
