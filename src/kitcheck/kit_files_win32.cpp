#include "common/paths_win32.h"
#include "kitcheck/kit_files.h"

#include <windows.h>

bool ResolveKitFolder(const std::string& given, std::string& folder) {
  folder.clear();
  if (given.empty()) {
    if (!ReadCurrentDirectory(folder)) return false;
  } else {
    const DWORD needed = GetFullPathNameA(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    folder.assign(needed, '\0');
    const DWORD length = GetFullPathNameA(given.c_str(), needed, folder.data(), nullptr);
    if (length == 0 || length >= needed) return false;
    folder.resize(length);
  }
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool KitFileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
