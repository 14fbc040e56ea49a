#pragma once
// For which Windows and for whom a setup installs ([setup] architecture, scope and
// shortcuts, the Platform chunk): what the builder does beside writing the chunk.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "builder/project.h"

namespace sw {

enum : uint16_t { kMachineI386 = 0x14C, kMachineAmd64 = 0x8664, kMachineArm64 = 0xAA64 };

struct PeKind {
  uint16_t machine = 0;  // 0: not a program or library image
  bool library = false;  // a DLL rather than a program
};

// What the first bytes of a file (its headers: a few KB) say it is.
PeKind PeKindOf(std::span<const uint8_t> head);
// The same read from the file at `path` (none when it cannot be read).
PeKind PeKindOfFile(const fs::path& path);
// A program (.exe) that runs on 64-bit Windows only: the builder warns of one that a
// setup for 32-bit Windows installs, and `init` gives a folder with one an x64 setup.
bool Is64BitProgram(const fs::path& path);

// Warns, through `warn`, of images that would not run where the setup puts them: a
// 32-bit image an x64 setup installs into the System folder, where only 64-bit programs
// look, and a 64-bit program a setup for 32-bit Windows installs.
void WarnOfMachines(const Project& p,
                    const std::function<void(const SourceLoc&, std::string)>& warn);

// The execution level the image's manifest asks for ("requireAdministrator",
// "asInvoker", ...); empty when it has no manifest or the manifest names none.
std::string ExecutionLevel(std::span<const uint8_t> image);

// The image with its manifest asking for the rights of whoever starts it instead of an
// administrator's (a setup with scope = "user", and the uninstaller it carries): the
// system then neither asks for an administrator nor starts it elevated. Throws
// std::runtime_error with `what` when the image has no manifest naming an execution level
// (without one, the system would take a program called setup for an installer and ask for
// an administrator all the same).
std::vector<uint8_t> WithInvokerRights(const std::vector<uint8_t>& image, const std::string& what);

}  // namespace sw
