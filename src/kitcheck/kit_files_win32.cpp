#include "common/paths_win32.h"
#include "kitcheck/kit_files.h"

#include <windows.h>

KitFolderFound ResolveKitFolder(const std::string& given, std::string& folder) {
  folder.clear();
  const PathRead read = given.empty() ? ReadCurrentDirectory(folder) : ReadFullPath(given, folder);
  if (read == PathRead::NotAnsi) return KitFolderFound::NotAnsi;
  if (read != PathRead::Exact) return KitFolderFound::No;
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return KitFolderFound::Yes;
  folder.clear();
  return KitFolderFound::No;
}

bool KitFileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
