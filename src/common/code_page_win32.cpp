#include "common/code_page.h"
#include "common/paths_win32.h"

#include <windows.h>

#include <string>
#include <utility>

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

static_assert(WcErrInvalidChars == WC_ERR_INVALID_CHARS && WcNoBestFitChars == WC_NO_BEST_FIT_CHARS &&
              MbErrInvalidChars == MB_ERR_INVALID_CHARS);

namespace {

// How `conversion` is made in this process's ANSI code page.
ConversionArguments ArgumentsFor(AnsiConversion conversion) {
  return AnsiConversionArguments(GetACP(), conversion);
}

// `text` in UTF-16 as the ANSI calls hand it on; empty when it can't be
// converted. Read strictly, also empty when a byte of it has no character
// in the code page.
std::wstring Wide(std::string_view text, AnsiConversion conversion = AnsiConversion::Read) {
  if (text.empty()) return {};
  const DWORD flags = ArgumentsFor(conversion).Flags;
  const int length = MultiByteToWideChar(CP_ACP, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, flags, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// Appends the UTF-16 `wide` to `utf8` as UTF-8.
void AppendUtf8(const std::wstring& wide, std::string& utf8) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return;
  const std::size_t at = utf8.size();
  utf8.resize(at + static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data() + at, size, nullptr,
                      nullptr);
}

}  // namespace

std::string AnsiToUtf8(std::string_view text, bool& exact) {
  std::string utf8;
  if (text.empty()) return utf8;
  if (const std::wstring whole = Wide(text, AnsiConversion::ReadStrict); !whole.empty()) {
    AppendUtf8(whole, utf8);
    return utf8;
  }
  // Character by character, so that only the ones without a character
  // become U+FFFD.
  const CodePage& codePage = ActiveCodePage();
  for (std::size_t at = 0, next = 0; at < text.size(); at = next) {
    next = NextCharOffset(codePage, text, at);
    const std::wstring wide = Wide(text.substr(at, next - at), AnsiConversion::ReadStrict);
    if (wide.empty()) {
      utf8 += "\xEF\xBF\xBD";  // U+FFFD
      exact = false;
    } else {
      AppendUtf8(wide, utf8);
    }
  }
  return utf8;
}

bool SameFileName(std::string_view a, std::string_view b) {
  // File systems compare names in UTF-16 with the simple upper-case mapping,
  // no linguistic rules: the ordinal comparison with case ignored.
  const std::wstring wideA = Wide(a);
  const std::wstring wideB = Wide(b);
  if ((wideA.empty() && !a.empty()) || (wideB.empty() && !b.empty())) return a == b;
  return CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                              static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

std::wstring AnsiToWide(std::string_view text) { return Wide(text); }

bool SpellAnsiExactly(std::wstring_view wide, std::string& ansi) {
  ansi.clear();
  const ConversionArguments arguments = ArgumentsFor(AnsiConversion::Spell);
  const int wideLength = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  BOOL* const used = arguments.UsedDefault ? &usedDefault : nullptr;
  const int size =
      WideCharToMultiByte(CP_ACP, arguments.Flags, wide.data(), wideLength, nullptr, 0, nullptr, used);
  std::string spelt(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  const bool converted = size > 0 && WideCharToMultiByte(CP_ACP, arguments.Flags, wide.data(), wideLength,
                                                         spelt.data(), size, nullptr, used) == size;
  const std::wstring readBack = converted ? Wide(spelt, AnsiConversion::ReadStrict) : std::wstring();
  if (!IsExactAnsiSpelling(converted, usedDefault != FALSE, wide, readBack)) return false;
  ansi = std::move(spelt);
  return true;
}
