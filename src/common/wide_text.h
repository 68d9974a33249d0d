#pragma once

// UTF-16 texts as the platform compares the names in them: environment
// variables and the paths it gives back, letter case aside on the ASCII
// letters.

#include <algorithm>
#include <string_view>

/// Returns `c` with a to z as A to Z, every other character as it is.
inline wchar_t FoldAsciiCase(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

/// Returns whether `a` and `b` are the same text, ASCII letter case aside.
inline bool SameTextFolded(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return FoldAsciiCase(x) == FoldAsciiCase(y);
         });
}

/// Returns whether `path` begins with a drive's root, "X:\".
inline bool IsDrivePath(std::wstring_view path) {
  return path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
         path[1] == L':' && path[2] == L'\\';
}
