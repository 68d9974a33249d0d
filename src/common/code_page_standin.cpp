#include "common/code_page_standin.h"

#include <algorithm>
#include <vector>

#include "common/standin.h"

CodePage& TestCodePage() {
  static CodePage codePage;
  return codePage;
}

[[maybe_unused]] static const bool registered = OnStandInReset([] { TestCodePage() = SingleByteCodePage; });

const CodePage& ActiveCodePage() { return TestCodePage(); }

namespace {

// The stand-in's double-byte code page is 932.
bool Is932() {
  const CodePage& codePage = TestCodePage();
  return std::any_of(codePage.LeadBytes.begin(), codePage.LeadBytes.end(), [](bool b) { return b; });
}

// The upper case of a character of code page 1252 where Windows' file names
// fold it: the ASCII letters, the Latin-1 letters but × and ÷, and the
// pairs Š/š, Œ/œ, Ž/ž and Ÿ/ÿ.
unsigned Upper1252(unsigned code) {
  if ((code >= 'a' && code <= 'z') || (code >= 0xE0 && code <= 0xFE && code != 0xF7)) return code - 0x20;
  switch (code) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return code;
  }
}

// The same for code page 932, a double-byte character given as its lead
// byte times 256 plus its second byte: the ASCII letters, and the
// full-width Latin, the Greek and the Cyrillic letters.
unsigned Upper932(unsigned code) {
  if (code >= 'a' && code <= 'z') return code - 0x20;
  if (code >= 0x8281 && code <= 0x829A) return code - 0x21;  // ａ-ｚ: Ａ-Ｚ from 0x8260
  if (code >= 0x83BF && code <= 0x83D6) return code - 0x20;  // α-ω: Α-Ω from 0x839F
  if (code >= 0x8470 && code <= 0x847E) return code - 0x30;  // а-н: А-Н from 0x8440
  if (code >= 0x8480 && code <= 0x8491) return code - 0x31;  // о-я (0x847F unused): О-Я from 0x844F
  return code;
}

// The characters of `text`, each upper-cased as a file name's.
std::vector<unsigned> FoldedChars(std::string_view text) {
  const bool doubleByte = Is932();
  std::vector<unsigned> chars;
  for (std::size_t at = 0, next = 0; at < text.size(); at = next) {
    next = NextCharOffset(TestCodePage(), text, at);
    unsigned code = 0;
    for (std::size_t i = at; i < next; ++i) code = code * 256 + static_cast<unsigned char>(text[i]);
    chars.push_back(doubleByte ? Upper932(code) : Upper1252(code));
  }
  return chars;
}

}  // namespace

bool SameFileName(std::string_view a, std::string_view b) { return FoldedChars(a) == FoldedChars(b); }

// Code page 1252 as Latin-1, less the five bytes it leaves without a
// character; of code page 932's own characters only the half-width
// katakana 0xA1 to 0xDF (U+FF61 to U+FF9F), which stand where 1252 has
// Latin-1 signs, and no table of the rest: each double-byte character
// becomes U+FFFD.
std::string AnsiToUtf8(std::string_view text, bool& exact) {
  const bool cp932 = Is932();
  std::string utf8;
  for (std::size_t at = 0, next = 0; at < text.size(); at = next) {
    next = NextCharOffset(TestCodePage(), text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    if (cp932 && byte >= 0xA1 && byte <= 0xDF) {
      const unsigned code = 0xFF61 + (byte - 0xA1);
      utf8 += static_cast<char>(0xE0 | code >> 12);
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
      continue;
    }
    const bool undefined = byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
    if (next - at == 2 || undefined) {
      utf8 += "\xEF\xBF\xBD";
      exact = false;
    } else if (byte < 0x80) {
      utf8 += static_cast<char>(byte);
    } else {
      utf8 += static_cast<char>(0xC0 | byte >> 6);
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}
