/*
 * Finds out what machine an image file is for and what rights its manifest asks for, and can
 * rewrite those rights. The machine checks need just the first 4096 bytes of a file: Head reads
 * them, PeKindOf decodes them, and WarnOfMachines compares the result with the setup's
 * architecture. The manifest functions take the whole image, list its resources, and search the
 * manifest as plain text through Manifest and LevelSpan, so reading a level and replacing it agree
 * on where it stands.
 */
#include "builder/platform.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "builder/bytes.h"
#include "builder/case_key.h"
#include "builder/pe_image.h"

namespace sw {
namespace {

// The array's size counts the closing zero, hence the "- 1" where LevelSpan steps over these 7
// characters.
const char kLevelAttribute[] = "level=\"";

// The manifest's execution level: the span of its value, or npos.
std::pair<size_t, size_t> LevelSpan(const std::string& manifest) {
  size_t element = manifest.find("requestedExecutionLevel");
  if (element == std::string::npos) return {std::string::npos, 0};
  // The attribute must come before the element's closing '>', so a level attribute of a later
  // element is not taken. With level="requireAdministrator" found at 24, the result is offset 31
  // and length 20.
  size_t at = manifest.find(kLevelAttribute, element);
  size_t close = manifest.find('>', element);
  if (at == std::string::npos || at > close) return {std::string::npos, 0};
  at += sizeof kLevelAttribute - 1;
  size_t end = manifest.find('"', at);
  if (end == std::string::npos) return {std::string::npos, 0};
  return {at, end - at};
}

// Prefers the manifest named 1, the one Windows uses for a program, and falls back to the first of
// any name. The pointer leads into `resources` and is valid as long as that vector is unchanged.
const Resource* Manifest(const std::vector<Resource>& resources) {
  const ResourceId first{1, {}};
  const Resource* m = FindResource(resources, kResourceManifest, &first);
  return m ? m : FindResource(resources, kResourceManifest);
}

// The first bytes of a file: enough for the headers of any image a setup carries.
Bytes Head(const fs::path& path) {
  Bytes head(4096);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  // A file shorter than 4096 bytes ends the read in a failed state, and gcount tells how much
  // arrived. A file that cannot be opened gives an empty head, which PeKindOf reports as machine
  // 0.
  head.resize(in ? head.size() : size_t(std::max<std::streamsize>(in.gcount(), 0)));
  return head;
}

}  // namespace

PeKind PeKindOf(std::span<const uint8_t> f) {
  PeKind kind;
  if (f.size() < 0x40 || f[0] != 'M' || f[1] != 'Z') return kind;
  uint32_t pe = ReadU32(f, 0x3C);
  // Comparing pe with the size first keeps the subtraction from wrapping. The 24 bytes are the
  // signature (4) and the file header (20), which covers the field at pe + 22.
  if (pe > f.size() || f.size() - pe < 24 || ReadU32(f, pe) != 0x00004550) return kind;
  kind.machine = ReadU16(f, pe + 4);
  kind.library = ReadU16(f, pe + 22) & 0x2000;  // IMAGE_FILE_DLL
  return kind;
}

PeKind PeKindOfFile(const fs::path& path) { return PeKindOf(Head(path)); }

bool Is64BitProgram(const fs::path& path) {
  if (!EndsWithNoCase(path.filename().string(), ".exe")) return false;
  PeKind kind = PeKindOfFile(path);
  return !kind.library && (kind.machine == kMachineAmd64 || kind.machine == kMachineArm64);
}

void WarnOfMachines(const Project& p,
                    const std::function<void(const SourceLoc&, std::string)>& warn) {
  for (const FileDef& f : p.files) {
    if (f.source.empty()) continue;
    // A 32-bit setup can only be wrong about programs; an x64 one about what it puts in
    // the native System folder.
    std::string name = f.source.filename().string();
    name.insert(name.begin(), '\'');
    name += '\'';
    if (p.x64 && f.base == BaseSystem && PeKindOfFile(f.source).machine == kMachineI386)
      warn(f.source_at, name +
                            " is a 32-bit image (i386), and this x64 setup installs it into the "
                            "native System folder, where only 64-bit programs look for it: "
                            "build it for x64, or install it with another 'base'");
    else if (!p.x64 && Is64BitProgram(f.source))
      warn(f.source_at,
           name +
               " is a 64-bit program, and this setup is for 32-bit Windows (where it does "
               "not run) and installs into the places of 32-bit programs: build the setup "
               "with architecture = \"x64\"");
  }
}

std::string ExecutionLevel(std::span<const uint8_t> image) {
  std::string error;
  auto resources = ReadResources(image, &error);
  const Resource* m = resources ? Manifest(*resources) : nullptr;
  if (!m) return "";
  std::string text(m->data.begin(), m->data.end());
  auto [at, length] = LevelSpan(text);
  return at == std::string::npos ? "" : text.substr(at, length);
}

Bytes WithInvokerRights(const Bytes& image, const std::string& what) {
  std::string error;
  auto resources = ReadResources(image, &error);
  if (!resources) throw std::runtime_error(what + ": " + error);
  // Manifest returns a const pointer; comparing addresses turns it into an iterator through which
  // the data can be changed. Without a manifest the text stays empty, LevelSpan finds nothing, and
  // the throw below comes before `found` is dereferenced.
  auto found = std::find_if(resources->begin(), resources->end(),
                            [&](const Resource& r) { return &r == Manifest(*resources); });
  std::string text =
      found != resources->end() ? std::string(found->data.begin(), found->data.end()) : "";
  auto [at, length] = LevelSpan(text);
  if (at == std::string::npos)
    throw std::runtime_error(what +
                             " has no manifest that names the rights it asks for "
                             "(requestedExecutionLevel): a setup with scope = \"user\" needs one");
  // The new value may differ in length: requireAdministrator (20) becomes asInvoker (9), so the
  // resource shrinks by 11 bytes and ReplaceResources has to rebuild the section.
  text.replace(at, length, "asInvoker");
  found->data.assign(text.begin(), text.end());
  auto replaced = ReplaceResources(image, *resources, &error);
  if (!replaced) throw std::runtime_error(what + " cannot take its new manifest: " + error);
  return *replaced;
}

}  // namespace sw
