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
