/*
 * Takes the sign-on tail from a flasher report, looks it up in the kit's setup.ini, and records
 * the outcome as facts or a problem. Each step depends on the one before: an unopened report
 * leaves the findings untouched, and an empty tail ends the check before the lookup.
 */
#include "kitcheck/report_check.h"

#include <optional>

#include "common/code_page.h"
#include "ident/catalog.h"
#include "ident/report.h"

bool CheckReport(const std::string& folder, const std::string& reportPath, KitFindings& findings) {
  ReportFile report;
  const SignOnTail tail = ReadSignOnTail(reportPath, report);
  // This, not an empty tail, tells an unopened report from one without a sign-on line.
  const bool opened = report.Native != nullptr;
  CloseReport(report);
  if (!opened) return false;
  findings.Report = KitReport{reportPath, tail.Text, std::nullopt};
  if (tail.Text[0] == '\0') {
    AddProblem(findings, "report-no-sign-on", {}, {},
               "the report " + Quote(reportPath) +
                   " holds no sign-on line the updater would read: it would show the mismatch message");
    // The report was read, so its lack of a sign-on line is a finding, not a failure.
    return true;
  }
  findings.Facts.push_back("Sign-on tail the updater would read from the report: " + Quote(tail.Text));
  // The very lookup the updater makes.
  const std::optional<std::string> image = FindImage(JoinPath(ActiveCodePage(), folder, "setup.ini"), tail.Text);
  findings.Report->Image = image;
  if (!image) {
    AddProblem(findings, "report-tail-unlisted", {}, {},
               "no section of setup.ini lists the tail " + Quote(tail.Text) +
                   ": the updater would show the mismatch message");
  } else {
    findings.Facts.push_back("Image the updater would flash: " + Quote(*image + ".rom") + " (section " +
                             Quote(*image) + ")");
  }
  return true;
}
