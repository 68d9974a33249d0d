#include "flasher/flasher.h"

#include "common/wide_text.h"

#include <algorithm>
#include <iterator>

namespace {

// The variable's name: up to its first '=' after the first character, so
// that the platform's own "=C:=C:\kit" keeps its leading '='.
std::wstring_view NameOf(std::wstring_view entry) {
  const std::size_t equals = entry.find(L'=', 1);
  return equals == std::wstring_view::npos ? entry : entry.substr(0, equals);
}

// Compares names as the platform sorts its environment: letter case aside,
// character by character.
bool NameBefore(std::wstring_view a, std::wstring_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return FoldAsciiCase(x) < FoldAsciiCase(y); });
}

}  // namespace

std::wstring ConfinedEnvironment(std::wstring_view block, std::wstring_view path, std::wstring_view temp) {
  // In the platform's order: each goes before the first name that sorts
  // after it.
  const std::wstring confined[] = {L"PATH=" + std::wstring(path), L"TEMP=" + std::wstring(temp),
                                   L"TMP=" + std::wstring(temp)};
  std::size_t next = 0;
  std::wstring out;
  const auto addBefore = [&](std::wstring_view name) {
    while (next < std::size(confined) && (name.empty() || NameBefore(NameOf(confined[next]), name))) {
      out += confined[next++];
      out += L'\0';
    }
  };
  for (std::size_t at = 0; at < block.size() && block[at] != L'\0';) {
    std::size_t end = block.find(L'\0', at);
    if (end == std::wstring_view::npos) end = block.size();
    const std::wstring_view entry = block.substr(at, end - at);
    const std::wstring_view name = NameOf(entry);
    at = end + 1;
    // Every spelling goes: a child would find "Path" as readily as "PATH".
    if (SameTextFolded(name, L"PATH") || SameTextFolded(name, L"TEMP") || SameTextFolded(name, L"TMP")) continue;
    addBefore(name);
    out += entry;
    out += L'\0';
  }
  addBefore({});
  out += L'\0';
  return out;
}
