// Fuzz target: the setup archive's chunk walk and every record accessor over what it
// loaded. The input is the archive itself; a stub marker naming offset 10 is put before it.
#include <cstdint>
#include <vector>

#include "builder/archive_reader.h"
#include "core/archive/entry_names.h"
#include "core/text/ascii_case.h"

// Feeds arbitrary bytes to the archive reader and touches what the accessors return, so that a bad
// offset or length shows up as a bad read. Dialog templates and language texts are walked as soon
// as OpenBytes succeeds, even when the status is not ArchiveOk; file, INI, registry and edit lists
// wait for that status. File lists of up to 64 entries also have their sorted name lookup checked
// against a plain walk.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The marker is 6 letters plus a 4-byte little-endian offset, 10 bytes in all, so offset 10 is
  // the first input byte.
  std::vector<uint8_t> bytes = {'w', 'w', 'g', 'T', ')', 'H', 10, 0, 0, 0};
  bytes.insert(bytes.end(), data, data + size);
  sw::SetupFile f;
  std::string error;
  if (!f.OpenBytes(std::move(bytes), "/nonexistent/fuzz.exe", &error)) return 0;
  const LoadedArchive& a = f.archive();
  // Volatile keeps the compiler from dropping reads whose results nothing uses.
  volatile size_t sink = 0;
  for (uint32_t i = 0; i < 40; ++i) {
    uint32_t off, len;
    if (DialogTemplateSpan(a.dialogTable.data, a.dialogTable.size, i, &off, &len))
      sink = sink + off + len;
  }
  for (int i = 0; i < a.languageCount; ++i) {
    const Language& r = a.languages[i].record;
    // Goes one list past the last, with n = 0, and two indexes past each list's end (n and n + 1):
    // LanguageText must return readable text even there.
    for (uint32_t list = 0; list <= StringListCount; ++list) {
      uint32_t n = list < StringListCount ? StringListSize(r.stringLists[list], r.end) : 0;
      for (uint32_t t = 0; t <= n + 1; ++t) sink = sink + LanguageText(&r, list, uint16_t(t))[0];
    }
    for (const char* t : {r.uninstallName, r.languageName, r.defaultFolder, r.folderKeyPath,
                          r.folderValueName, r.folderIniFile, r.folderIniSection, r.folderIniKey})
      if (t)
        while (*t) sink = sink + *t++;
  }
  if (f.status() != ArchiveOk) return 0;  // only lists of an accepted archive are walked
  for (int i = 0; i < a.languageCount; ++i) {
    const ArchiveLanguage& l = a.languages[i];
    FileListView files = LanguageFiles(&a, i);
    const FileEntry* e = files.first;
    for (uint32_t n = 0; n < files.count && n < 64; ++n, e = NextEntry(e)) {
      for (int s = 0; s < 8; ++s) sink = sink + GetEntryString(e, s)[0];
      if (const VersionBlock* v = EntryVersion(e)) sink = sink + v->versionLanguage;
      if (const FileTimesBlock* t = EntryFileTimes(e)) sink = sink + t->lastWrite.low;
      if (e->entryFlags & IsPatch) sink = sink + PatchBaseEntry(&a, e)->entrySize;
      std::vector<uint8_t> contents;
      // Entries claiming 1 MiB or more are skipped to bound time and memory; a failed extraction
      // is an acceptable outcome.
      if (e->fileSize < (1u << 20)) f.EntryContents(e, &contents, &error);
    }
    // The name index answers as the walk does, for every name the list holds.
    if (files.count <= 64) {
      std::vector<FileEntry*> table;
      for (FileEntry* t = files.first; table.size() < files.count; t = NextEntry(t))
        table.push_back(t);
      SortByTargetName(table.data(), files.count);
      for (FileEntry* t : table) {
        const char* name = GetEntryString(t, StringTargetName);
        // Needs no end check, since name comes from this list; among duplicates the earliest in
        // list order is the expected answer.
        FileEntry* first = files.first;
        while (!SameText(GetEntryString(first, StringTargetName), name)) first = NextEntry(first);
        if (FindByTargetName(table.data(), files.count, name) != first) __builtin_trap();
      }
    }
    RecordCursor c = OpenRecordList(l.iniList.data, l.iniList.size);
    IniEntry ie;
    while (NextIniEntry(&c, &ie)) sink = sink + ie.value[0];
    c = OpenRecordList(l.registryList.data, l.registryList.size);
    RegistryEntry re;
    while (NextRegistryEntry(&c, &re)) sink = sink + re.value[0] + RootKeySlot(re.root);
    c = OpenRecordList(l.fileEditList.data, l.fileEditList.size);
    FileEditEntry fe;
    while (NextFileEditEntry(&c, &fe))
      for (uint32_t k = 0; k < fe.patternLength; ++k) sink = sink + fe.pattern[k];
  }
  (void)sink;
  return 0;
}
