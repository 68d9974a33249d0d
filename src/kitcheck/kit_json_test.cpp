#include "kitcheck/kit_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "common/code_page_standin.h"
#include "ident/catalog.h"
#include "ident/report_standin.h"
#include "image/image_file_standin.h"
#include "image/rom.h"
#include "image/rom_test_images.h"
#include "kitcheck/kitcheck.h"
#include "kitcheck/kit_test_support.h"

namespace {

using Json = nlohmann::json;

// Runs the checker on C:\kit with `arguments` and --json. Returns the
// document, parsed.
Json CheckAsJson(Strings arguments, int& exitCode) {
  // Added last, to a copy of the caller's list; the case of --report without a file relies on this
  // place.
  arguments.push_back("--json");
  std::string out;
  exitCode = RunKitCheck(arguments, "1.2.3", out);
  // Parsing throws on anything but one whole JSON document, so a stray line in the output fails
  // the test.
  return Json::parse(out);
}

// The problem lines the checker prints for `arguments`, without "Problem: ".
Strings ProblemLines(const Strings& arguments) {
  std::string out;
  RunKitCheck(arguments, "1.2.3", out);
  Strings lines;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    // 9 is the length of "Problem: ", its space included.
    if (line.starts_with("Problem: ")) lines.push_back(line.substr(9));
    at = end + 1;
  }
  return lines;
}

// The text object of `text`, or null for none (""): a reader tells the two
// apart by the value's type, so the comparison must too.
Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json({{"text", text}}); }

// Each row starts from the kit LayKit makes, changes what it needs, and names the code, section
// and file of the first problem expected.
TEST(KitJson, EachKindOfProblemHasItsCodeSectionAndFile) {
  const std::string sound = MakeImage();
  std::string noLast;
  // As many images as MaxRomImages allows, none of them marked as the last.
  for (std::size_t i = 0; i < MaxRomImages; ++i) noLast += MakeImage({.Units = 1, .Last = false});
  const auto image = [](const std::string& bytes) {
    // The inner lambda holds its own copy of the bytes: it runs in the loop below, when the
    // argument given in the table may be gone.
    return [bytes] { ImageFiles().Contents[Kit + "\\CARD_A.rom"] = bytes; };
  };
  // `change` runs after LayKit and may be empty. An empty `section` or `file` stands for null in
  // the document.
  struct Case {
    const char* code;
    std::vector<Section> sections;
    std::function<void()> change;
    std::string section, file;
    bool report = false;
    std::size_t problems = 1;  // the kit's problems; more than its own only where it can't be had alone
  };
  // One image that says another follows, with nothing after it.
  const std::string cut = MakeImage({.Last = false});
  // Changes one byte and keeps the length, so the image is damaged but not cut short.
  const std::string damaged = std::string(sound).replace(100, 1, "?");
  const std::string noPcir = std::string(sound).replace(0x1C, 4, "XXXX");
  // The long names sit on either side of a limit. 252 characters and ".rom" make 256, over the 255
  // a file name may have. 251 make just 255, but "C:\kit\" adds 7, and 262 is over the 260 of
  // MAX_PATH. Where two sections clash over a name or an image, the later one is expected in the
  // problem.
  const Case cases[] = {
      {"flasher-missing", {{"CARD_A", {T1}}}, [] { KitFiles().Files.erase(Kit + "\\nvflash.exe"); }, "",
       "nvflash.exe"},
      {"catalogue-missing", {{"CARD_A", {T1}}}, [] { KitFiles().Files.erase(Kit + "\\setup.ini"); }, "",
       "setup.ini"},
      {"catalogue-no-sections", {}, nullptr, "", "setup.ini"},
      {"catalogue-too-many-sections", {{"CARD_A", {T1}}},
       [] { Catalog().Names = std::string(WholeListLimit - 2, 'N'); }, "", "setup.ini"},
      {"section-too-many-lines", {{"CARD_A", {T1}}},
       [] { Catalog().Sections["CARD_A"] = std::string(WholeListLimit - 2, 'L'); }, "CARD_A", ""},
      {"name-refused-character", {{"a?b", {T1}}}, nullptr, "a?b", ""},
      {"name-leading-dash", {{"-L1", {T1}}}, nullptr, "-L1", ""},
      {"name-device", {{"NUL", {T1}}}, nullptr, "NUL", ""},
      {"name-too-long", {{std::string(252, 'n'), {T1}}}, nullptr, std::string(252, 'n'), ""},
      {"path-too-long", {{std::string(251, 'n'), {T1}}}, nullptr, std::string(251, 'n'), ""},
      {"image-missing", {{"CARD_A", {T1}}}, [] { KitFiles().Files.erase(Kit + "\\CARD_A.rom"); }, "CARD_A",
       "CARD_A.rom"},
      {"image-unreadable", {{"CARD_A", {T1}}}, [] { ImageFiles().Contents.clear(); }, "CARD_A", "CARD_A.rom"},
      {"image-no-rom", {{"CARD_A", {T1}}}, image("not a ROM image at all"), "CARD_A", "CARD_A.rom"},
      {"image-no-pcir", {{"CARD_A", {T1}}}, image(noPcir), "CARD_A", "CARD_A.rom"},
      {"image-cut-short", {{"CARD_A", {T1}}}, image(cut), "CARD_A", "CARD_A.rom"},
      {"image-no-last", {{"CARD_A", {T1}}}, image(noLast), "CARD_A", "CARD_A.rom"},
      {"image-damaged", {{"CARD_A", {T1}}}, image(damaged), "CARD_A", "CARD_A.rom"},
      {"image-other-family", {{"CARD_A", {T1}}}, image(MakeImage({.VendorId = 0x1234})), "CARD_A", "CARD_A.rom"},
      {"section-no-lines", {{"CARD_A", {}}}, nullptr, "CARD_A", ""},
      {"line-not-16", {{"CARD_A", {"SAMPLE-012"}}}, nullptr, "CARD_A", ""},
      {"name-duplicate", {{"A", {T1}}},
       [] {
         // LayKit laid only "A"; the second name needs its own entry in the names, the same lines
         // and an image file, or other problems would join the two expected.
         Catalog().Names = Whole({"A", "a"});
         Catalog().Sections["a"] = Catalog().Sections["A"];
         KitFiles().Files.insert(Kit + "\\a.rom");
       },
       "a", "", false, 2},  // both names hand out the same lines: a tail in both
      // Texts in UTF-8: é is 0xE9 in code page 1252.
      {"image-shared", {{"CARTE_\xC9", {T1}}, {"CARTE_\xE9", {T2}}}, nullptr, "CARTE_\xC3\xA9",
       "CARTE_\xC3\xA9.rom"},
      {"image-shared", {{"CARD_A", {T1}}, {"CARD_B", {T2}}},
       [] { KitFiles().SameFileAs[Kit + "\\CARD_B.rom"] = Kit + "\\CARD_A.rom"; }, "CARD_B", "CARD_B.rom"},
      {"tail-in-several-sections", {{"A", {T1}}, {"B", {T1}}}, nullptr, "", ""},
      {"names-past-reach", {}, [] { LayKit([] {
         // Each name has 15 characters and a NUL, so 16 fill 256 bytes and the 17th passes the
         // updater's 260. The next row does the same with lines: 16 tails of 17 bytes make 272.
         // This LayKit replaces the empty kit the loop laid.
         std::vector<Section> many;
         for (int i = 0; i < 17; ++i) many.push_back({"Board-number-" + std::to_string(10 + i), {Tails(17)[i]}});
         return many;
       }()); },
       "", ""},
      {"lines-past-reach", {{"BIG", Tails(16)}}, nullptr, "BIG", ""},
      {"report-no-sign-on", {{"CARD_A", {T1}}}, [] { Report().Bytes = "no sign-on line\r\n"; }, "", "", true},
      {"report-tail-unlisted", {{"CARD_A", {T2}}}, [] { Report().Bytes = SignOnReport; }, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Strings arguments = c.report ? Strings{Kit, "--report", "1.log"} : Strings{Kit};
    LayKit(c.sections);
    if (c.change) c.change();
    int exitCode = 0;
    const Json document = CheckAsJson(arguments, exitCode);
    EXPECT_EQ(exitCode, KitHasProblems);
    EXPECT_EQ(document.at("exit_code"), KitHasProblems);
    EXPECT_EQ(document.at("result"), "problems");
    const Json& problems = document.at("problems");
    // Stops the test here when the count is wrong, because problems[0] on an empty constant array
    // is undefined.
    ASSERT_EQ(problems.size(), c.problems) << problems.dump(1);
    const Json& problem = problems[0];
    EXPECT_EQ(problem.at("code"), c.code);
    EXPECT_EQ(problem.at("section"), TextOrNull(c.section));
    EXPECT_EQ(problem.at("file"), TextOrNull(c.file));
    // The same sentences as the lines print, in the same order.
    Strings messages;
    for (const Json& each : problems) messages.push_back(each.at("message"));
    EXPECT_EQ(ProblemLines(arguments), messages);
  }
}

TEST(KitJson, TellsWhatTheCheckLearned) {
  LayKit({{"CARD_A", {T1, T2}}, {"CARD_B", {T3}}});
  // CARD_B's file is 1024 bytes of header, an image of 2048 that is not the last, and a last one
  // of 8 units of 512, which is 4096. The document must therefore tell 2 images, 6144 bytes
  // without the header, and 1024 header bytes.
  ImageFiles().Contents[Kit + "\\CARD_B.rom"] = std::string(1024, 'H') + MakeImage({.Last = false}) +
                                                MakeImage({.Units = 8, .CodeType = 3});
  // The report's tail is T1, which only CARD_A lists, so the report must lead to CARD_A.rom.
  Report().Bytes = SignOnReport;
  int exitCode = 0;
  const Json document = CheckAsJson({Kit, "--report", "1.log"}, exitCode);
  EXPECT_EQ(exitCode, KitClean);
  // The whole document is compared, so a member added to the format must be added here too. In the
  // raw string "C:\\kit" is JSON's own escape for C:\kit.
  const Json expected = Json::parse(R"({
    "format": "vbios-kit-check", "format_version": 1, "program_version": "1.2.3",
    "exit_code": 0, "result": "clean",
    "kit_folder": {"text": "C:\\kit"},
    "not_checked": null,
    "flasher": {"file": {"text": "nvflash.exe"}, "found": true},
    "catalogue": {"file": {"text": "setup.ini"}, "found": true, "read_whole": true, "sections": 2, "lines": 3,
                  "reached_sections": [{"text": "CARD_A"}, {"text": "CARD_B"}], "past_reach_sections": []},
    "sections": [
      {"name": {"text": "CARD_A"}, "lines": [{"text": "SAMPLE-012 ABCDE"}, {"text": "SAMPLE-012 FGHIJ"}],
       "image": {"file": {"text": "CARD_A.rom"}, "state": "sound", "images": 1, "bytes": 2048, "header_bytes": 0}},
      {"name": {"text": "CARD_B"}, "lines": [{"text": "SAMPLE-045 KLMNO"}],
       "image": {"file": {"text": "CARD_B.rom"}, "state": "sound", "images": 2, "bytes": 6144,
                 "header_bytes": 1024}}
    ],
    "seal": {"file": {"text": "kit.sha256"}, "found": false, "read": false, "files": 0, "signature": "not-checked",
             "sealing": "not-asked"},
    "problems": [],
    "report": {"path": {"text": "1.log"}, "tail": {"text": "SAMPLE-012 ABCDE"},
               "image": {"section": {"text": "CARD_A"}, "file": {"text": "CARD_A.rom"}}}
  })");
  EXPECT_EQ(document, expected) << document.dump(2);
}

// Sizes are the facts of a sound image: a broken one, however far its walk
// got, a missing one and one no file can be named for carry none.
TEST(KitJson, OnlyASoundImageHasSizes) {
  // The third name has a character no Windows file name may hold, so there is no image file to
  // look for.
  LayKit({{"CARD_A", {T1}}, {"CARD_B", {T2}}, {"a?b", {T3}}});
  ImageFiles().Contents[Kit + "\\CARD_A.rom"] = MakeImage({.Last = false});  // one whole image, then the cut
  KitFiles().Files.erase(Kit + "\\CARD_B.rom");
  int exitCode = 0;
  const Json document = CheckAsJson({Kit}, exitCode);
  // Compared exactly: a size member on one of these would fail the test, even as null or 0.
  const Json expected = Json::parse(R"([
    {"file": {"text": "CARD_A.rom"}, "state": "broken"},
    {"file": {"text": "CARD_B.rom"}, "state": "missing"},
    {"file": null, "state": "not-named"}
  ])");
  Json images = Json::array();
  for (const Json& section : document.at("sections")) images.push_back(section.at("image"));
  EXPECT_EQ(images, expected) << images.dump(1);
}

// The first half takes runs that end as not checked, the second a kit whose names lie outside
// ASCII.
TEST(KitJson, NothingCheckedAndTextsTheCodePageHasNoCharacterFor) {
  struct Case {
    const char* name;
    Strings arguments;
    std::function<void()> change;
    std::string code;
    std::string kitFolder;  // "" for none: no folder was found to check
  };
  // Only the unopenable report has a kit folder: there the findings are written along with the
  // reason, while the other rows end before a folder is known.
  const Case cases[] = {
      {"no such folder", {"D:\\nothing"}, nullptr, "no-folder", ""},
      // The kit is checked; only the report is not read.
      {"a report that can't be opened", {Kit, "--report", "none.log"}, [] { Report().Opens = false; },
       "report-unopenable", Kit},
      {"a misused command line", {"-x"}, nullptr, "usage", ""},
      // --json is appended: it is not the report file.
      {"--report with no file before --json", {Kit, "--report"}, nullptr, "usage", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayKit({{"CARD_A", {T1}}});
    if (c.change) c.change();
    int exitCode = 0;
    const Json document = CheckAsJson(c.arguments, exitCode);
    EXPECT_EQ(exitCode, KitNotChecked);
    // The code the program returns and the one in the document must agree.
    EXPECT_EQ(document.at("exit_code"), KitNotChecked);
    EXPECT_EQ(document.at("result"), "not-checked");
    EXPECT_EQ(document.at("kit_folder"), TextOrNull(c.kitFolder));
    EXPECT_EQ(document.at("not_checked").at("code"), c.code);
    // Only that there is a reason is tested, so its wording may change; the code is what readers
    // rely on.
    EXPECT_FALSE(document.at("not_checked").at("reason").get<std::string>().empty());
  }

  // 0x81 has no character in code page 1252: U+FFFD, and the bytes in hex.
  LayKit({{"CARD_\x81", {T1}}, {"CARTE_\xC9", {T2}}});
  int exitCode = 0;
  const Json document = CheckAsJson({Kit}, exitCode);
  // CARD_ is 43 41 52 44 5F and the last byte 81, all kept in the hex; EF BF BD is U+FFFD in
  // UTF-8.
  EXPECT_EQ(document.at("sections")[0].at("name"), Json({{"text", "CARD_\xEF\xBF\xBD"}, {"hex", "434152445F81"}}));
  // 0xC9 is É, which UTF-8 writes as C3 89. The conversion is exact, so the object must have no
  // "hex".
  EXPECT_EQ(document.at("sections")[1].at("name"), Json({{"text", "CARTE_\xC3\x89"}}));
}

}  // namespace
