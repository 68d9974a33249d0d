/*
 * Checks the reading and writing of the seal's list against tables of literal texts and the
 * faults, names and line numbers they must give. The first three tests feed ParseManifest one
 * table each, for the shape of a single line, for line ends and for repeated names; the last two
 * look lines up in a parsed list and read written lines back. Failures inside a loop are labelled
 * through SCOPED_TRACE, while an ASSERT on the number of lines guards the indexing after it and
 * ends the whole test, later cases included.
 */
#include "seal/manifest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// A digest's digits, and the digest they stand for.
const std::string Hex = "00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0";
// Must change together with Hex. Its 32 bytes all differ, so a swapped, dropped or repeated byte
// shows up as a mismatch, and its digits include all of a to f, so that Upper really changes the
// text.
const Digest HexDigest = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa,
                          0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a,
                          0x69, 0x78, 0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};

// The cast to unsigned char is needed because std::toupper is undefined for a negative value other
// than EOF, which a plain char of 0x80 or more can be.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

using Fault = ManifestLineFault;

// Each case is parsed as a list of its own, so the many cases that name CARD_A.rom can't turn into
// NameTwice.
TEST(Manifest, ReadsALineAsSha256sumWritesItAndRefusesEveryOtherShape) {
  struct Case {
    const char* what;
    std::string line;  // without its end
    Fault fault;
    std::string name;  // as read; empty when Malformed
    // The same bytes can get opposite verdicts: 0x95 0x5C is one character in code page 932 and is
    // accepted, but in a single-byte code page 0x5C stands alone as a backslash and the name is
    // refused.
    bool doubleByte = false;  // judged in code page 932, else in a single-byte one
  };
  const std::string longest(ManifestNameLimit, 'n');
  // When adding a case, note that a NUL has to be joined on as std::string(1, '\0') and its
  // expected name given an explicit length, since a literal taken as a C string ends at the NUL:
  // "CARD_", 0x82, NUL and "A" make 8 bytes. A \x escape also swallows hex digits that follow it,
  // so "\x82A" would not be two characters.
  const Case cases[] = {
      {"binary mode", Hex + " *CARD_A.rom", Fault::None, "CARD_A.rom"},
      {"text mode", Hex + "  CARD_A.rom", Fault::None, "CARD_A.rom"},
      {"upper-case digits", Upper(Hex) + " *CARD_A.rom", Fault::None, "CARD_A.rom"},
      {"a blank inside the name", Hex + " *my card.rom", Fault::None, "my card.rom"},
      {"a leading blank belongs to the name", Hex + "   CARD_A.rom", Fault::None, " CARD_A.rom"},
      {"the longest name", Hex + " *" + longest, Fault::None, longest},
      {"a trail byte 0x5C in code page 932", Hex + " *\x95\x5C.rom", Fault::None, "\x95\x5C.rom", true},
      // The name: too long, or no plain file name of the kit folder.
      {"a name one byte too long", Hex + " *" + longest + "n", Fault::NameTooLong, longest + "n"},
      {"a backslash", Hex + " *sub\\CARD_A.rom", Fault::NameRefused, "sub\\CARD_A.rom"},
      {"0x5C in a single-byte code page", Hex + " *\x95\x5C.rom", Fault::NameRefused, "\x95\x5C.rom"},
      {"a slash", Hex + " *sub/CARD_A.rom", Fault::NameRefused, "sub/CARD_A.rom"},
      {"a colon", Hex + " *C:CARD_A.rom", Fault::NameRefused, "C:CARD_A.rom"},
      {"a leading dash", Hex + " *-CARD_A.rom", Fault::NameRefused, "-CARD_A.rom"},
      {"a trailing dot", Hex + " *CARD_A.", Fault::NameRefused, "CARD_A."},
      {"a trailing blank", Hex + " *CARD_A.rom ", Fault::NameRefused, "CARD_A.rom "},
      {"a lead byte and a blank in code page 932", Hex + " *CARD_\x82 ", Fault::NameRefused, "CARD_\x82 ", true},
      {"a lead byte and a dot in code page 932", Hex + " *CARD_\x82.", Fault::NameRefused, "CARD_\x82.", true},
      {"a NUL after a lead byte", Hex + " *CARD_\x82" + std::string(1, '\0') + "A", Fault::NameRefused,
       std::string("CARD_\x82\0A", 8), true},
      {"a tab after a lead byte", Hex + " *CARD_\x82\tA", Fault::NameRefused, "CARD_\x82\tA", true},
      {"a lead byte at the end", Hex + " *CARD_\x82", Fault::NameRefused, "CARD_\x82", true},
      {"the same byte in a single-byte code page", Hex + " *CARD_\x82", Fault::None, "CARD_\x82"},
      {"a NUL", Hex + " *CARD" + std::string(1, '\0') + "A", Fault::NameRefused, std::string("CARD\0A", 6)},
      {"a third blank puts '*' in the name", Hex + "  *CARD_A", Fault::NameRefused, "*CARD_A"},
      // The shape of the line.
      {"no name, binary mode", Hex + " *", Fault::Malformed, ""},
      {"no name, text mode", Hex + "  ", Fault::Malformed, ""},
      {"digits alone", Hex, Fault::Malformed, ""},
      {"63 digits", Hex.substr(1) + " *CARD_A.rom", Fault::Malformed, ""},
      {"65 digits", Hex + "0 *CARD_A.rom", Fault::Malformed, ""},
      {"a digit that is no hex digit", Hex.substr(0, 20) + "g" + Hex.substr(21) + " *CARD_A.rom", Fault::Malformed,
       ""},
      {"a tab for the blank", Hex + "\t*CARD_A.rom", Fault::Malformed, ""},
      {"a tab for the mode", Hex + " \tCARD_A.rom", Fault::Malformed, ""},
      {"another mode character", Hex + " ?CARD_A.rom", Fault::Malformed, ""},
      {"sha256sum's escaped form", "\\" + Hex + " *sub\\\\CARD_A.rom", Fault::Malformed, ""},
      {"a CR inside the line", Hex + " *CARD\rA.rom", Fault::Malformed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ManifestLine> lines =
        ParseManifest(c.doubleByte ? CodePage932() : SingleByteCodePage, c.line + "\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Number, 1u);
    EXPECT_EQ(lines[0].Fault, c.fault);
    EXPECT_EQ(lines[0].Name, c.name);
    // Hash is only meaningful on a line without a fault. One expected digest serves, as the
    // accepted cases all carry Hex, in one letter case or the other.
    if (c.fault == Fault::None) {
      EXPECT_EQ(lines[0].Hash, HexDigest);
    }
  }
}

// A CR counts as part of a line end only directly before an LF; elsewhere it stays in the line and
// spoils it. So a + "\r\r\n" leaves one CR in the first line, which is Malformed, and a text with
// CRs alone is a single Malformed line, not two.
TEST(Manifest, SplitsLinesAtLfOrCrLfAndTakesNoEmptyLine) {
  const std::string a = Hex + " *CARD_A.rom";
  const std::string b = Hex + "  CARD_B.rom";
  struct Case {
    const char* what;
    std::string text;
    // Its length is also the expected number of lines, so an extra empty line reported after the
    // final LF would fail the case.
    std::vector<Fault> faults;  // one per line, numbered from 1
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"LF", a + "\n" + b + "\n", {Fault::None, Fault::None}},
      {"CR LF", a + "\r\n" + b + "\r\n", {Fault::None, Fault::None}},
      {"both", a + "\r\n" + b + "\n", {Fault::None, Fault::None}},
      {"the last line unended", a + "\n" + b, {Fault::None, Fault::None}},
      {"a lone LF", "\n", {Fault::Malformed}},
      {"a lone CR LF", "\r\n", {Fault::Malformed}},
      {"an empty line between", a + "\n\n" + b + "\n", {Fault::None, Fault::Malformed, Fault::None}},
      {"a last line that is a CR", a + "\r\n\r", {Fault::None, Fault::Malformed}},
      {"a CR that ends the text", a + "\r", {Fault::Malformed}},
      {"CR CR LF", a + "\r\r\n" + b + "\r\n", {Fault::Malformed, Fault::None}},
      {"CR for line ends", a + "\r" + b + "\r", {Fault::Malformed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ManifestLine> lines = ParseManifest(SingleByteCodePage, c.text);
    ASSERT_EQ(lines.size(), c.faults.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].Number, i + 1);
      EXPECT_EQ(lines[i].Fault, c.faults[i]) << "line " << i + 1;
      // Name is empty on a Malformed line, and back() on an empty string is undefined, so only
      // readable lines are looked at.
      if (c.faults[i] == Fault::None) {
        EXPECT_EQ(lines[i].Name.back(), 'm') << "line " << i + 1;  // no CR left on the name
      }
    }
  }
}

// The lines here share one digest, which shows that a repeat is refused even when it agrees with
// the earlier line.
TEST(Manifest, AFileListedByAnEarlierReadableLineCantBeListedAgain) {
  const auto line = [](const std::string& name) { return Hex + " *" + name + "\n"; };
  // Replacing the first digit keeps the length at 64, so the line fails for its "g" alone. It
  // names CARD_A.rom too, yet must not claim that name for the line after it.
  const std::string badDigits = "g" + Hex.substr(1) + " *CARD_A.rom\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<Fault> faults;
  };
  const Case cases[] = {
      {"the same name", line("CARD_A.rom") + line("CARD_A.rom"), {Fault::None, Fault::NameTwice}},
      {"in another letter case", line("CARD_A.rom") + line("card_a.ROM"), {Fault::None, Fault::NameTwice}},
      {"a Latin-1 letter in another case", line("CARTE_\xC9") + line("carte_\xE9"), {Fault::None, Fault::NameTwice}},
      {"a third time", line("CARD_A") + line("CARD_A") + line("card_a"),
       {Fault::None, Fault::NameTwice, Fault::NameTwice}},
      {"two files", line("CARD_A.rom") + line("CARD_B.rom"), {Fault::None, Fault::None}},
      {"a near name", line("CARD_A.rom") + line("CARD_A.rom.rom"), {Fault::None, Fault::None}},
      {"after an unreadable line", badDigits + line("CARD_A.rom"), {Fault::Malformed, Fault::None}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ManifestLine> lines = ParseManifest(SingleByteCodePage, c.text);
    ASSERT_EQ(lines.size(), c.faults.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].Fault, c.faults[i]) << "line " << i + 1;
    }
  }
}

TEST(Manifest, FindListedGivesTheReadableLineOfAName) {
  const std::vector<ManifestLine> lines = ParseManifest(
      SingleByteCodePage, Hex + " *CARD_A.rom\n" + Hex + " *CARD_B.\n" + Hex + " *CARD_C.rom\r\n" + Upper(Hex) +
                              " *card_c.rom\n" + Hex + " *" + std::string(ManifestNameLimit + 1, 'n') + "\n");
  ASSERT_EQ(lines.size(), 5u);
  // Lines are numbered from 1, so 0 is free to stand for a null result.
  const auto found = [&](std::string_view name) {
    const ManifestLine* line = FindListed(lines, name);
    return line != nullptr ? line->Number : 0;
  };
  EXPECT_EQ(found("CARD_A.rom"), 1u);
  EXPECT_EQ(found("card_a.rom"), 1u);
  EXPECT_EQ(found("CARD_C.rom"), 3u);  // not the line that lists it again
  EXPECT_EQ(found("CARD_B."), 0u);     // refused
  EXPECT_EQ(found(std::string(ManifestNameLimit + 1, 'n')), 0u);
  EXPECT_EQ(found("CARD_D.rom"), 0u);
  EXPECT_EQ(found(""), 0u);
  EXPECT_EQ(FindListed({}, "CARD_A.rom"), nullptr);
}

TEST(Manifest, ALineWrittenForADigestReadsBackAsIt) {
  Digest counting{};
  // Gives 7, 15, 23 and so on up to 31 * 8 + 7 = 255, so the values are distinct and the last one
  // just fits a byte.
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i * 8 + 7);
  Digest ones{};
  ones.fill(0xFF);
  // Compared with fixed text first, because a round trip alone would also pass if writer and
  // reader shared the same mistake, such as a swapped digit order.
  EXPECT_EQ(DigestHex(HexDigest), Hex);
  EXPECT_EQ(DigestHex(ones), std::string(64, 'f'));
  EXPECT_EQ(ManifestLineFor(HexDigest, "CARD_A.rom"), Hex + " *CARD_A.rom\n");
  for (const Digest& digest : {Digest{}, ones, counting, HexDigest}) {
    // The 255 here is ManifestNameLimit written out: the longest name that still reads back, so it
    // has to follow if that limit is lowered.
    for (const std::string& name : {std::string("CARD_A.rom"), std::string("my card"), std::string(255, 'x')}) {
      SCOPED_TRACE(DigestHex(digest) + " " + name.substr(0, 16));
      const std::vector<ManifestLine> lines = ParseManifest(SingleByteCodePage, ManifestLineFor(digest, name));
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].Fault, Fault::None);
      EXPECT_EQ(lines[0].Name, name);
      EXPECT_EQ(lines[0].Hash, digest);
    }
  }
}

}  // namespace
