/*
 * Checks that a file name put into a flasher command line reads back unchanged. The QuoteArgument
 * tests compare the quoted text exactly, then feed it to ParseWindowsArguments between two other
 * words, so a quoting mistake shows as a changed name or a changed argument count. The
 * ComposeCommandLine tests check whole lines; there the code page comes from TestCodePage, which
 * ResetStandIns puts back.
 */
#include <gtest/gtest.h>

#include "common/code_page_standin.h"
#include "common/standin.h"
#include "flasher/flasher.h"
#include "flasher/windows_arguments.h"

namespace {

TEST(QuoteArgument, TortureTable) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // A run of n backslashes becomes 2n+1 before an inner quote and 2n before the closing one: the
  // row with three expects seven, and the name ending in two expects four. Backslashes alone do
  // not call for quotes.
  const Case cases[] = {
      {"plain", "CARD_A.rom", "CARD_A.rom"},
      {"backslashes alone stay literal", "a\\b\\\\c.rom", "a\\b\\\\c.rom"},
      {"blank", "my image.rom", "\"my image.rom\""},
      {"tab", "a\tb.rom", "\"a\tb.rom\""},
      {"leading and trailing blanks", " a.rom ", "\" a.rom \""},
      {"double quote", "a\"b.rom", "\"a\\\"b.rom\""},
      {"backslash before a quote", "a\\\"b", "\"a\\\\\\\"b\""},
      {"three backslashes before a quote", "a\\\\\\\"b", "\"a\\\\\\\\\\\\\\\"b\""},
      {"backslashes before the closing quote", "a b\\\\", "\"a b\\\\\\\\\""},
      {"backslashes inside a quoted name", "a b\\c.rom", "\"a b\\c.rom\""},
      {"quote alone", "\"", "\"\\\"\""},
      {"empty", "", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string quoted = QuoteArgument(c.in, SingleByteCodePage);
    EXPECT_EQ(quoted, c.out);
    // Read back as Windows does, the line holds the name as one argument.
    const auto arguments = ParseWindowsArguments("nvflash.exe " + quoted + " -4");
    // An ASSERT because the next line indexes the result; the program, the name and -4 make three.
    ASSERT_EQ(arguments.size(), 3u);
    EXPECT_EQ(arguments[1], c.in);
  }
}

TEST(QuoteArgument, DoubleByteCharactersEndingInABackslashByte) {
  // Code page 932: 表 is 0x95 0x5C, カード ends in 0x83 0x68.
  const std::string hyou = "\x95\x5C";
  const std::string card = "\x83\x4A\x81\x5B\x83\x68";
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // The 0x5C that ends hyou does not count as a backslash. Before the inner quote only the
  // escaping one is added; with one real backslash between them, 2*1+1 = 3 are written.
  const Case cases[] = {
      {"no blank: unchanged", card + hyou + ".rom", card + hyou + ".rom"},
      {"a blank", card + " " + hyou + ".rom", "\"" + card + " " + hyou + ".rom\""},
      {"before the closing quote", "a " + hyou, "\"a " + hyou + "\""},
      {"before an inner quote", hyou + "\"x", "\"" + hyou + "\\\"x\""},
      {"before a real backslash and a quote", hyou + "\\\"x", "\"" + hyou + "\\\\\\\"x\""},
  };
  const CodePage cp932 = CodePage932();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string quoted = QuoteArgument(c.in, cp932);
    EXPECT_EQ(quoted, c.out);
    // The reader needs the same code page: taken as a backslash, the 0x5C before a closing quote
    // would escape that quote, and -4 would run into the name.
    const auto arguments = ParseWindowsArguments("nvflash.exe " + quoted + " -4", cp932);
    ASSERT_EQ(arguments.size(), 3u);
    EXPECT_EQ(arguments[1], c.in);
  }
}

TEST(ComposeCommandLine, QuotesByTheProcesssCodePage) {
  ResetStandIns();
  TestCodePage() = CodePage932();
  const std::string name = "a \x95\x5C";
  EXPECT_EQ(ComposeCommandLine(FlasherCommand::Image, false, name), "nvflash.exe \"" + name + "\" -4 -5 -6 -A");
  // With the default code page back, the same 0x5C is a backslash before the closing quote and
  // gets doubled.
  ResetStandIns();
  EXPECT_EQ(ComposeCommandLine(FlasherCommand::Image, false, name),
            "nvflash.exe \"" + name + "\\\" -4 -5 -6 -A");
}

TEST(ComposeCommandLine, EveryLineOfTheTable) {
  struct Case {
    FlasherCommand command;
    bool bridge;
    const char* line;
  };
  const Case cases[] = {
      {FlasherCommand::Query, false, "nvflash.exe -L1.log -v"},
      {FlasherCommand::Query, true, "nvflash.exe -L1.log -v -i 1"},
      {FlasherCommand::PreImage, false, "nvflash.exe -r"},
      {FlasherCommand::PreImage, true, "nvflash.exe -r"},
      {FlasherCommand::Image, false, "nvflash.exe X.rom -4 -5 -6 -A"},
      {FlasherCommand::Image, true, "nvflash.exe X.rom -4 -5 -6 -A -i 1"},
      {FlasherCommand::PostImage, false, "nvflash.exe -w"},
      {FlasherCommand::PostImage, true, "nvflash.exe -w"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeCommandLine(c.command, c.bridge, "X.rom"), c.line);
  }
}

TEST(ComposeCommandLine, ImageNamesAreNeverCut) {
  const std::string nineteen = "ABCDEFGHIJKLMNO.rom";
  // The program and its blank take 12 characters, the name 19 and the switches 12, which makes 43;
  // the bridge suffix adds 5.
  EXPECT_EQ(ComposeCommandLine(FlasherCommand::Image, false, nineteen).size(), 43u);
  EXPECT_EQ(ComposeCommandLine(FlasherCommand::Image, true, nineteen).size(), 48u);
  const std::string longest = std::string(258, 'n') + ".rom";
  EXPECT_EQ(ComposeCommandLine(FlasherCommand::Image, true, longest),
            "nvflash.exe " + longest + " -4 -5 -6 -A -i 1");
  const std::string quoted = std::string(200, ' ') + "\"\\.rom";
  const auto arguments =
      ParseWindowsArguments(ComposeCommandLine(FlasherCommand::Image, false, quoted));
  ASSERT_EQ(arguments.size(), 6u);
  EXPECT_EQ(arguments[1], quoted);
}

}  // namespace
