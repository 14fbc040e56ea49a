/*
 * Breaks the size of a setup program down by program image, chunk kind and data block, then by
 * language and by stored file. RunInspectSizes opens the setup, MeasureSizes fills a SizeBreakdown
 * from it, and SizesText or SizesJson turn that into output without reading the setup again.
 * MeasureSizes first proves that the chunks lie end to end up to the data block, because the sums
 * rest on it. Counted() adds up the parts that do not overlap, and its comparison with the file's
 * size decides the exit code.
 */
#include "builder/inspect_sizes.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "builder/archive_reader.h"
#include "builder/signature.h"
#include "builder/sizes.h"

namespace sw {
namespace {

// Chunks that belong to the language the last LanguageBlock before them opened: those
// the walk refuses before the first one, the block itself, and those it passes over there.
bool LanguageScope(uint16_t id) {
  return IsLanguageChunk(id) || id == ChunkLanguageBlock || id == ChunkLanguageCodePage ||
         id == ChunkFileDigests;
}

// A zero `whole` gives 0.0% instead of a division by zero; 50 of 200 gives " 25.0%".
std::string Percent(uint64_t part, uint64_t whole) {
  char b[16];
  std::snprintf(b, sizeof b, "%5.1f%%", whole ? 100.0 * double(part) / double(whole) : 0.0);
  return b;
}

std::string Ratio(uint64_t packed, uint64_t unpacked) {
  // Empty content has no ratio; the dash is padded to six characters, as wide as "100.0%", to keep
  // the column aligned.
  if (!unpacked) return "     -";
  return Percent(packed, unpacked);
}

std::string Row(const std::string& label, uint64_t bytes, uint64_t whole,
                const std::string& more = "") {
  char b[160];
  std::snprintf(b, sizeof b, "  %-34s %14s %s", label.c_str(), Grouped(bytes).c_str(),
                Percent(bytes, whole).c_str());
  // `more` is joined outside the fixed buffer, so its length is not bound by it.
  return std::string(b) + (more.empty() ? "" : "  " + more) + "\n";
}

}  // namespace

uint64_t SizeBreakdown::Counted() const {
  // The signature is left out because its bytes already lie within after_data, and the volumes
  // because they are separate files.
  uint64_t n = image + data_header + data_in_file + after_data;
  for (const ChunkKindSize& c : chunks) n += c.bytes;
  return n;
}

bool MeasureSizes(SetupFile& f, SizeBreakdown* out, std::string* error) {
  const LoadedArchive& a = f.archive();
  std::error_code ec;
  uint64_t file_size = std::filesystem::file_size(f.path(), ec);
  // dataStart is the position just behind the data block's chunk header, where the four-byte
  // length field sits; the data itself follows that field. Neither result means anything until the
  // checks gathered in `why` have passed, so the walk below tests `why` before it uses data_chunk.
  uint64_t data_chunk = uint64_t(a.dataStart) - ChunkHeaderSize;
  uint64_t data_end = uint64_t(a.dataStart) + 4 + a.dataLength;
  // The first test that fails gives the reason, and a non-empty `why` turns off the checks that
  // come after it.
  std::string why = f.status() != ArchiveOk ? ArchiveStatusText(f.status())
                    : !a.hasDataBlock       ? "no data block"
                    : !a.complete || data_end > file_size || a.dataStart < f.stubSize() + 8
                        ? "the data block runs past the file's end"
                        : "";
  // The walk meets the chunks end to end, from the image's end to the data block.
  uint64_t at = f.stubSize();
  for (const SetupFile::ChunkInfo& c : f.chunks()) {
    if (!why.empty() || c.position >= data_chunk) break;
    // Each chunk must start where the one before it ended, its header included; a gap or an
    // overlap would make the sums by kind wrong.
    if (c.position != at) why = "its chunks do not lie end to end";
    at = uint64_t(c.position) + ChunkHeaderSize + c.header.length;
  }
  // This catches a gap between the last chunk and the data block, and also a file with no chunks
  // before the block, where `at` is still the end of the image.
  if (why.empty() && at != data_chunk) why = "its chunks do not end where the data block begins";
  if (!why.empty()) {
    *error = f.path().string() + ": the archive cannot be measured: " + why +
             " (inspect --verify says more)";
    return false;
  }
  // The result is built here and moved to `out` at the very end, so a failure above leaves `out`
  // untouched.
  SizeBreakdown s;
  s.file_size = file_size;
  s.image = f.stubSize();
  // One entry per language in archive order, so a language's number is also its index in
  // s.languages.
  for (int i = 0; i < a.languageCount; ++i) {
    LanguageSize l;
    const char* name = a.languages[i].record.languageName;
    l.name = name ? ArchiveTextUtf8(name, f.CodePage(i)) : "language " + std::to_string(i);
    s.languages.push_back(l);
  }
  // The chunks in file order: each from its header to the next one's.
  const auto& chunks = f.chunks();
  // Stays -1 until the first language block, so chunks before it count towards their kind but
  // towards no language.
  int language = -1;
  // The loop below stops at the data block, so its header and length field are counted here.
  s.data_header = ChunkHeaderSize + 4;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const SetupFile::ChunkInfo& c = chunks[i];
    if (c.position >= data_chunk) break;
    uint64_t bytes = ChunkHeaderSize + uint64_t(c.header.length);
    const char* known = ChunkName(c.header.id);
    char skipped[32];
    // An id without a name gets its number as the name, so that different unknown ids are not
    // lumped together; 0x0123 becomes "(skipped) 0x0123".
    std::snprintf(skipped, sizeof skipped, "(skipped) 0x%04X", c.header.id);
    std::string name = known ? known : skipped;
    // Kinds are kept in the order in which they first appear in the file.
    auto kind = std::find_if(s.chunks.begin(), s.chunks.end(),
                             [&](const ChunkKindSize& k) { return k.name == name; });
    if (kind == s.chunks.end()) {
      s.chunks.push_back({name, c.header.id});
      kind = s.chunks.end() - 1;
    }
    ++kind->count;
    kind->bytes += bytes;
    uint8_t unpacked[4];
    // A packed chunk starts with its unpacked size in four bytes. If they are absent or cannot be
    // read, the chunk counts with its stored length. A kind with a 100-byte chunk packed from 300
    // and a plain one of 50 thus shows 350 unpacked.
    bool packed = (c.header.flags & ChunkPacked) && c.header.length >= 4 &&
                  f.ReadProgram(uint64_t(c.position) + ChunkHeaderSize, unpacked, 4);
    kind->packed = kind->packed || packed;
    kind->unpacked += packed ? ReadU32(unpacked) : c.header.length;
    // Advances before the scope test, so that a block is charged to the language it opens. An
    // empty block opens none, and the range test below keeps surplus blocks from indexing past the
    // list.
    if (c.header.id == ChunkLanguageBlock && c.header.length) ++language;
    if (LanguageScope(c.header.id) && language >= 0 && language < a.languageCount) {
      LanguageSize& l = s.languages[size_t(language)];
      if (c.header.id == ChunkLanguageBlock || c.header.id == ChunkLanguageCodePage)
        l.texts += bytes;
      else if (c.header.id == ChunkFileList || c.header.id == ChunkFileDigests)
        l.file_list += bytes;
      else
        l.other += bytes;
    }
  }
  s.data_in_file = a.dataLength;
  s.after_data = s.file_size > data_end ? s.file_size - data_end : 0;
  SignatureInfo sig = ReadSignature(f.path());
  // The table counts only if it starts behind the data, and it is clipped at the file's end: in a
  // file of 1000 bytes, a 200-byte table at 900 counts as 100. The signature therefore never
  // exceeds after_data.
  if (sig.present && sig.table_start >= data_end && sig.table_start <= s.file_size)
    s.signature = std::min<uint64_t>(sig.table_size, s.file_size - sig.table_start);
  s.data_total = a.dataLength;
  for (const std::filesystem::path& v : f.Volumes()) {
    VolumeSize vs;
    vs.path = v;
    vs.size = std::filesystem::file_size(v, ec);
    // Clipped for a volume shorter than its length field, so that the subtraction below cannot
    // wrap: 3 bytes give a field of 3 and no data.
    vs.length_field = std::min<uint64_t>(4, vs.size);
    vs.data = vs.size - vs.length_field;
    s.data_total += vs.data;
    s.volumes.push_back(vs);
  }

  // The data by file: each stored content once, however many languages install it.
  std::map<std::pair<uint64_t, uint64_t>, size_t> seen;
  for (int i = 0; i < a.languageCount; ++i) {
    FileListView list = LanguageFiles(&a, i);
    const FileEntry* e = list.first;
    for (uint32_t n = 0; n < list.count; ++n, e = NextEntry(e)) {
      if (e->entryKind == KindFolder || e->entryKind == KindSourceFile) continue;
      // Entries with the same offset and packed size share one stored content, named after the
      // first entry met. The size is part of the key so that an empty entry is kept apart from
      // another at the same offset.
      auto key = std::make_pair(uint64_t(e->dataOffset), uint64_t(e->packedSize));
      auto at = seen.find(key);
      if (at == seen.end()) {
        FileSize fs;
        fs.name = ArchiveTextUtf8(GetEntryString(e, StringTargetName), f.CodePage(i));
        fs.offset = e->dataOffset;
        fs.packed = e->packedSize;
        fs.unpacked = e->fileSize;
        fs.uninstaller = e->entryFlags & IsUninstaller;
        // The uninstaller installs its image (a chunk) before its own data.
        if (fs.uninstaller && a.uninstallerImage.data && e->fileSize >= a.uninstallerImage.size)
          fs.unpacked = e->fileSize - a.uninstallerImage.size;
        if (e->entryFlags & IsPatch) {
          fs.patch = true;
          // Without a base entry the file is still listed as a patch, only without the base's name
          // and size.
          if (const FileEntry* base = f.Entry(i, e->baseEntryIndex)) {
            fs.base = ArchiveTextUtf8(GetEntryString(base, StringTargetName), f.CodePage(i));
            fs.base_size = base->fileSize;
          }
        }
        // The map holds an index, not a pointer, since push_back may move the elements; the size
        // before the push is the new element's index.
        at = seen.emplace(key, s.files.size()).first;
        s.files.push_back(fs);
      }
      FileSize& fs = s.files[at->second];
      // Languages are visited one after the other, so comparing with the last name is enough when
      // one language lists the same content twice.
      if (fs.languages.empty() || fs.languages.back() != s.languages[size_t(i)].name)
        fs.languages.push_back(s.languages[size_t(i)].name);
    }
  }
  for (const FileSize& fs : s.files) {
    s.data_of_files += fs.packed;
    // Content shared by several languages belongs to none of them: with 100 bytes shared and 40
    // used by one language, data_of_files is 140 and that language's own_data 40.
    if (fs.languages.size() != 1) continue;
    for (LanguageSize& l : s.languages)
      if (l.name == fs.languages[0]) {
        l.own_data += fs.packed;
        ++l.own_files;
        break;
      }
  }
  // Sorting must wait until here, because it invalidates the indexes held in `seen`. Files of
  // equal size keep the order in which they were met.
  std::stable_sort(s.files.begin(), s.files.end(),
                   [](const FileSize& x, const FileSize& y) { return x.packed > y.packed; });
  *out = std::move(s);
  return true;
}

namespace {

nlohmann::ordered_json SizesJson(const SizeBreakdown& s, const std::filesystem::path& setup) {
  using nlohmann::ordered_json;
  // The ordered type keeps the keys in the order they are added.
  ordered_json j;
  j["file"] = setup.string();
  j["fileSize"] = s.file_size;
  j["programImage"] = s.image;
  ordered_json chunks = ordered_json::array();
  for (const ChunkKindSize& c : s.chunks)
    chunks.push_back({{"name", c.name},
                      {"count", c.count},
                      {"bytes", c.bytes},
                      {"packed", c.packed},
                      {"unpacked", c.unpacked}});
  j["chunks"] = chunks;
  j["dataBlockHeader"] = s.data_header;
  j["dataInFile"] = s.data_in_file;
  j["afterData"] = s.after_data;
  j["signature"] = s.signature;
  j["counted"] = s.Counted();
  j["addsUp"] = s.Counted() == s.file_size;
  ordered_json languages = ordered_json::array();
  for (const LanguageSize& l : s.languages)
    languages.push_back({{"name", l.name},
                         {"texts", l.texts},
                         {"fileList", l.file_list},
                         {"otherRecords", l.other},
                         {"ownFiles", l.own_files},
                         {"ownData", l.own_data}});
  j["languages"] = languages;
  ordered_json files = ordered_json::array();
  for (const FileSize& f : s.files) {
    ordered_json fj = {{"name", f.name},         {"languages", f.languages},
                       {"dataOffset", f.offset}, {"packed", f.packed},
                       {"unpacked", f.unpacked}, {"uninstaller", f.uninstaller},
                       {"patch", f.patch}};
    if (f.patch) fj["base"] = {{"name", f.base}, {"size", f.base_size}};
    files.push_back(fj);
  }
  // The min keeps "unassigned" from wrapping below zero: entries naming 120 bytes of a total of
  // 100 give 0.
  j["data"] = {{"total", s.data_total},
               {"ofFiles", s.data_of_files},
               {"unassigned", s.data_total - std::min(s.data_total, s.data_of_files)},
               {"files", files}};
  ordered_json volumes = ordered_json::array();
  for (const VolumeSize& v : s.volumes)
    volumes.push_back({{"path", v.path.string()},
                       {"size", v.size},
                       {"lengthField", v.length_field},
                       {"data", v.data}});
  j["volumes"] = volumes;
  return j;
}

std::string SizesText(const SizeBreakdown& s, const std::filesystem::path& setup) {
  const uint64_t whole = s.file_size;
  std::string o = setup.string() + ": " + Grouped(whole) + " bytes\n";
  o += Row("program image", s.image, whole);
  for (const ChunkKindSize& c : s.chunks) {
    std::string more = std::to_string(c.count) + (c.count == 1 ? " chunk" : " chunks");
    if (c.packed) more += ", packed from " + Grouped(c.unpacked);
    o += Row(c.name, c.bytes, whole, more);
  }
  o += Row("DataBlock header and length", s.data_header, whole);
  // data_total starts as the data in this file and grows only by the volumes, so the difference is
  // what the volumes hold.
  o += Row(
      "data", s.data_in_file, whole,
      s.volumes.empty() ? "" : "and " + Grouped(s.data_total - s.data_in_file) + " in the volumes");
  // The signature and the row after it split after_data between them, so the rows still add up to
  // the total: 120 bytes behind the data with a signature of 100 leave 20 others.
  if (s.signature) o += Row("code signature", s.signature, whole);
  if (s.after_data > s.signature)
    o += Row("other bytes after the data", s.after_data - s.signature, whole);
  o += Row("total", s.Counted(), whole,
           s.Counted() == whole ? "= the file's size" : "NOT the file's size");
  o += "\nlanguages (bytes in the program file; data: files only that language installs):\n";
  for (const LanguageSize& l : s.languages)
    o += "  " + l.name + ": texts " + Grouped(l.texts) + ", file list " + Grouped(l.file_list) +
         ", other records " + Grouped(l.other) + "; data " + Grouped(l.own_data) + " in " +
         std::to_string(l.own_files) + (l.own_files == 1 ? " file" : " files") + "\n";
  o += "\ndata by file, largest first (" + Grouped(s.data_total) + " bytes of data):\n";
  char b[200];
  std::snprintf(b, sizeof b, "  %14s %14s %6s  %s\n", "packed", "unpacked", "ratio", "file");
  o += b;
  for (const FileSize& f : s.files) {
    std::string what = f.name;
    if (f.uninstaller) what += " (the uninstaller's own data; its image is a chunk)";
    if (f.patch) what += " (a patch against " + f.base + ", " + Grouped(f.base_size) + " bytes)";
    // With a single language the names would be the same on every line, so they are left out.
    if (s.languages.size() > 1) {
      std::string langs;
      for (const std::string& l : f.languages) langs += (langs.empty() ? "" : ", ") + l;
      what += " [" + langs + "]";
    }
    std::snprintf(b, sizeof b, "  %14s %14s %6s  ", Grouped(f.packed).c_str(),
                  Grouped(f.unpacked).c_str(), Ratio(f.packed, f.unpacked).c_str());
    // The name is appended outside the buffer, so a long path is not cut off.
    o += b + what + "\n";
  }
  if (s.data_total > s.data_of_files)
    o += "  " + Grouped(s.data_total - s.data_of_files) + " bytes of data no file entry names\n";
  bool patches =
      std::any_of(s.files.begin(), s.files.end(), [](const FileSize& f) { return f.patch; });
  if (patches) {
    o += "\npatches against their bases:\n";
    for (const FileSize& f : s.files)
      if (f.patch)
        o += "  " + f.name + ": " + Grouped(f.packed) + " bytes of patch for " +
             Grouped(f.unpacked) + " bytes (" + Ratio(f.packed, f.unpacked) + "), from " + f.base +
             " (" + Grouped(f.base_size) + " bytes)\n";
  }
  // Volumes are listed after the total because their bytes are not part of the program file's
  // size.
  if (!s.volumes.empty()) {
    o += "\ndata volumes (apart from the program file):\n";
    for (const VolumeSize& v : s.volumes)
      o += "  " + v.path.filename().string() + ": " + Grouped(v.size) +
           " bytes: " + Grouped(v.length_field) + " of length field, " + Grouped(v.data) +
           " of data\n";
  }
  return o;
}

}  // namespace

int RunInspectSizes(const std::filesystem::path& setup, bool json, const Print& print,
                    std::string* error) {
  // Returns 2 when the setup cannot be opened and 1 when it cannot be measured, both with `error`
  // set by the callee and nothing printed. A breakdown that does not add up to the file's size is
  // still printed, but also returns 1.
  SetupFile f;
  if (!f.Open(setup, error)) return 2;
  SizeBreakdown s;
  if (!MeasureSizes(f, &s, error)) return 1;
  print(json ? SizesJson(s, f.path()).dump(2) + "\n" : SizesText(s, f.path()));
  return s.Counted() == s.file_size ? 0 : 1;
}

}  // namespace sw
