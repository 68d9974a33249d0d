#include "kitcheck/names.h"

#include <gtest/gtest.h>

#include <string>

#include "common/code_page_standin.h"
#include "kitcheck/kit_test_support.h"

namespace {

// Why no image file can be named so, as the problem line ends.
std::string Why(std::string_view folder, std::string_view sectionName) {
  // Only the reason's text is compared, so these tests don't notice a changed Code. An empty
  // string means that an image file can have the name.
  return ImageNameProblem(folder, sectionName).Text;
}

TEST(CheckKit, NamesNoImageFileCanHaveOrThatStandForOne) {
  // Code page 932: ア 0x83 0x41 and ヂ 0x83 0x61, whose second bytes are
  // the letters A and a; full-width Ａ 0x82 0x60 and ａ 0x82 0x81.
  const std::string a932 = "\x83\x41" "CARD", di932 = "\x83\x61" "CARD";
  // The literals are split before CARD because a hex escape takes in every hex digit that follows:
  // unsplit, the C and A would join the escape. The byte 0x60 is a printable backquote, so the
  // messages below show the first name as \x82` and the second as \x82\x81.
  const std::string wideA = "\x82\x60" "CARD", wideSmallA = "\x82\x81" "CARD";
  // Names are plain bytes, so a hook has to choose code page 932 for them to be read as
  // double-byte characters. The cases for code page 1252 pass no hook and rely on the page already
  // in force.
  const auto cp932 = [] { TestCodePage() = CodePage932(); };
  // An empty list of messages means the kit must pass without a problem. In the CARD and CARD_A
  // case the short line is there as a probe: its 10-character problem appears only if CARD_A is
  // really checked, and would be lost if CARD_A were taken for a repeat of CARD.
  const KitCase cases[] = {
      {"image names no file can have", {{"NUL", {T1}}, {"a?b", {T2}}}, nullptr,
       {"section \"NUL\": no image file can be named after it: \"NUL.rom\" names a device on Windows, not a file",
        "section \"a?b\": no image file can be named after it: it holds the character \"?\", which Windows "
        "does not allow in file names"}},
      {"image names the flasher would read elsewhere or as an option",
       {{"\\sub\\CARD_A", {T1}}, {"C:CARD_B", {T2}}, {"-L1", {T3}}}, nullptr,
       {"section \"\\\\sub\\\\CARD_A\": no image file can be named after it: it holds the character \"\\\\\", which "
        "Windows does not allow in file names",
        "section \"C:CARD_B\": no image file can be named after it: it holds the character \":\", which Windows "
        "does not allow in file names",
        "section \"-L1\": no image file can be named after it: it begins with \"-\": the flasher would read "
        "\"-L1.rom\" as an option, not as a file"}},
      {"a name that begins a later one is not that name: the later one is checked",
       {{"CARD", {T1}}, {"CARD_A", {"SAMPLE-012"}}}, nullptr,
       {"section \"CARD_A\": line \"SAMPLE-012\" has 10 characters, not 16: it never equals a sign-on tail"}},
      {"a name given twice, letter case aside", {{"A", {T1}}, {"B", {T2}}},
       [] {
         // The platform lists both and hands out the first one's lines for either.
         Catalog().Names = Whole({"A", "B", "a"});
         // With A's lines under "a" as well, the tail T1 stands in two listed sections. That is
         // why this case expects a second problem beside the repeated name.
         Catalog().Sections["a"] = Catalog().Sections["A"];
       },
       {"section \"a\" has the name of an earlier one, \"A\" (letter case aside): the updater reads only the "
        "earlier one's lines",
        "tail \"SAMPLE-012 ABCDE\" stands in sections \"A\", \"a\": only the last, \"a\", is ever chosen for it"}},
      {"code page 932: names whose second bytes differ only as letters do", {{a932, {T1}}, {di932, {T2}}}, cp932, {}},
      {"code page 932: full-width letters of another case", {{wideA, {T1}}, {wideSmallA, {T2}}}, cp932,
       {"section \"\\x82\\x81CARD\": its image \"\\x82\\x81CARD.rom\" is the same file as \"\\x82`CARD.rom\", the image "
        "of section \"\\x82`CARD\" (Windows sets letter case aside in file names): one of the two cards would get "
        "the other's image"}},
      {"code page 1252: Latin-1 letters of another case", {{"CARTE_\xC9", {T1}}, {"CARTE_\xE9", {T2}}}, nullptr,
       {"section \"CARTE_\\xE9\": its image \"CARTE_\\xE9.rom\" is the same file as \"CARTE_\\xC9.rom\", the image "
        "of section \"CARTE_\\xC9\" (Windows sets letter case aside in file names): one of the two cards would get "
        "the other's image"}},
  };
  ExpectProblems(cases);
}

// These pairs are told by file identity, the check that applies when the names themselves look
// distinct. A pair already told by its names, or a section that is never read, must not be told a
// second time here.
TEST(CheckKit, SectionsWhoseImagesAreOneFileUnderTwoNames) {
  // `later`.rom is another name of `earlier`.rom: a hard link, a short name.
  const auto link = [](const std::string& later, const std::string& earlier) {
    // The key is the later section's path and the value the earlier one's, both in full with the
    // kit folder.
    KitFiles().SameFileAs[Kit + "\\" + later + ".rom"] = Kit + "\\" + earlier + ".rom";
  };
  const auto shared = [](const std::string& later, const std::string& earlier) {
    return "section " + Quote(later) + ": its image " + Quote(later + ".rom") + " is the same file as " +
           Quote(earlier + ".rom") + ", the image of section " + Quote(earlier) +
           " (one file under two names: a hard link, or a short name): one of the two cards would get the other's "
           "image";
  };
  const KitCase cases[] = {
      {"two sections, one file", {{"CARD_A", {T1}}, {"CARD_B", {T2}}}, [=] { link("CARD_B", "CARD_A"); },
       {shared("CARD_B", "CARD_A")}},
      {"a long name and its short name", {{"CARDLONGNAME", {T1}}, {"CARD~OOF", {T2}}},
       [=] { link("CARD~OOF", "CARDLONGNAME"); }, {shared("CARD~OOF", "CARDLONGNAME")}},
      {"three sections, one file: each later one told once", {{"CARD_A", {T1}}, {"CARD_B", {T2}}, {"CARD_C", {T3}}},
       [=] {
         // Both later files point at the first one, so each is told against CARD_A. The pair
         // CARD_B and CARD_C, which also share the file, gets no message of its own.
         link("CARD_B", "CARD_A");
         link("CARD_C", "CARD_A");
       },
       {shared("CARD_B", "CARD_A"), shared("CARD_C", "CARD_A")}},
      {"a pair the rule of names tells already", {{"CARTE_\xC9", {T1}}, {"CARTE_\xE9", {T2}}},
       [=] { link("CARTE_\xE9", "CARTE_\xC9"); },
       {"section \"CARTE_\\xE9\": its image \"CARTE_\\xE9.rom\" is the same file as \"CARTE_\\xC9.rom\", the image "
        "of section \"CARTE_\\xC9\" (Windows sets letter case aside in file names): one of the two cards would get "
        "the other's image"}},
      {"a repeated section name, whose section is never read", {{"A", {T1}}},
       [=] {
         Catalog().Names = Whole({"A", "a"});
         Catalog().Sections["a"] = Catalog().Sections["A"];
         // The second image has to exist and share A's identity. Otherwise the lack of a same-file
         // message would prove only that the file was missing, not that a repeated section is left
         // out of the comparison.
         KitFiles().Files.insert(Kit + "\\a.rom");
         link("a", "A");
       },
       {"section \"a\" has the name of an earlier one, \"A\" (letter case aside): the updater reads only the "
        "earlier one's lines",
        "tail \"SAMPLE-012 ABCDE\" stands in sections \"A\", \"a\": only the last, \"a\", is ever chosen for it"}},
      {"identities that can't be read", {{"CARD_A", {T1}}, {"CARD_B", {T2}}},
       [=] {
         link("CARD_B", "CARD_A");
         // The link stays in place, but neither identity can be had. Two empty std::optional
         // values compare equal, so the comparison has to require a value first, or all unreadable
         // files would be told as one.
         KitFiles().IdentitiesReadable = false;
       },
       {}},
  };
  ExpectProblems(cases);
}

TEST(ImageNameProblem, TheLimitsOfImageNames) {
  const std::string folder = "C:\\kit";
  // Code page 1252: 0xBC is the fraction one quarter, no digit; a port has
  // one digit.
  for (const std::string& name :
       Strings{"CARD_A", "my card", "v1.2-final", "COM10", "CONSOLE", "NULL", "LPT", "COM\xBC", "LPT\xB9\xB9"}) {
    SCOPED_TRACE(name);
    // These are near misses: CONSOLE and NULL merely begin with a device name, LPT lacks a digit,
    // and COM10 has one too many.
    EXPECT_EQ(Why(folder, name), "");
  }
  // Walking a std::string leaves out the NUL that ends the literal. The last two characters are
  // the ends of the refused control range, 1 and 31.
  for (const char refused : std::string("<>:\"/\\|?*\x01\x1F")) {
    SCOPED_TRACE(static_cast<int>(refused));
    EXPECT_EQ(Why(folder, std::string("a") + refused + "b"),
              "it holds the character " + Quote(std::string(1, refused)) +
                  ", which Windows does not allow in file names");
  }
  // Code page 1252: the superscripts 1, 2 and 3 are 0xB9, 0xB2 and 0xB3,
  // which Windows takes for digits of a port.
  for (const std::string device :
       {"CON", "nul", "Com1", "LPT9", "aux.old", "PRN ", "COM0", "lpt0", "COM\xB9", "Lpt\xB2", "COM\xB3.old",
        "LPT\xB3"}) {
    // What counts is the part before the first dot, with letter case and a trailing blank set
    // aside: "aux.old.rom" is still AUX, and "PRN .rom" still PRN.
    SCOPED_TRACE(device);
    EXPECT_EQ(Why(folder, device), Quote(device + ".rom") + " names a device on Windows, not a file");
  }
  // 252 + 4 = 256. The path, 6 + 1 + 256 = 263, is too long as well, so this also holds the order:
  // the file name's limit is told before the path's.
  EXPECT_EQ(Why(folder, std::string(252, 'n')),
            "the file name \"nnnnnnnnnnnnnnnnnnnn\"... has 256 characters, more than the 255 Windows allows");
  // A folder of 250 characters, a backslash, a 4-character name and .rom: 259.
  const std::string deep = "C:\\" + std::string(247, 'd');
  EXPECT_EQ(Why(deep, "CARD"), "");
  EXPECT_EQ(Why(deep, "CARD5"),
            "its path in this kit folder has 260 characters, more than the 259 Windows allows");
  // 251 + 4 = 255 is the longest file name allowed, and it fits only under a very short folder:
  // even "Q:\a" would make a path of 4 + 1 + 255 = 260.
  EXPECT_EQ(Why("Q:\\", std::string(251, 'n')), "");
}

TEST(ImageNameProblem, DoubleByteNamesAndFolders) {
  // Code page 932: 表 is 0x95 0x5C, ポ 0x83 0x7C, カード 0x83 0x4A 0x81 0x5B 0x83 0x68.
  const std::string hyou = "\x95\x5C";
  const std::string po = "\x83\x7C";
  // The second bytes here are J, [ and h, none of them refused, so this part is accepted under
  // either code page and adds only to the length.
  const std::string card = "\x83\x4A\x81\x5B\x83\x68";
  struct Case {
    const char* name;
    std::string folder;
    std::string section;
    // The reasons expected for the same bytes under each code page; empty where the name is
    // accepted.
    std::string cp932, singleByte;
  };
  // 246 characters in code page 932, 249 bytes.
  const std::string deep = "C:\\" + std::string(240, 'd') + card;
  std::string longName;
  for (int i = 0; i < 126; ++i) longName += "\x83\x4A";  // 126 characters, 252 bytes
  std::string firstTwenty;
  // Each round adds two of the 20 characters quoted: the byte 0x83, written as an escape, and
  // 0x4A, which is a plain J.
  for (int i = 0; i < 10; ++i) firstTwenty += "\\x83J";
  const std::string refused = "it holds the character \"\\\\\", which Windows does not allow in file names";
  const std::string superscriptOne = "\"COM\\xB9.rom\" names a device on Windows, not a file";
  // Read as single bytes, the long path is 249 + 1 + 11 + 4 = 265 and the long file name 252 + 4 =
  // 256; in code page 932 that file name has only 126 + 4 = 130 characters. Where a name holds
  // several refused characters, the first is the one told.
  const Case cases[] = {
      {"a name with trail bytes 0x5C and 0x7C", "C:\\kit", card + hyou + po, "", refused},
      {"a folder that ends in a trail byte 0x5C", "C:\\" + card + hyou, "CARD_A", "", ""},
      // 0xB9 is the half-width katakana ｹ in code page 932, the superscript
      // 1 in 1252.
      {"a port name ending in 0xB9", "C:\\kit", "COM\xB9", "", superscriptOne},
      {"a real bar after a double-byte character", "C:\\kit", hyou + "|",
       "it holds the character \"|\", which Windows does not allow in file names", refused},
      // The folder, a backslash, 8 characters of the name and .rom: 259.
      {"a path's length counts characters", deep, card + "12345", "",
       "its path in this kit folder has 265 characters, more than the 259 Windows allows"},
      // Read byte by byte, its first 20 characters are ten lead bytes and
      // ten letters J.
      {"a name's length counts characters", "Q:\\", longName, "",
       "the file name \"" + firstTwenty + "\"... has 256 characters, more than the 255 Windows allows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    TestCodePage() = CodePage932();
    EXPECT_EQ(Why(c.folder, c.section), c.cp932);
    // The page changes between two calls with the same arguments, so a page remembered from the
    // first call would fail the second.
    TestCodePage() = SingleByteCodePage;
    EXPECT_EQ(Why(c.folder, c.section), c.singleByte);
  }
}

}  // namespace
