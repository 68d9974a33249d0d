#include "common/long_path.h"

#include "common/wide_text.h"

namespace {

// Returns whether `path` reads the same to the file system as to the
// platform's parsing: no slash, and no "." or ".." between backslashes.
bool ReadsTheSameLong(std::wstring_view path) {
  if (path.find(L'/') != std::wstring_view::npos) return false;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find(L'\\', at);
    if (end == std::wstring_view::npos) end = path.size();
    const std::wstring_view part = path.substr(at, end - at);
    if (part == L"." || part == L"..") return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

std::wstring LongPathForm(std::wstring_view path) {
  // "\\?\" is the long form already; "\\.\" names the device namespace,
  // which "\\?\UNC\" would make a share of a server named ".".
  const bool formed = path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\");
  if (formed || !ReadsTheSameLong(path)) return std::wstring(path);
  if (path.size() > 2 && path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + std::wstring(path.substr(2));
  if (IsDrivePath(path)) return L"\\\\?\\" + std::wstring(path);
  return std::wstring(path);
}
