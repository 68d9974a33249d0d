#include "common/paths_win32.h"
#include "kitcheck/kitcheck.h"

#include <windows.h>

#include <algorithm>

namespace {

// Far beyond any real catalogue; a list longer than this is not read.
constexpr DWORD WholeListLimit = 16 * 1024 * 1024;

// Reads one of the catalogue's lists whole: the section names when
// `sectionName` is null, else that section's lines. A list that does not
// fit comes back cut, with the size given minus two as its count, so the
// buffer grows until the count is smaller.
bool ReadWholeList(const std::string& catalogPath, const char* sectionName, std::string& list) {
  for (DWORD size = 4096; size <= WholeListLimit; size *= 2) {
    list.assign(size, '\0');
    const DWORD count =
        sectionName == nullptr
            ? GetPrivateProfileSectionNamesA(list.data(), size, catalogPath.c_str())
            : GetPrivateProfileSectionA(sectionName, list.data(), size, catalogPath.c_str());
    if (count + 2 < size) {
      // The count leaves out only the NUL that closes the list.
      list.resize(count);
      return true;
    }
  }
  list.clear();
  return false;
}

}  // namespace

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

bool ReadWholeSectionNames(const std::string& catalogPath, std::string& names) {
  return ReadWholeList(catalogPath, nullptr, names);
}

bool ReadWholeSectionEntries(const std::string& catalogPath, const char* sectionName,
                             std::string& entries) {
  return ReadWholeList(catalogPath, sectionName, entries);
}

bool OpenKitFile(const std::string& path, KitFile& file) {
  // Read only, never created. Others may read the image meanwhile but not
  // write it: an image still being copied is not judged half-written.
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
    CloseHandle(handle);
    return false;
  }
  file.Native = handle;
  file.Size = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

std::size_t ReadKitFileAt(KitFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity) {
  if (file.Native == nullptr) return 0;
  // On a handle opened for plain reads, the offset in OVERLAPPED says where
  // the read starts and the call returns once it is done.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
  DWORD read = 0;
  // A failed read, the end of the file among them, delivers nothing.
  if (!ReadFile(file.Native, buffer, wanted, &read, &at)) return 0;
  return read;
}

void CloseKitFile(KitFile& file) {
  if (file.Native != nullptr) CloseHandle(file.Native);
  file.Native = nullptr;
}
