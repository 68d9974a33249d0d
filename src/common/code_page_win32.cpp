#include "common/code_page.h"

#include <windows.h>

#include <string>

const CodePage& ActiveCodePage() {
  // The ANSI code page is fixed for the life of the process.
  static const CodePage codePage = [] {
    CodePage page;
    for (unsigned byte = 0; byte < page.LeadBytes.size(); ++byte) {
      page.LeadBytes[byte] = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(byte)) != FALSE;
    }
    return page;
  }();
  return codePage;
}

namespace {

// `text` in UTF-16 as the ANSI calls hand it on; empty when it can't be converted.
std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace

bool SameFileName(std::string_view a, std::string_view b) {
  // File systems compare names in UTF-16 with the simple upper-case mapping,
  // no linguistic rules: the ordinal comparison with case ignored.
  const std::wstring wideA = Wide(a);
  const std::wstring wideB = Wide(b);
  if ((wideA.empty() && !a.empty()) || (wideB.empty() && !b.empty())) return a == b;
  return CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                              static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}
