#include "common/paths_win32.h"

#include <windows.h>

#include "common/code_page.h"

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
    // By characters: in a double-byte code page the last byte of a folder's
    // name may be 0x5C without being a separator.
    const std::size_t slash = FindLastChar(ActiveCodePage(), path, '\\');
    if (slash == std::string::npos) return false;
    // The backslash stays: without it a program at a drive's root would
    // have the folder "E:", which names the drive's working directory.
    folder = path.substr(0, slash + 1);
    return true;
  }
  return false;
}
