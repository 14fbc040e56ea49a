#pragma once
// Support for Win32 tests run under Wine: scratch folders and small file helpers.
#include <windows.h>

#include <string>

namespace w32test {

// A fresh, empty scratch folder (DOS path, with trailing backslash) for this test.
std::string ScratchFolder(const std::string& name);
bool WriteFileBytes(const std::string& path, const void* data, size_t size);
bool ReadFileBytes(const std::string& path, std::string* out);
bool FileExists(const std::string& path);

}  // namespace w32test
