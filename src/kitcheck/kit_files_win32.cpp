#include "common/code_page.h"
#include "common/paths_win32.h"
#include "kitcheck/kit_files.h"
#include "kitcheck/kit_listing.h"
#include "seal/seal.h"

#include <windows.h>

#include <cstdio>
#include <utility>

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
  const bool read = ReadHandleIdentity(file, identity);
  CloseHandle(file);
  return read;
}

namespace {

// Writes all of `bytes` to the new file `file` and flushes it to the disk,
// so that what is moved into place is whole; closes it.
bool WriteWholeFile(HANDLE file, std::string_view bytes) {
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

// Makes a new file of its own in `folder`, its long path form in `path`.
// GetTempFileName takes no folder longer than 246 characters, so the name
// is made here; CREATE_NEW never takes another run's file, and a name
// taken meanwhile is passed over for the next.
HANDLE CreateOwnFile(const std::string& folder, std::wstring& path) {
  const DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (DWORD attempt = 0; attempt < 64; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "kit%08lX.tmp", static_cast<unsigned long>(seed + attempt));
    path = LongPath(JoinPath(ActiveCodePage(), folder, name));
    if (path.empty()) return INVALID_HANDLE_VALUE;
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  path.clear();
  return INVALID_HANDLE_VALUE;
}

}  // namespace

bool WriteNewKitFile(const std::string& folder, const std::string& name, std::string_view bytes) {
  // A file of its own in the kit folder first: the move below then stays
  // on one volume.
  const std::wstring path = LongPath(JoinPath(ActiveCodePage(), folder, name));
  std::wstring temporary;
  const HANDLE file = path.empty() ? INVALID_HANDLE_VALUE : CreateOwnFile(folder, temporary);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Without MOVEFILE_REPLACE_EXISTING the move fails when a file is there:
  // a list that appeared meanwhile is never replaced.
  if (WriteWholeFile(file, bytes) && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE) {
    return true;
  }
  DeleteFileW(temporary.c_str());
  return false;
}

std::string ShownAnsi(std::wstring_view wide) {
  const ConversionArguments arguments = AnsiConversionArguments(GetACP(), AnsiConversion::Show);
  const char* const defaultChar = arguments.DefaultChar ? "?" : nullptr;
  const int wideLength = static_cast<int>(wide.size());
  const int size =
      WideCharToMultiByte(CP_ACP, arguments.Flags, wide.data(), wideLength, nullptr, 0, defaultChar, nullptr);
  std::string shown(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_ACP, arguments.Flags, wide.data(), wideLength, shown.data(), size, defaultChar, nullptr);
  }
  return shown;
}

bool ListKitFolder(const std::string& folder, std::vector<KitFolderEntry>& entries) {
  entries.clear();
  const std::wstring pattern = LongPath(JoinPath(ActiveCodePage(), folder, "*"));
  if (pattern.empty()) return false;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return ListedWhole(ListingStop::First, GetLastError());
  for (bool more = true; more; more = FindNextFileW(search, &found) != FALSE) {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    KitFolderEntry entry;
    entry.Folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.NotAnsi = !SpellAnsiExactly(name, entry.Name);
    if (entry.NotAnsi) entry.Name = ShownAnsi(name);
    entries.push_back(std::move(entry));
  }
  const bool whole = ListedWhole(ListingStop::Next, GetLastError());
  FindClose(search);
  if (!whole) entries.clear();
  return whole;
}

KitFileOpen OpenKitFile(const std::string& path, ImageSharing sharing, ImageFile& file) {
  const std::wstring wide = LongPath(path);
  if (wide.empty()) return KitFileOpen::Failed;
  const DWORD share = sharing == ImageSharing::Readers ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE handle =
      CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Only nothing at the path is missing: a file held or barred is there.
    return SmallFileOpenFailure(GetLastError()) == SmallFileRead::Missing ? KitFileOpen::Missing : KitFileOpen::Failed;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
    CloseHandle(handle);
    return KitFileOpen::Failed;
  }
  file.Native = handle;
  file.Size = static_cast<std::uint64_t>(size.QuadPart);
  return KitFileOpen::Open;
}
