#include "common/code_page.h"

#include <string_view>

CodePage CodePage932() {
  CodePage codePage;
  for (unsigned byte = 0x81; byte <= 0x9F; ++byte) codePage.LeadBytes[byte] = true;
  for (unsigned byte = 0xE0; byte <= 0xFC; ++byte) codePage.LeadBytes[byte] = true;
  return codePage;
}

std::size_t NextCharOffset(const CodePage& codePage, std::string_view text, std::size_t at) {
  // A lead byte that ends the text stands alone: the walk never leaves it.
  const bool lead = codePage.LeadBytes[static_cast<unsigned char>(text[at])];
  return at + (lead && at + 1 < text.size() ? 2 : 1);
}

std::size_t FindFirstCharOf(const CodePage& codePage, std::string_view text, std::string_view chars) {
  for (std::size_t at = 0; at < text.size(); at = NextCharOffset(codePage, text, at)) {
    if (chars.find(text[at]) != std::string_view::npos) return at;
  }
  return std::string_view::npos;
}

std::size_t FindLastChar(const CodePage& codePage, std::string_view text, char c) {
  // Characters can only be told apart from the front: a byte's meaning
  // depends on every byte before it.
  std::size_t found = std::string_view::npos;
  for (std::size_t at = 0; at < text.size(); at = NextCharOffset(codePage, text, at)) {
    if (text[at] == c) found = at;
  }
  return found;
}

bool EndsWithChar(const CodePage& codePage, std::string_view text, char c) {
  return !text.empty() && FindLastChar(codePage, text, c) == text.size() - 1;
}

std::size_t CountChars(const CodePage& codePage, std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at = NextCharOffset(codePage, text, at)) ++count;
  return count;
}

std::string JoinPath(const CodePage& codePage, std::string_view folder, std::string_view name) {
  // Windows takes a slash for a separator too: a folder given as "E:/kit/"
  // needs no backslash after it.
  std::string path(folder);
  if (!EndsWithChar(codePage, path, '\\') && !EndsWithChar(codePage, path, '/')) path += '\\';
  return path.append(name);
}

bool IsExactAnsiSpelling(bool converted, bool usedDefault, std::wstring_view wide, std::wstring_view readBack) {
  // Best-fit conversions turn a character outside the code page into a
  // look-alike (U+FF21 into 'A') without a default character: only reading
  // the text back shows it.
  return converted && !usedDefault && readBack == wide;
}

namespace {

// Which flags a code page takes in both conversion calls.
enum class FlagRule { Any, InvalidCharsOnly, None };

// From Windows' documentation of WideCharToMultiByte and MultiByteToWideChar:
// the ISO-2022 code pages (50220, 50221, 50222, 50225, 50227, 50229), the
// ISCII ones (57002 to 57011), UTF-7 (65000) and Symbol (42) take the flags
// 0 only; UTF-8 (65001) and GB18030 (54936) 0 or the invalid-character
// flag; any other flag fails with ERROR_INVALID_FLAGS. For UTF-7 and UTF-8
// the default-character arguments must be null (ERROR_INVALID_PARAMETER);
// the documentation says nothing of them for the rest of these, which are
// given null too: a call that fails reads as a name that can't be spelt,
// while the round trip tells an exact spelling without them. Wine takes
// every flag in every code page, so only Windows shows a refusal. Of these
// code pages Windows makes only UTF-8 an ANSI code page (the option "Use
// Unicode UTF-8 for worldwide language support"); the others are here so
// that no call is ever refused.
FlagRule FlagRuleOf(unsigned codePage) {
  if (codePage >= 57002 && codePage <= 57011) return FlagRule::None;
  switch (codePage) {
    case 42:
    case 50220:
    case 50221:
    case 50222:
    case 50225:
    case 50227:
    case 50229:
    case 65000: return FlagRule::None;
    case 54936:
    case 65001: return FlagRule::InvalidCharsOnly;
    default: return FlagRule::Any;
  }
}

}  // namespace

ConversionArguments AnsiConversionArguments(unsigned codePage, AnsiConversion conversion) {
  const FlagRule rule = FlagRuleOf(codePage);
  switch (conversion) {
    case AnsiConversion::Spell:
      // Where WC_NO_BEST_FIT_CHARS and the default-character arguments are
      // refused, a character that became another (a look-alike, the
      // default character) shows in the round trip alone; in UTF-8
      // WC_ERR_INVALID_CHARS also fails on what has no form there, a lone
      // surrogate.
      if (rule == FlagRule::Any) return {WcNoBestFitChars, true, false};
      return {rule == FlagRule::InvalidCharsOnly ? WcErrInvalidChars : 0, false, false};
    case AnsiConversion::Show: return rule == FlagRule::Any ? ConversionArguments{WcNoBestFitChars, false, true}
                                                            : ConversionArguments{};
    // Never MB_PRECOMPOSED, MB_COMPOSITE or MB_USEGLYPHCHARS: a name is
    // taken as its bytes give it, and UTF-8 refuses all three.
    case AnsiConversion::Read: return {};
    case AnsiConversion::ReadStrict: return {rule == FlagRule::None ? 0 : MbErrInvalidChars, false, false};
  }
  return {};
}
