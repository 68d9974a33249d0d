#include "common/paths_win32.h"

#include <windows.h>

#include <string_view>

#include "common/code_page.h"
#include "common/long_path.h"

namespace {

// Hands on `wide` in ANSI when that names it exactly.
PathRead Spell(std::wstring_view wide, std::string& ansi) {
  return SpellAnsiExactly(wide, ansi) ? PathRead::Exact : PathRead::NotAnsi;
}

}  // namespace

PathRead ReadCurrentDirectory(std::string& directory) {
  directory.clear();
  DWORD capacity = MAX_PATH;
  // The directory may change between the calls, so ask until it fits.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::wstring wide(capacity, L'\0');
    const DWORD length = GetCurrentDirectoryW(capacity, wide.data());
    if (length == 0) break;
    if (length < capacity) {  // fitted: length excludes the NUL
      wide.resize(length);
      return Spell(wide, directory);
    }
    capacity = length;  // too small: length is the size needed, NUL included
  }
  return PathRead::Failed;
}

PathRead ReadOwnFolder(std::string& folder) {
  folder.clear();
  for (DWORD capacity = MAX_PATH; capacity <= 32768 * 2; capacity *= 2) {
    std::wstring path(capacity, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), capacity);
    if (length == 0) return PathRead::Failed;
    if (length >= capacity) continue;  // cut: try a larger buffer
    path.resize(length);
    // In UTF-16 a backslash is always a separator.
    const std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return PathRead::Failed;
    // The backslash stays: without it a program at a drive's root would
    // have the folder "E:", which names the drive's working directory.
    return Spell(std::wstring_view(path).substr(0, slash + 1), folder);
  }
  return PathRead::Failed;
}

PathRead ReadFullPath(const std::string& given, std::string& full) {
  full.clear();
  const std::wstring wide = AnsiToWide(given);
  if (wide.empty()) return PathRead::Failed;
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return PathRead::Failed;
  std::wstring path(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, path.data(), nullptr);
  if (length == 0 || length >= needed) return PathRead::Failed;
  path.resize(length);
  return Spell(path, full);
}

std::wstring LongPath(const std::string& path) { return LongPathForm(AnsiToWide(path)); }

bool ReadHandleIdentity(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) return false;
  identity.Volume = information.dwVolumeSerialNumber;
  identity.Index = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  return true;
}
