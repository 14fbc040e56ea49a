// Fuzz target: the project file reader (TOML and the schema checks) over arbitrary text.
// Every outcome is a model or a ProjectError; nothing else may escape.
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "builder/project.h"

// The project file this process writes, in a folder of its own (a pattern in a source,
// "**", looks through the project's folder), both removed when it ends.
struct ProjectFile {
  std::string folder = [] {
    char name[] = "/tmp/sw-fuzz-project-XXXXXX";
    return std::string(mkdtemp(name) ? name : "");
  }();
  std::string path = folder + "/project.toml";
  ~ProjectFile() {
    std::remove(path.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ProjectFile project;
  const std::string& path = project.path;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    sw::LoadProject(path);
  } catch (const sw::ProjectError& e) {
    if (std::string(e.what()).find(path) != 0) __builtin_trap();  // every error names the file
  }
  return 0;
}
