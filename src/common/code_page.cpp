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
