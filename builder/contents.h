#pragma once
// The first stage of a build: every file's contents read, checked and packed, on all
// cores, into the data in the archive's order. The data goes to a spool as it is made,
// so that the memory a build takes is bounded by a few pieces per core, not its input.
#include <cstdint>
#include <vector>

#include "builder/build.h"
#include "builder/bytes.h"
#include "builder/outputs.h"
#include "builder/pe_version.h"
#include "builder/project.h"
#include "core/codec/sha256.h"

namespace sw {

// One stored content: read once, packed once, shared by every language that carries it.
struct Content {
  uint32_t size = 0, checksum = 0, offset = 0, packed = 0;
  uint8_t digest[Sha256Size] = {};  // SHA-256 of the contents, when the setup records it
  bool has_version = false;
  FileVersion version;
  uint32_t times[6] = {};
  bool patch = false;  // the stream is a patch against the contents of files[base]
};

// What follows the uninstaller's image in one language's uninstaller entry, packed.
struct UninstallerData {
  Bytes bytes;  // as installed
  uint32_t offset = 0, packed = 0;
};

struct PackedData {
  std::vector<Content> contents;              // by index in Project::files
  std::vector<UninstallerData> uninstallers;  // by language, when the setup carries one
  // LZMA: the dictionary the setup must keep, the project's or the longest stream's
  // length when that is shorter (a small setup asks for little memory).
  uint32_t dictionary = 0;
};

// The processors this process may keep busy (its affinity, cut to a container's quota).
unsigned UsableCores();

// Packs the project's file contents in project order (the order every language installs
// them in, so the data is always read forward across volumes) into `spool`, which holds
// the data block's payload afterwards. Each language's uninstaller data comes first, when
// the setup carries an uninstaller (`uninstallers`, by language). With LZMA, files of a
// solid block share their stream: their contents' offset and packed size are the
// stream's, and each one's bytes follow the one's before it.
PackedData PackContents(const Project& p, const BuildOptions& opt,
                        const std::vector<Bytes>& uninstallers, DataSpool* spool,
                        BuildSummary* sum);

}  // namespace sw
