#pragma once
// `setwright inspect --sizes`: where a setup's bytes go. Every byte of the program file is
// counted once, in the order the archive walk meets it: the program image, each chunk (by
// kind and, for a language's chunks, by language), the data block with the data by file,
// and whatever follows the data (a code signature). The figures add up to the file's size;
// the data volumes are counted apart, each to its own size.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/archive_reader.h"
#include "builder/inspect.h"

namespace sw {

struct ChunkKindSize {
  std::string name;  // the chunk's name, or "(skipped) 0xNNNN" for an id nothing reads
  uint32_t id = 0;
  uint32_t count = 0;
  uint64_t bytes = 0;     // headers and payloads, as stored
  uint64_t unpacked = 0;  // of the packed ones: their size unpacked; the stored ones as stored
  bool packed = false;    // at least one of them is packed
};

struct LanguageSize {
  std::string name;
  uint64_t texts = 0;      // its LanguageBlock (names, folder rules, string lists) and code page
  uint64_t file_list = 0;  // its FileList and the files' digests
  uint64_t other = 0;      // its INI, registry, file-edit, registration and removal records
  uint64_t own_data = 0;   // packed data of files no other language installs
  uint32_t own_files = 0;
};

struct FileSize {
  std::string name;                    // the target name (of the first language that has it)
  std::vector<std::string> languages;  // the languages that install it
  uint64_t offset = 0;                 // in the data
  uint64_t packed = 0, unpacked = 0;
  bool patch = false, uninstaller = false;
  std::string base;        // a patch's base: its target name
  uint64_t base_size = 0;  // and its size as installed
};

struct VolumeSize {
  std::filesystem::path path;
  uint64_t size = 0;          // of the file
  uint64_t length_field = 4;  // the u32 in front of its data
  uint64_t data = 0;          // the rest
};

struct SizeBreakdown {
  uint64_t file_size = 0;
  uint64_t image = 0;                 // the program image (the stub)
  std::vector<ChunkKindSize> chunks;  // in order of first appearance; the data block apart
  uint64_t data_header = 0;           // the data block's chunk header and its length field
  uint64_t data_in_file = 0;          // data bytes in the program file (L0)
  uint64_t after_data = 0;            // bytes behind the data block
  uint64_t signature = 0;             // of them, the code signature's certificate table
  std::vector<LanguageSize> languages;
  std::vector<FileSize> files;  // distinct data, largest packed first
  uint64_t data_total = 0;      // in the program file and every volume
  uint64_t data_of_files = 0;   // of it, the data the files' entries name
  std::vector<VolumeSize> volumes;
  // image + chunks + data_header + data_in_file + after_data
  uint64_t Counted() const;
};

// Measures `f`. False with `error` when the archive cannot be walked to its data (a
// damaged or incomplete setup: inspect --verify says more).
bool MeasureSizes(SetupFile& f, SizeBreakdown* out, std::string* error);

// The inspect --sizes report of `setup`, as a table or JSON. Exit code as RunInspect's:
// 0, 1 when the archive cannot be measured, 2 when the file is no setup program.
int RunInspectSizes(const std::filesystem::path& setup, bool json, const Print& print,
                    std::string* error);

}  // namespace sw
