/*
 * Runs JudgeImageName over a table of names, each judged in code page 932 or in the single-byte
 * page, and compares the fault and the reported character. Page 932 comes from CodePage932() and
 * not from the process, so the results don't depend on the machine's own code page. The check
 * after the loop judges bytes that pass under 932 again as single bytes: the code page alone
 * changes the verdict.
 */
#include "common/image_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ImageName, OnlyAPlainFileNameOfTheKitFolderMayReachTheFlasher) {
  const CodePage cp932 = CodePage932();
  struct Case {
    const char* name;
    std::string section;
    bool doubleByte;  // judged in code page 932, else in a single-byte one
    ImageNameFault fault;
    char character;
  };
  // In the row with a backslash after a double-byte character, the walk steps from 0x83 over 0x4A
  // to offset 2, where the backslash is a character of its own. "\x1F" "CARD" is split because a
  // hex escape takes every hex digit after it, and C and A are such digits.
  const Case cases[] = {
      // Refused: the file judged and the file the flasher reads would differ.
      {"from the root of the drive", "\\sub\\CARD_A", false, ImageNameFault::RefusedCharacter, '\\'},
      {"a slash", "/sub/CARD_A", false, ImageNameFault::RefusedCharacter, '/'},
      {"a drive of its own", "C:CARD_A", false, ImageNameFault::RefusedCharacter, ':'},
      {"a separator inside", "sub\\CARD_A", false, ImageNameFault::RefusedCharacter, '\\'},
      {"an option", "-L1", false, ImageNameFault::LeadingDash, '-'},
      {"a lone dash", "-", false, ImageNameFault::LeadingDash, '-'},
      {"a quote", "CARD\"A", false, ImageNameFault::RefusedCharacter, '"'},
      {"a star", "CARD*", false, ImageNameFault::RefusedCharacter, '*'},
      {"less than", "<CARD", false, ImageNameFault::RefusedCharacter, '<'},
      {"greater than", "CARD>", false, ImageNameFault::RefusedCharacter, '>'},
      {"a question mark", "CARD?", false, ImageNameFault::RefusedCharacter, '?'},
      {"a bar", "CARD|A", false, ImageNameFault::RefusedCharacter, '|'},
      {"a tab", "CARD\tA", false, ImageNameFault::RefusedCharacter, '\t'},
      {"control character 1", "CARD\x01", false, ImageNameFault::RefusedCharacter, '\x01'},
      {"control character 31", "\x1F" "CARD", false, ImageNameFault::RefusedCharacter, '\x1F'},
      {"a backslash after a double-byte character", "\x83\x4A\\x", true, ImageNameFault::RefusedCharacter, '\\'},
      // Sound: they flash as before.
      {"letters, digits and an underscore", "CARD_A1", false, ImageNameFault::None, '\0'},
      {"dots and blanks", "CARD A.v2", false, ImageNameFault::None, '\0'},
      {"a dash that does not begin it", "CARD-A", false, ImageNameFault::None, '\0'},
      {"a Latin-1 letter", "CARTE_\xC9", false, ImageNameFault::None, '\0'},
      {"a trail byte 0x5C", "\x95\x5C", true, ImageNameFault::None, '\0'},
      {"a trail byte 0x7C", "CARD_\x83\x7C", true, ImageNameFault::None, '\0'},
      {"double-byte characters only", "\x83\x4A\x81\x5B\x83\x68", true, ImageNameFault::None, '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageNameVerdict verdict = JudgeImageName(c.doubleByte ? cp932 : SingleByteCodePage, c.section);
    EXPECT_EQ(verdict.Fault, c.fault);
    // A name without a fault has no character to compare; the LeadingDash rows do, as '-' is
    // reported with them.
    if (c.fault != ImageNameFault::None) {
      EXPECT_EQ(verdict.Character, c.character);
    }
  }
  // In a single-byte code page the same bytes are two characters, 0x95 and
  // a backslash.
  EXPECT_EQ(JudgeImageName(SingleByteCodePage, "\x95\x5C").Fault, ImageNameFault::RefusedCharacter);
}

}  // namespace
