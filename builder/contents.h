#pragma once
// The first stage of a build: every file's contents read, checked and packed, on all
// cores, into the data in the archive's order. The data goes to a spool as it is made,
// so that the memory a build takes is bounded by a few pieces per core, not its input.
#include <cstdint>
#include <vector>

#include "builder/build.h"
#include "builder/outputs.h"
#include "builder/pe_version.h"
#include "builder/project.h"

namespace sw {

// One stored content: read once, packed once, shared by every language that carries it.
struct Content {
  uint32_t size = 0, checksum = 0, offset = 0, packed = 0;
  bool has_version = false;
  FileVersion version;
  uint32_t times[6] = {};
  bool patch = false;  // the stream is a patch against the contents of files[base]
};

struct PackedData {
  std::vector<Content> contents;  // by index in Project::files
  // The uninstaller's data: the packed spare bytes its entry is rebuilt with.
  uint32_t uninstaller_offset = 0, uninstaller_packed = 0;
};

// The processors this process may keep busy (its affinity, cut to a container's quota).
unsigned UsableCores();

// Packs the project's file contents in project order (the order every language installs
// them in, so the data is always read forward across volumes) into `spool`, which holds
// the data block's payload afterwards. The uninstaller's spare bytes come first, when
// the setup carries it (`uninstaller_spare` bytes).
PackedData PackContents(const Project& p, const BuildOptions& opt, uint32_t uninstaller_spare,
                        DataSpool* spool, BuildSummary* sum);

}  // namespace sw
