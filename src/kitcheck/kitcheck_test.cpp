#include "kitcheck/kitcheck.h"

#include <gtest/gtest.h>

#include "common/code_page_standin.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/multi_string.h"
#include "common/standin.h"
#include "ident/catalog.h"
#include "ident/catalog_standin.h"
#include "ident/report_standin.h"
#include "image/image_file_standin.h"
#include "image/rom_test_images.h"
#include "kitcheck/kit_files_standin.h"

namespace {

using Strings = std::vector<std::string>;

const std::string Kit = "C:\\kit";
const std::string T1 = "SAMPLE-012 ABCDE";
const std::string T2 = "SAMPLE-012 FGHIJ";
const std::string T3 = "SAMPLE-045 KLMNO";

struct Section {
  std::string Name;
  Strings Lines;
};

// A list as the catalogue holds it: each string with its NUL. The
// catalogue stand-in delivers it to the updater's 260-byte reads and to the
// checker's whole reads as the platform does.
std::string Whole(const Strings& strings) {
  std::string list;
  for (const std::string& s : strings) list += s + '\0';
  return list;
}

// `count` distinct tails of 16 characters.
Strings Tails(int count) {
  Strings tails;
  for (int i = 0; i < count; ++i) tails.push_back("SAMPLE-012 T" + std::to_string(1000 + i));
  return tails;
}

// Lays out in C:\kit the flasher, a catalogue of `sections` and a sound image
// for each section, all seen by the updater's reads and by the whole reads.
void LayKit(const std::vector<Section>& sections) {
  ResetStandIns();
  Strings names;
  for (const Section& section : sections) {
    names.push_back(section.Name);
    Catalog().Sections[section.Name] = Whole(section.Lines);
    KitFiles().Files.insert(Kit + "\\" + section.Name + ".rom");
    ImageFiles().Contents[Kit + "\\" + section.Name + ".rom"] = MakeImage();
  }
  Catalog().Names = Whole(names);
  KitFiles().Files.insert({Kit + "\\nvflash.exe", Kit + "\\setup.ini"});
}

Strings Problems() {
  KitFindings findings;
  CheckKit(Kit, findings);
  return findings.Problems;
}

TEST(CheckKit, TableOfKits) {
  struct Case {
    const char* name;
    std::vector<Section> sections;
    std::function<void()> change;  // after LayKit, may be empty
    Strings problems;
  };
  const Strings many = Tails(17);
  std::vector<Section> seventeen;
  for (int i = 0; i < 16; ++i) seventeen.push_back({"Board-number-" + std::to_string(10 + i), {many[i]}});
  seventeen.push_back({"SeventeenthName", {many[16]}});
  // The names, and the lines of section BIG, take 259 bytes with their
  // NULs, which fit the updater's 260 with the closing NUL; one character
  // more in the last name and in BIG's long line makes both 260.
  const auto edge = [](std::size_t more) {
    const Strings tails = Tails(27);
    std::vector<Section> sections{{"BIG", {tails.begin(), tails.begin() + 13}}};
    sections[0].Lines.push_back(std::string(20 + more, 'Q'));
    sections[0].Lines.push_back(T1);
    for (int i = 0; i < 13; ++i) sections.push_back({"Board-number-" + std::to_string(100 + i), {tails[13 + i]}});
    sections.push_back({std::string(33 + more, 'L'), {tails[26]}});
    return sections;
  };
  // Code page 932: ア 0x83 0x41 and ヂ 0x83 0x61, whose second bytes are
  // the letters A and a; full-width Ａ 0x82 0x60 and ａ 0x82 0x81.
  const std::string a932 = "\x83\x41" "CARD", di932 = "\x83\x61" "CARD";
  const std::string wideA = "\x82\x60" "CARD", wideSmallA = "\x82\x81" "CARD";
  const auto cp932 = [] { TestCodePage() = CodePage932(); };
  const Case cases[] = {
      {"a clean kit", {{"CARD_A", {T1, T2}}, {"CARD_B", {T3}}}, nullptr, {}},
      {"no flasher, no catalogue", {{"CARD_A", {T1}}},
       [] { KitFiles().Files = {}; },
       {"nvflash.exe is missing: the updater can neither read the card's BIOS nor write an image",
        "setup.ini is missing: no card can be matched"}},
      {"a catalogue without sections", {}, nullptr,
       {"setup.ini lists no sections: no card can be matched"}},
      {"section names too many to read whole", {{"CARD_A", {T1}}},
       [] { Catalog().Names = std::string(WholeListLimit - 2, 'N'); },
       {"setup.ini has too many sections to be read whole"}},
      {"a missing image, lines of other lengths, a section without lines",
       {{"CARD_A", {T1, "SAMPLE-012 ABCD", T2 + " "}}, {"EMPTY", {}}},
       [] { KitFiles().Files.erase(Kit + "\\CARD_A.rom"); },
       {"section \"CARD_A\": its image \"CARD_A.rom\" is missing",
        "section \"CARD_A\": line \"SAMPLE-012 ABCD\" has 15 characters, not 16: it never equals a sign-on tail",
        "section \"CARD_A\": line \"SAMPLE-012 FGHIJ \" has 17 characters, not 16: it never equals a sign-on tail",
        "section \"EMPTY\" has no lines: its image is never chosen"}},
      {"image names no file can have", {{"NUL", {T1}}, {"a?b", {T2}}}, nullptr,
       {"section \"NUL\": no image file can be named after it: \"NUL.rom\" names a device on Windows, not a file",
        "section \"a?b\": no image file can be named after it: it holds the character \"?\", which Windows "
        "does not allow in file names"}},
      {"a tail in three sections, another twice in one",
       {{"A", {T1}}, {"B", {T2, T1, T2}}, {"C", {T3, T1}}}, nullptr,
       {"tail \"SAMPLE-012 ABCDE\" stands in sections \"A\", \"B\", \"C\": only the last, \"C\", is ever chosen for it"}},
      {"a name given twice, letter case aside", {{"A", {T1}}, {"B", {T2}}},
       [] {
         // The platform lists both and hands out the first one's lines for either.
         Catalog().Names = Whole({"A", "B", "a"});
         Catalog().Sections["a"] = Catalog().Sections["A"];
       },
       {"section \"a\" has the name of an earlier one, \"A\" (letter case aside): the updater reads only the "
        "earlier one's lines",
        "tail \"SAMPLE-012 ABCDE\" stands in sections \"A\", \"a\": only the last, \"a\", is ever chosen for it"}},
      {"names and lines of 259 bytes", edge(0), nullptr,
       {"section \"BIG\": line \"" + std::string(20, 'Q') +
        "\" has 20 characters, not 16: it never equals a sign-on tail"}},
      {"names and lines of 260 bytes", edge(1), nullptr,
       {"section names past the 260 bytes the updater reads: \"" + std::string(34, 'L') + "\"",
        "section \"BIG\": line \"" + std::string(21, 'Q') +
            "\" has 21 characters, not 16: it never equals a sign-on tail",
        "section \"BIG\": lines past the 260 bytes the updater reads: \"SAMPLE-012 ABCDE\""}},
      {"code page 932: names whose second bytes differ only as letters do", {{a932, {T1}}, {di932, {T2}}}, cp932, {}},
      {"code page 932: full-width letters of another case", {{wideA, {T1}}, {wideSmallA, {T2}}}, cp932,
       {"section \"\\x82\\x81CARD\": its image \"\\x82\\x81CARD.rom\" is the same file as \"\\x82`CARD.rom\", the image "
        "of section \"\\x82`CARD\" (Windows sets letter case aside in file names): one of the two cards would get "
        "the other's image"}},
      {"code page 1252: Latin-1 letters of another case", {{"CARTE_\xC9", {T1}}, {"CARTE_\xE9", {T2}}}, nullptr,
       {"section \"CARTE_\\xE9\": its image \"CARTE_\\xE9.rom\" is the same file as \"CARTE_\\xC9.rom\", the image "
        "of section \"CARTE_\\xC9\" (Windows sets letter case aside in file names): one of the two cards would get "
        "the other's image"}},
      {"17 names of 15 characters", seventeen, nullptr,
       {"section names past the 260 bytes the updater reads: \"SeventeenthName\""}},
      {"16 lines of 16 characters", {{"BIG", Tails(16)}}, nullptr,
       {"section \"BIG\": lines past the 260 bytes the updater reads: \"SAMPLE-012 T1015\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayKit(c.sections);
    if (c.change) c.change();
    EXPECT_EQ(Problems(), c.problems);
  }
}

TEST(CheckKit, ReadsTheCatalogueAsTheUpdaterDoesThenWhole) {
  LayKit({{"CARD_A", {T1}}, {"CARD_B", {T2}}});
  KitFindings findings;
  CheckKit(Kit, findings);
  EXPECT_EQ(findings.Facts,
            (Strings{"setup.ini: 2 sections, 2 lines", "CARD_A.rom: 1 image, 2 KiB", "CARD_B.rom: 1 image, 2 KiB"}));
  const std::string catalog = Kit + "\\setup.ini";
  // The updater's own reads, into 260 bytes, are all among the calls.
  const Strings& calls = StandInCalls();
  for (const std::string& call : {"ReadSectionNamesInto(" + catalog + ", 260)",
                                  "ReadSectionEntriesInto(" + catalog + ", CARD_A, 260)",
                                  "ReadSectionEntriesInto(" + catalog + ", CARD_B, 260)"}) {
    EXPECT_EQ(std::count(calls.begin(), calls.end(), call), 1) << call;
  }
}

TEST(ImageNameProblem, TheLimitsOfImageNames) {
  const std::string folder = "C:\\kit";
  for (const std::string& name : Strings{"CARD_A", "my card", "v1.2-final", "COM10", "CONSOLE", "NULL", "LPT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ImageNameProblem(folder, name), "");
  }
  for (const char refused : std::string("<>:\"/\\|?*\x01\x1F")) {
    SCOPED_TRACE(static_cast<int>(refused));
    EXPECT_EQ(ImageNameProblem(folder, std::string("a") + refused + "b"),
              "it holds the character " + Quote(std::string(1, refused)) +
                  ", which Windows does not allow in file names");
  }
  for (const std::string device : {"CON", "nul", "Com1", "LPT9", "aux.old", "PRN "}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(ImageNameProblem(folder, device), Quote(device + ".rom") + " names a device on Windows, not a file");
  }
  EXPECT_EQ(ImageNameProblem(folder, std::string(252, 'n')),
            "the file name \"nnnnnnnnnnnnnnnnnnnn\"... has 256 characters, more than the 255 Windows allows");
  // A folder of 250 characters, a backslash, a 4-character name and .rom: 259.
  const std::string deep = "C:\\" + std::string(247, 'd');
  EXPECT_EQ(ImageNameProblem(deep, "CARD"), "");
  EXPECT_EQ(ImageNameProblem(deep, "CARD5"),
            "its path in this kit folder has 260 characters, more than the 259 Windows allows");
  EXPECT_EQ(ImageNameProblem("Q:\\", std::string(251, 'n')), "");
}

TEST(ImageNameProblem, DoubleByteNamesAndFolders) {
  // Code page 932: 表 is 0x95 0x5C, ポ 0x83 0x7C, カード 0x83 0x4A 0x81 0x5B 0x83 0x68.
  const std::string hyou = "\x95\x5C";
  const std::string po = "\x83\x7C";
  const std::string card = "\x83\x4A\x81\x5B\x83\x68";
  struct Case {
    const char* name;
    std::string folder;
    std::string section;
    std::string cp932, singleByte;
  };
  // 246 characters in code page 932, 249 bytes.
  const std::string deep = "C:\\" + std::string(240, 'd') + card;
  std::string longName;
  for (int i = 0; i < 126; ++i) longName += "\x83\x4A";  // 126 characters, 252 bytes
  std::string firstTwenty;
  for (int i = 0; i < 10; ++i) firstTwenty += "\\x83J";
  const std::string refused = "it holds the character \"\\\\\", which Windows does not allow in file names";
  const Case cases[] = {
      {"a name with trail bytes 0x5C and 0x7C", "C:\\kit", card + hyou + po, "", refused},
      {"a folder that ends in a trail byte 0x5C", "C:\\" + card + hyou, "CARD_A", "", ""},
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
    EXPECT_EQ(ImageNameProblem(c.folder, c.section), c.cp932);
    TestCodePage() = SingleByteCodePage;
    EXPECT_EQ(ImageNameProblem(c.folder, c.section), c.singleByte);
  }
}

TEST(Quote, EscapesWhatTheConsoleWouldHide) {
  EXPECT_EQ(Quote("SAMPLE-012 ABCDE"), "\"SAMPLE-012 ABCDE\"");
  EXPECT_EQ(Quote("a\\b\"c"), "\"a\\\\b\\\"c\"");
  EXPECT_EQ(Quote("tail\r\n\t\x1A\x7F\xFF"), "\"tail\\r\\n\\t\\x1A\\x7F\\xFF\"");
  EXPECT_EQ(Quote(""), "\"\"");
}

const std::string SignOnReport = "Version : 01.23.45\r\nSign-On Message       : " + T1 + "\r\nDone.\r\n";

KitFindings ReportFindings(const std::string& reportBytes, bool opens = true) {
  LayKit({{"FIRST", {T1}}, {"CARD_A", {T1, T2}}});
  Report().Bytes = reportBytes;
  Report().Opens = opens;
  KitFindings findings;
  EXPECT_EQ(CheckReport(Kit, "C:\\logs\\1.log", findings), opens);
  return findings;
}

TEST(CheckReport, TellsTheTailAndTheImageTheUpdaterWouldFlash) {
  const KitFindings findings = ReportFindings(SignOnReport);
  EXPECT_EQ(findings.Facts, (Strings{
                                "Sign-on tail the updater would read from the report: \"SAMPLE-012 ABCDE\"",
                                "Image the updater would flash: \"CARD_A.rom\" (section \"CARD_A\")",
                            }));
  EXPECT_EQ(findings.Problems, Strings{});
  // The report is read as the updater reads it, then released.
  EXPECT_EQ(StandInCalls().front(), "OpenReport(C:\\logs\\1.log)");
  EXPECT_NE(std::find(StandInCalls().begin(), StandInCalls().end(), "CloseReport(open)"), StandInCalls().end());
}

TEST(CheckReport, AReportThatLeadsToNoImage) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string problem;
  };
  const Case cases[] = {
      {"no sign-on line", "Version : 01.23.45\r\n",
       "the report \"C:\\\\logs\\\\1.log\" holds no sign-on line the updater would read: it would show the "
       "mismatch message"},
      {"a tail no section lists", "Sign-On Message : " + T3 + "\r\n",
       "no section of setup.ini lists the tail \"SAMPLE-045 KLMNO\": the updater would show the mismatch "
       "message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReportFindings(c.bytes).Problems, Strings{c.problem});
  }
  EXPECT_EQ(ReportFindings(SignOnReport, false).Facts, Strings{});
}

TEST(ParseCheckRequest, TableOfCommandLines) {
  struct Case {
    Strings arguments;
    bool parsed;
    std::string folder, report, error;
    bool help;
  };
  const Case cases[] = {
      {{}, true, "", "", "", false},
      {{"E:\\kit"}, true, "E:\\kit", "", "", false},
      {{"--report", "1.log"}, true, "", "1.log", "", false},
      {{"--report", "x\\1.log", "E:\\kit"}, true, "E:\\kit", "x\\1.log", "", false},
      {{"/?"}, true, "", "", "", true},
      {{"--help", "E:\\kit"}, true, "E:\\kit", "", "", true},
      {{"--report"}, false, "", "", "--report needs the report file after it", false},
      {{"--report", ""}, false, "", "", "--report needs the report file after it", false},
      {{"--report", "a", "--report", "b"}, false, "", "", "--report is given twice", false},
      {{"-x"}, false, "", "", "unknown option \"-x\"", false},
      {{"E:\\kit", "F:\\kit"}, false, "", "", "only one kit folder can be checked at a time, not also \"F:\\\\kit\"",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    CheckRequest request;
    std::string error;
    EXPECT_EQ(ParseCheckRequest(c.arguments, request, error), c.parsed);
    EXPECT_EQ(error, c.error);
    if (!c.parsed) continue;
    EXPECT_EQ(request.Folder, c.folder);
    EXPECT_EQ(request.Report, c.report);
    EXPECT_EQ(request.Help, c.help);
  }
}

TEST(RunKitCheck, PrintsWhatItFoundAndEndsWithTheResult) {
  LayKit({{"CARD_A", {T1}}});
  Report().Bytes = SignOnReport;
  std::string out;
  EXPECT_EQ(RunKitCheck({Kit, "--report", "1.log"}, out), KitClean);
  EXPECT_EQ(out,
            "Kit folder: C:\\kit\n"
            "setup.ini: 1 section, 1 line\n"
            "CARD_A.rom: 1 image, 2 KiB\n"
            "Sign-on tail the updater would read from the report: \"SAMPLE-012 ABCDE\"\n"
            "Image the updater would flash: \"CARD_A.rom\" (section \"CARD_A\")\n"
            "Result: no problems found\n");

  KitFiles().Files.erase(Kit + "\\CARD_A.rom");
  out.clear();
  EXPECT_EQ(RunKitCheck({Kit}, out), KitHasProblems);
  EXPECT_EQ(out,
            "Kit folder: C:\\kit\n"
            "setup.ini: 1 section, 1 line\n"
            "Problem: section \"CARD_A\": its image \"CARD_A.rom\" is missing\n"
            "Result: 1 problem found\n");
}

TEST(RunKitCheck, ExitCodes) {
  struct Case {
    const char* name;
    Strings arguments;
    std::function<void()> change;
    int exitCode;
    std::string lastLine;
  };
  const Case cases[] = {
      {"the working directory", {}, [] { KitFiles().WorkingDirectory = Kit; }, KitClean,
       "Result: no problems found"},
      {"a folder under the working directory", {"kit"}, [] { KitFiles().Folders.insert("C:\\work\\kit"); },
       KitHasProblems, "Result: 2 problems found"},
      {"no such folder", {"D:\\nothing"}, nullptr, KitNotChecked, "Cannot check: there is no folder \"D:\\\\nothing\""},
      {"a report that can't be opened", {Kit, "--report", "none.log"}, [] { Report().Opens = false; },
       KitNotChecked, "Cannot check: the report \"none.log\" can't be opened"},
      {"a report that leads to no image", {Kit, "--report", "1.log"}, [] { Report().Bytes = "none"; },
       KitHasProblems, "Result: 1 problem found"},
      {"misuse", {"-x"}, nullptr, KitNotChecked, ""},
      {"help", {"--help"}, nullptr, KitClean, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayKit({{"CARD_A", {T1}}});
    if (c.change) c.change();
    std::string out;
    EXPECT_EQ(RunKitCheck(c.arguments, out), c.exitCode);
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out.back(), '\n');
    const std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
    if (c.lastLine.empty()) {
      EXPECT_NE(out.find("Usage: vbios-kit-check"), std::string::npos);
    } else {
      EXPECT_EQ(last, c.lastLine + "\n");
    }
  }
}

}  // namespace
