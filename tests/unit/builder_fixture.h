#pragma once
// Shared by the builder tests: a scratch folder with a project file and a small kit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/project.h"
#include "core/archive/stub_layout.h"

namespace swtest {

namespace fs = std::filesystem;

inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// A program image as a linker lays it out: headers, then the resource section last.
inline std::vector<uint8_t> ImageWithEmptyResources() {
  std::vector<uint8_t> b(1024, 0);
  auto put16 = [&](size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, uint16_t(v)), put16(at + 2, uint16_t(v >> 16));
  };
  b[0] = 'M', b[1] = 'Z';
  put32(0x3C, 0x40);
  put32(0x40, 0x4550);
  put16(0x44, 0x14C);
  put16(0x46, 1);
  put16(0x54, 224);
  const size_t opt = 0x58;
  put16(opt, 0x10B);
  put32(opt + 8, 0x200);    // initialised data
  put32(opt + 32, 0x1000);  // section alignment
  put32(opt + 36, 0x200);   // file alignment
  put32(opt + 56, 0x2000);  // image size
  put32(opt + 60, 0x200);   // headers
  put32(opt + 92, 16);
  put32(opt + 96 + 16, 0x1000);
  put32(opt + 96 + 20, 16);
  const size_t sec = opt + 224;
  std::memcpy(&b[sec], ".rsrc", 5);
  put32(sec + 8, 16), put32(sec + 12, 0x1000), put32(sec + 16, 0x200), put32(sec + 20, 0x200);
  return b;
}

class Scratch {
 public:
  Scratch() {
    char tmpl[] = "/tmp/swbuild-XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::create_directories(dir_ / "kit");
    // A stand-in program image: the marker with its fields amid other bytes.
    std::string stub(3000, 'x');
    std::string fields = std::string(SW_STUB_MARKER) + std::string("\xB8\x0B\0\0", 4) +
                         std::string(StubWebAddressSize, '\0');
    stub.replace(1000, fields.size(), fields);
    Write("kit/setup.exe", stub);
    Write("kit/uninstall.exe", std::string(700, 'u'));
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Path(const std::string& rel) const { return dir_ / rel; }
  void Write(const std::string& rel, const std::string& content) const {
    fs::create_directories(Path(rel).parent_path());
    std::ofstream(Path(rel), std::ios::binary) << content;
  }
  // Loads project.toml; returns the error text, or "" when it is read and checked.
  std::string Load(const std::string& toml) const {
    Write("project.toml", toml);
    try {
      sw::LoadProject(Path("project.toml"));
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  // Loads and builds project.toml (with the scratch kit unless `o` names one); returns the
  // error text, or "" on success.
  std::string Build(const std::string& toml, sw::BuildSummary* summary = nullptr,
                    sw::BuildOptions o = {}) const {
    Write("project.toml", toml);
    try {
      sw::Project p = sw::LoadProject(Path("project.toml"));
      if (o.kit_dir.empty()) o.kit_dir = Path("kit");
      sw::BuildSummary s = sw::Build(p, o);
      if (summary) *summary = s;
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
};

}  // namespace swtest
