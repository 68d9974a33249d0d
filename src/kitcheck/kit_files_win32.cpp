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

bool ReadFileIdentity(const std::string& path, FileIdentity& identity) {
  // Attributes only, shared every way: an image another program has open,
  // even for writing, still has its identity read.
  const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool read = GetFileInformationByHandle(file, &information) != FALSE;
  CloseHandle(file);
  if (!read) return false;
  identity.Volume = information.dwVolumeSerialNumber;
  identity.Index = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  return true;
}
