#include "common/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names in code page 932. Each second byte of these is ASCII-looking:
// 0x5C is the backslash, 0x7C the bar.
const std::string Hyou = "\x95\x5C";                                  // 表
const std::string Card = "\x83\x4A\x81\x5B\x83\x68";                  // カード
const std::string Soft = "\x83\x5C\x83\x74\x83\x67";                  // ソフト
const std::string Bar = "\x83\x7C";                                   // ポ
constexpr auto npos = std::string_view::npos;

TEST(CodePage, FindsSeparatorsOnlyWhereACharacterIsOne) {
  const CodePage cp932 = CodePage932();
  struct Case {
    const char* name;
    std::string text;
    std::size_t lastBackslash932, lastBackslashSingle;
    bool endsWithBackslash932;
    std::size_t chars932;
  };
  const std::string folder = "C:\\kit\\" + Card + Hyou;
  const Case cases[] = {
      {"a folder ending in a trail byte 0x5C", folder, 6, folder.size() - 1, false, 11},
      {"the same folder and a separator", folder + "\\", folder.size(), folder.size(), true, 12},
      {"a program in a folder named with trail bytes", "C:\\" + Soft + Hyou + "\\a.exe", 11, 11, false, 13},
      {"trail bytes only", Soft + Hyou, npos, 7, false, 4},
      {"plain ASCII", "C:\\kit\\", 6, 6, true, 7},
      {"a lead byte that ends the text", "C:\\\x95", 2, 2, false, 4},
      {"empty", "", npos, npos, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindLastChar(cp932, c.text, '\\'), c.lastBackslash932);
    EXPECT_EQ(FindLastChar(SingleByteCodePage, c.text, '\\'), c.lastBackslashSingle);
    EXPECT_EQ(EndsWithChar(cp932, c.text, '\\'), c.endsWithBackslash932);
    EXPECT_EQ(CountChars(cp932, c.text), c.chars932);
    EXPECT_EQ(CountChars(SingleByteCodePage, c.text), c.text.size());
  }
}

TEST(CodePage, StepsOverWholeCharactersOnly) {
  const CodePage cp932 = CodePage932();
  const std::string text = "A" + Hyou + "\x95";  // a lone lead byte at the end
  EXPECT_EQ(NextCharOffset(cp932, text, 0), 1u);
  EXPECT_EQ(NextCharOffset(cp932, text, 1), 3u);
  // The lone lead byte is one character: the step ends at the text's end,
  // never past it.
  EXPECT_EQ(NextCharOffset(cp932, text, 3), 4u);
  EXPECT_EQ(NextCharOffset(SingleByteCodePage, text, 1), 2u);
}

TEST(CodePage, JoinsAFolderAndANameByCharacters) {
  const CodePage cp932 = CodePage932();
  const std::string folder = "C:\\kit\\" + Card + Hyou;
  struct Case {
    const char* name;
    std::string folder;
    std::string joined932, joinedSingle;
  };
  const Case cases[] = {
      {"a plain folder", "C:\\kit", "C:\\kit\\A.rom", "C:\\kit\\A.rom"},
      {"a drive's root", "Q:\\", "Q:\\A.rom", "Q:\\A.rom"},
      // In 932 the folder's last byte 0x5C is half of a character, no
      // separator; read byte by byte it would be one.
      {"a folder ending in a trail byte 0x5C", folder, folder + "\\A.rom", folder + "A.rom"},
      {"a share", "\\\\srv\\share", "\\\\srv\\share\\A.rom", "\\\\srv\\share\\A.rom"},
      {"a folder ending in a slash", "E:/kit/", "E:/kit/A.rom", "E:/kit/A.rom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JoinPath(cp932, c.folder, "A.rom"), c.joined932);
    EXPECT_EQ(JoinPath(SingleByteCodePage, c.folder, "A.rom"), c.joinedSingle);
  }
}

TEST(CodePage, RefusedCharactersAreNeverSecondBytes) {
  const CodePage cp932 = CodePage932();
  const std::string refused = "<>:\"/\\|?*";
  EXPECT_EQ(FindFirstCharOf(cp932, Card + Hyou + Bar, refused), npos);
  EXPECT_EQ(FindFirstCharOf(SingleByteCodePage, Card + Hyou + Bar, refused), 7u);
  EXPECT_EQ(FindFirstCharOf(cp932, Hyou + "a|b", refused), 3u);
  // A byte past the lead bytes' range starts a character of its own.
  EXPECT_EQ(FindFirstCharOf(cp932, "\xFD\\", refused), 1u);
}

}  // namespace

TEST(CodePage, APathIsSpeltExactlyOnlyWhenItsAnsiFormReadsBackAsItself) {
  // What the platform's two conversions gave for a folder's UTF-16 name.
  struct Case {
    const char* name;
    bool converted, usedDefault;
    std::wstring wide, readBack;
    bool exact;
  };
  const Case cases[] = {
      {"plain letters", true, false, L"C:\\kit", L"C:\\kit", true},
      {"a letter of the code page", true, false, L"C:\\kit\u00C9", L"C:\\kit\u00C9", true},
      {"a double-byte character of code page 932", true, false, L"C:\\\u8868", L"C:\\\u8868", true},
      // U+FF21 where it is no character of the code page: a best fit
      // makes it 'A', the name of another folder.
      {"a look-alike without a default character", true, false, L"C:\\kit\uFF21", L"C:\\kitA", false},
      {"a default character", true, true, L"C:\\kit\uFF21", L"C:\\kit?", false},
      {"a default character that reads back the same", true, true, L"C:\\kit?", L"C:\\kit?", false},
      // In UTF-8 (65001) no default character is told: the round trip is
      // the only test. A lone surrogate has no UTF-8 form; without
      // WC_ERR_INVALID_CHARS it becomes U+FFFD.
      {"a Devanagari name in UTF-8", true, false, L"C:\\\u0915\u093F\u091F", L"C:\\\u0915\u093F\u091F", true},
      {"a lone surrogate that became U+FFFD", true, false, L"C:\\kit\xD800", L"C:\\kit\uFFFD", false},
      {"no conversion", false, false, L"C:\\kit", L"", false},
      {"nothing to convert", false, false, L"", L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsExactAnsiSpelling(c.converted, c.usedDefault, c.wide, c.readBack), c.exact);
  }
}

TEST(CodePage, EachConversionTakesOnlyTheFlagsItsCodePageAllows) {
  using enum AnsiConversion;
  const ConversionArguments bestFit{WcNoBestFitChars, true, false};
  const ConversionArguments shownWithQuestionMark{WcNoBestFitChars, false, true};
  const ConversionArguments invalidChars{WcErrInvalidChars, false, false};
  const ConversionArguments strict{MbErrInvalidChars, false, false};
  const ConversionArguments none{};
  struct Case {
    unsigned codePage;
    AnsiConversion conversion;
    ConversionArguments expected;
  };
  const Case cases[] = {
      {1252, Spell, bestFit},   {1252, Show, shownWithQuestionMark}, {1252, Read, none}, {1252, ReadStrict, strict},
      {932, Spell, bestFit},    {932, Show, shownWithQuestionMark},  {932, Read, none},  {932, ReadStrict, strict},
      {936, Spell, bestFit},    {1250, ReadStrict, strict},
      // UTF-8 and GB18030: 0 or the invalid-character flag, no default
      // character in or out.
      {65001, Spell, invalidChars}, {65001, Show, none}, {65001, Read, none}, {65001, ReadStrict, strict},
      {54936, Spell, invalidChars}, {54936, Show, none}, {54936, Read, none}, {54936, ReadStrict, strict},
      // The code pages that take the flags 0 only, and their edges.
      {50220, Spell, none}, {50220, Show, none}, {50220, ReadStrict, none},
      {50221, Spell, none}, {50222, ReadStrict, none}, {50225, Spell, none}, {50227, Spell, none},
      {50229, ReadStrict, none}, {57002, Spell, none}, {57011, ReadStrict, none}, {65000, Spell, none},
      {65000, ReadStrict, none}, {42, Spell, none}, {42, Show, none},
      {57001, Spell, bestFit}, {57012, ReadStrict, strict},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage << ", conversion " << static_cast<int>(c.conversion));
    const ConversionArguments got = AnsiConversionArguments(c.codePage, c.conversion);
    EXPECT_EQ(got.Flags, c.expected.Flags);
    EXPECT_EQ(got.UsedDefault, c.expected.UsedDefault);
    EXPECT_EQ(got.DefaultChar, c.expected.DefaultChar);
  }
}
