#include "kitcheck/report_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ident/report_standin.h"
#include "kitcheck/kit_test_support.h"

namespace {

KitFindings ReportFindings(const std::string& reportBytes, bool opens = true) {
  // T1 is listed in both sections on purpose: the expected image is CARD_A, so the last section
  // that lists a tail has to win.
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
  EXPECT_EQ(ProblemMessages(findings), Strings{});
  // The report is read as the updater reads it, then released.
  EXPECT_EQ(StandInCalls().front(), "OpenReport(C:\\logs\\1.log)");
  // Only the release itself is checked, not its place among the calls.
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
    EXPECT_EQ(ProblemMessages(ReportFindings(c.bytes)), Strings{c.problem});
  }
  // The bytes hold a good sign-on line, so the empty facts come from the failed opening alone.
  EXPECT_EQ(ReportFindings(SignOnReport, false).Facts, Strings{});
}

}  // namespace
