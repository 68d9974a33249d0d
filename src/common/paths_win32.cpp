#include "common/paths_win32.h"

#include <windows.h>

bool ReadCurrentDirectory(std::string& directory) {
  directory.clear();
  DWORD capacity = MAX_PATH;
  // The directory may change between the calls, so ask until it fits.
  for (int attempt = 0; attempt < 8; ++attempt) {
    directory.assign(capacity, '\0');
    const DWORD length = GetCurrentDirectoryA(capacity, directory.data());
    if (length == 0) break;
    if (length < capacity) {  // fitted: length excludes the NUL
      directory.resize(length);
      return true;
    }
    capacity = length;  // too small: length is the size needed, NUL included
  }
  directory.clear();
  return false;
}

bool ReadOwnFolder(std::string& folder) {
  folder.clear();
  for (DWORD capacity = MAX_PATH; capacity <= 32768 * 2; capacity *= 2) {
    std::string path(capacity, '\0');
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), capacity);
    if (length == 0) return false;
    if (length >= capacity) continue;  // cut: try a larger buffer
    path.resize(length);
    const auto slash = path.find_last_of('\\');
    if (slash == std::string::npos) return false;
    folder = path.substr(0, slash);
    return true;
  }
  return false;
}

std::string JoinPath(const std::string& folder, const char* name) {
  std::string path = folder;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + name;
}
