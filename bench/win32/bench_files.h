/*
 * Makes repeatable test data, writes it to disk, clears folder trees and reads a high-resolution
 * clock. Contents depends only on its size and seed, so a caller can build the same bytes again
 * instead of keeping them. WriteFileBytes hands its open file to WriteAll, which can also be
 * called repeatedly on one handle to append blocks.
 */
#pragma once
// What the Win32 benchmarks share: file contents, writing and removing files, a clock.
#include <windows.h>
#include <stdint.h>

#include <string>

namespace bench {

// Text-like contents that differ from file to file: words in a random order with a
// random number now and then (about a third of its size when packed).
inline std::string Contents(size_t size, uint32_t seed) {
  static const char* const words[] = {
      "setup ",    "install ", "folder ", "file ",     "the ",     "of ",       "and ",
      "to ",       "program ", "data ",   "volume ",   "disk ",    "window ",   "system ",
      "registry ", "value ",   "key ",    "shortcut ", "version ", "language ", "restart ",
      "copy ",     "space ",   "drive ",  "path ",     "name ",    "error ",    "message ",
      "page ",     "wizard ",  "finish ", "cancel "};
  std::string s;
  // The last pass starts below size and adds at most 11 characters (a 9-character word and a line
  // break), so the string never regrows.
  s.reserve(size + 16);
  uint32_t x = seed * 2654435761u + 7;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    if ((x >> 24) < 24) {
      char number[16];
      // x >> 8 is at most 16777215: 8 digits, a space and the terminator fit in 16 bytes.
      wsprintfA(number, "%u ", x >> 8);
      s += number;
    } else {
      s += words[(x >> 16) % (sizeof words / sizeof *words)];
    }
    if ((x >> 12 & 15) == 0) s += "\r\n";
  }
  s.resize(size);
  return s;
}

inline bool WriteAll(HANDLE f, const std::string& s) {
  DWORD w = 0;
  // A short write counts as failure; an empty string succeeds without a call.
  return s.empty() || (WriteFile(f, s.data(), DWORD(s.size()), &w, nullptr) && w == s.size());
}

inline bool WriteFileBytes(const std::string& path, const std::string& s) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(f, s);
  CloseHandle(f);
  return ok;
}

// Only the difference of two readings means anything.
inline double Now() {
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  return double(c.QuadPart) / double(f.QuadPart);
}

// Works depth first, since RemoveDirectoryA takes only empty folders; failures go unreported.
inline void RemoveFolder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveFolder(path);
      else {
        // DeleteFileA refuses read-only files.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace bench
