#include "common/code_page.h"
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

namespace {

// Writes all of `bytes` to the new file at `path` and flushes it to the
// disk, so that what is moved into place is whole.
bool WriteWholeFile(const char* path, std::string_view bytes) {
  const HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = true;
  while (written && !bytes.empty()) {
    const DWORD chunk = bytes.size() > 1u << 20 ? 1u << 20 : static_cast<DWORD>(bytes.size());
    DWORD done = 0;
    written = WriteFile(file, bytes.data(), chunk, &done, nullptr) != FALSE && done == chunk;
    bytes.remove_prefix(done);
  }
  written = written && FlushFileBuffers(file) != FALSE;
  return CloseHandle(file) != FALSE && written;
}

}  // namespace

bool WriteNewKitFile(const std::string& folder, const std::string& name, std::string_view bytes) {
  // A name of its own in the kit folder, made by the platform so that no
  // other run's file is taken: the move below then stays on one volume.
  char temporary[MAX_PATH];
  if (GetTempFileNameA(folder.c_str(), "kit", 0, temporary) == 0) return false;
  const std::string path = JoinPath(ActiveCodePage(), folder, name);
  // Without MOVEFILE_REPLACE_EXISTING the move fails when a file is there:
  // a list that appeared meanwhile is never replaced.
  if (WriteWholeFile(temporary, bytes) && MoveFileExA(temporary, path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE) {
    return true;
  }
  DeleteFileA(temporary);
  return false;
}
