#include "kitcheck/kitcheck.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ident/report_standin.h"
#include "kitcheck/kit_test_support.h"

namespace {

TEST(ParseCheckRequest, TableOfCommandLines) {
  struct Case {
    Strings arguments;
    bool parsed;
    std::string folder, report, error;
    bool help;
    // The members from here on have defaults, so a row may stop after `help`. A row that sets a
    // later one must spell out those before it: the --seal row gives help false, json false and an
    // empty key to reach `seal`.
    bool json = false;
    std::string key = "";
    bool seal = false;
  };
  // Messages quote arguments with their backslashes doubled, so the folder F:\kit is expected as
  // "F:\\kit" in the error. An argument that starts with "-" but is no known option, such as
  // -report.log, is accepted right after --report, while -x in a place of its own is refused.
  const Case cases[] = {
      {{}, true, "", "", "", false},
      {{"E:\\kit"}, true, "E:\\kit", "", "", false},
      {{"--report", "1.log"}, true, "", "1.log", "", false},
      {{"--report", "x\\1.log", "E:\\kit"}, true, "E:\\kit", "x\\1.log", "", false},
      {{"/?"}, true, "", "", "", true},
      {{"--help", "E:\\kit"}, true, "E:\\kit", "", "", true},
      {{"E:\\kit", "--json", "--report", "1.log"}, true, "E:\\kit", "1.log", "", false, true},
      {{"--report"}, false, "", "", "--report needs the report file after it", false},
      {{"--report", ""}, false, "", "", "--report needs the report file after it", false},
      {{"--report", "a", "--report", "b"}, false, "", "", "--report is given twice", false},
      // A known option right after --report is a report file forgotten.
      {{"--report", "--json"}, false, "", "", "--report needs the report file after it", false},
      {{"--report", "/?"}, false, "", "", "--report needs the report file after it", false},
      {{"--report", "-report.log"}, true, "", "-report.log", "", false},
      {{"-x"}, false, "", "", "unknown option \"-x\"", false},
      {{"--key", "pub.pem", "--json"}, true, "", "", "", false, true, "pub.pem"},
      {{"E:\\kit", "--seal"}, true, "E:\\kit", "", "", false, false, "", true},
      {{"--key"}, false, "", "", "--key needs the public key file after it", false},
      {{"--key", "--seal"}, false, "", "", "--key needs the public key file after it", false},
      {{"--key", "a.pem", "--key", "b.pem"}, false, "", "", "--key is given twice", false},
      {{"--seal", "--key", "pub.pem"}, false, "", "",
       "--seal writes a list that is not signed yet: check it with --key once it is", false},
      {{"--report", "1.log", "--seal"}, false, "", "", "--seal seals the kit alone: check a report without --seal",
       false},
      {{"E:\\kit", "F:\\kit"}, false, "", "", "only one kit folder can be checked at a time, not also \"F:\\\\kit\"",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    CheckRequest request;
    // Must be fresh for each row: the parser resets `request` but not `error`, and with --seal it
    // takes an error that is not empty as a failure.
    std::string error;
    EXPECT_EQ(ParseCheckRequest(c.arguments, request, error), c.parsed);
    EXPECT_EQ(error, c.error);
    // A failed parse leaves `request` filled up to the argument that stopped it: after "--report a
    // --report b" it still holds "a". Only the error counts then.
    if (!c.parsed) continue;
    EXPECT_EQ(request.Folder, c.folder);
    EXPECT_EQ(request.Report, c.report);
    EXPECT_EQ(request.Help, c.help);
    EXPECT_EQ(request.Json, c.json);
    EXPECT_EQ(request.Key, c.key);
    EXPECT_EQ(request.Seal, c.seal);
  }
}

// Pins the order of the whole output: name and version, folder, facts, problems, result. The
// folder fact shows the path as it is, with single backslashes, unlike the quoted names in
// problems.
TEST(RunKitCheck, PrintsWhatItFoundAndEndsWithTheResult) {
  LayKit({{"CARD_A", {T1}}});
  Report().Bytes = SignOnReport;
  std::string out;
  EXPECT_EQ(RunKitCheck({Kit, "--report", "1.log"}, "1.2.3", out), KitClean);
  EXPECT_EQ(out,
            "vbios-kit-check 1.2.3\n"
            "Kit folder: C:\\kit\n"
            "setup.ini: 1 section, 1 line\n"
            "CARD_A.rom: 1 image, 2 KiB\n"
            "Seal: none (no kit.sha256)\n"
            "Sign-on tail the updater would read from the report: \"SAMPLE-012 ABCDE\"\n"
            "Image the updater would flash: \"CARD_A.rom\" (section \"CARD_A\")\n"
            "Result: no problems found\n");

  // With the image gone its size fact disappears and a problem takes its place; the run names no
  // report, so the sign-on and image lines are absent too.
  KitFiles().Files.erase(Kit + "\\CARD_A.rom");
  // RunKitCheck appends to `out`, so the first run's text would otherwise stand before the
  // second's.
  out.clear();
  EXPECT_EQ(RunKitCheck({Kit}, "1.2.3", out), KitHasProblems);
  EXPECT_EQ(out,
            "vbios-kit-check 1.2.3\n"
            "Kit folder: C:\\kit\n"
            "setup.ini: 1 section, 1 line\n"
            "Seal: none (no kit.sha256)\n"
            "Problem: section \"CARD_A\": its image \"CARD_A.rom\" is missing\n"
            "Result: 1 problem found\n");
}

TEST(RunKitCheck, ExitCodes) {
  struct Case {
    const char* name;
    Strings arguments;
    std::function<void()> change;
    int exitCode;
    // Empty where the run ends with the usage instead of a result; the test then looks for the
    // usage text anywhere in the output.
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
      // Help is asked for in words: the usage, not a document.
      {"--json and --help", {"--json", "--help"}, nullptr, KitClean, ""},
      {"-h and --json", {"-h", "--json"}, nullptr, KitClean, ""},
      {"/? and --json", {"/?", "--json"}, nullptr, KitClean, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comes before the case's change, so each case starts from the same sound kit and no change
    // carries over from the kit of the one before.
    LayKit({{"CARD_A", {T1}}});
    if (c.change) c.change();
    std::string out;
    EXPECT_EQ(RunKitCheck(c.arguments, "1.2.3", out), c.exitCode);
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out.back(), '\n');
    // The search starts before the final line end, so it finds the end of the line before: in
    // "a\nb\n" it starts at index 2, finds index 1 and yields "b\n". With a single line nothing is
    // found, and npos + 1 wraps to 0, which takes the whole text.
    const std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
    if (c.lastLine.empty()) {
      EXPECT_NE(out.find("Usage: vbios-kit-check"), std::string::npos);
    } else {
      EXPECT_EQ(last, c.lastLine + "\n");
    }
  }
}

TEST(RunKitCheck, FoldersAndReportsTheAnsiCallsCantSpellAreNotUsed) {
  // C:\kit holds a sound kit and 1.log leads to its image: each case that
  // uses what it must not would find it clean.
  const std::string folder = "has a character in its path that the ANSI code page lacks: the updater and the flasher "
                             "would read another folder in its place, or none";
  struct Case {
    const char* name;
    Strings arguments;
    // Indices into `arguments`, as RunKitCheck expects them: 2 marks "1.log" in {Kit, "--report",
    // "1.log"}, not the option before it.
    std::set<std::size_t> notAnsi;
    std::function<void()> change;
    int exitCode;
    // An empty `code` marks the case that must be checked to the end; otherwise it is the code
    // expected in the JSON document.
    std::string lastLine, code;
  };
  const Case cases[] = {
      {"a folder given with no exact spelling", {Kit}, {0}, nullptr, KitNotChecked,
       "Cannot check: the kit folder \"C:\\\\kit\" " + folder, "folder-not-ansi"},
      {"a working directory with no exact spelling", {"--report", "1.log"}, {},
       [] {
         KitFiles().WorkingDirectory = Kit;
         KitFiles().NotAnsi.insert(Kit);
       },
       KitNotChecked, "Cannot check: the working directory " + folder, "folder-not-ansi"},
      {"a folder given within such a working directory", {"kit"}, {},
       [] {
         // The folder exists and its argument is spelled exactly; only its parent is marked, which
         // shows that the full path decides. The reason still quotes the folder as it was given,
         // "kit".
         KitFiles().Folders.insert("C:\\work\\kit");
         KitFiles().NotAnsi.insert("C:\\work");
       },
       KitNotChecked, "Cannot check: the kit folder \"kit\" " + folder, "folder-not-ansi"},
      {"a report given with no exact spelling", {Kit, "--report", "1.log"}, {2}, nullptr, KitNotChecked,
       "Cannot check: the report \"1.log\" has a character in its path that the ANSI code page lacks: another "
       "file would be read in its place, or none",
       "report-not-ansi"},
      {"exact ones", {Kit, "--report", "1.log"}, {}, nullptr, KitClean, "Result: no problems found", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool json : {false, true}) {
      LayKit({{"CARD_A", {T1}}});
      Report().Bytes = SignOnReport;
      if (c.change) c.change();
      Strings arguments = c.arguments;
      // Added at the end so that the indices in `notAnsi` keep pointing at the same arguments.
      if (json) arguments.push_back("--json");
      std::string out;
      EXPECT_EQ(RunKitCheck(arguments, "1.2.3", out, c.notAnsi), c.exitCode);
      // Nothing named so is read: not the report, not what an ANSI form names.
      EXPECT_EQ(std::count(StandInCalls().begin(), StandInCalls().end(), "OpenReport(1.log)"), c.code.empty() ? 1 : 0);
      if (!json) {
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), c.lastLine + "\n");
        continue;
      }
      // Parsing throws if anything but one JSON document was written, so a stray line of text
      // fails the test as well.
      const nlohmann::json document = nlohmann::json::parse(out);
      EXPECT_EQ(document.at("exit_code"), c.exitCode);
      if (c.code.empty()) {
        EXPECT_TRUE(document.at("not_checked").is_null());
        continue;
      }
      EXPECT_EQ(document.at("not_checked").at("code"), c.code);
      // The document holds the bare reason; with the prefix put back it must equal the line a
      // person would get.
      EXPECT_EQ("Cannot check: " + document.at("not_checked").at("reason").get<std::string>(), c.lastLine);
      // The kit itself is checked when only the report can't be named.
      EXPECT_EQ(document.at("kit_folder").is_null(), c.code == "folder-not-ansi");
      // Accepts a document without a "report" member as well as one where it is null.
      EXPECT_TRUE(document.value("report", nlohmann::json()).is_null());
    }
  }
}

}  // namespace
