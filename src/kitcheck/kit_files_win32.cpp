#include "common/paths_win32.h"
#include "kitcheck/kit_files.h"

#include <windows.h>

bool ResolveKitFolder(const std::string& given, std::string& folder) {
  folder.clear();
  const PathRead read = given.empty() ? ReadCurrentDirectory(folder) : ReadFullPath(given, folder);
  if (read != PathRead::Exact) return false;
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool KitFileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
