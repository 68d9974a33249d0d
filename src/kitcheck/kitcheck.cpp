#include "kitcheck/kitcheck.h"

#include <algorithm>

#include "kitcheck/findings.h"
#include "kitcheck/kit_json.h"
#include "kitcheck/kit_contents.h"
#include "kitcheck/kit_files.h"
#include "kitcheck/report_check.h"

const char* const KitCheckUsage =
    "Usage: vbios-kit-check [<kit folder>] [--report <report file>] [--json]\n"
    "Checks the kit folder (the working directory when none is given) the way\n"
    "vbios-update.exe will read it, without running the flasher or writing\n"
    "anything. With --report it also tells which sign-on tail the updater\n"
    "would read from that flasher report and which image it would flash.\n"
    "With --json it writes one JSON document (UTF-8) in place of the lines.\n"
    "Exit code: 0 no problem found, 1 problems found, 2 nothing could be checked.\n";

bool ParseCheckRequest(const std::vector<std::string>& arguments, CheckRequest& request,
                       std::string& error) {
  request = CheckRequest{};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      request.Help = true;
    } else if (argument == "--json") {
      request.Json = true;
    } else if (argument == "--report") {
      if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
        error = "--report needs the report file after it";
        return false;
      }
      if (!request.Report.empty()) {
        error = "--report is given twice";
        return false;
      }
      request.Report = arguments[++i];
    } else if (argument.starts_with("-")) {
      error = "unknown option " + Quote(argument);
      return false;
    } else if (!request.Folder.empty()) {
      error = "only one kit folder can be checked at a time, not also " + Quote(argument);
      return false;
    } else {
      request.Folder = argument;
    }
  }
  return true;
}

namespace {

// Appends the findings to `out` as lines for a person, ending with the
// result, or with why the check could not be finished (`notChecked`).
void WriteLines(const KitFindings& findings, const std::string& notChecked, std::string& out) {
  for (const std::string& fact : findings.Facts) out += fact + "\n";
  for (const KitProblem& problem : findings.Problems) out += "Problem: " + problem.Message + "\n";
  if (!notChecked.empty()) {
    out += "Cannot check: " + notChecked + "\n";
  } else if (findings.Problems.empty()) {
    out += "Result: no problems found\n";
  } else {
    out += "Result: " + Count(findings.Problems.size(), "problem", "problems") + " found\n";
  }
}

}  // namespace

int RunKitCheck(const std::vector<std::string>& arguments, const std::string& version, std::string& out) {
  CheckRequest request;
  std::string error;
  const bool parsed = ParseCheckRequest(arguments, request, error);
  // A pipeline that asked for JSON gets a document even from a command line
  // that is misused otherwise.
  const bool json = parsed ? request.Json : std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
  const std::string heading = "vbios-kit-check " + version + "\n";
  if (!parsed) {
    if (json) {
      WriteJsonNotChecked(version, "usage", error, out);
      return KitNotChecked;
    }
    out += heading + "Cannot check: " + error + "\n" + KitCheckUsage;
    return KitNotChecked;
  }
  if (request.Help) {
    out += heading + KitCheckUsage;
    return KitClean;
  }
  std::string folder;
  if (!ResolveKitFolder(request.Folder, folder)) {
    const std::string reason = "there is no folder " + Quote(request.Folder.empty() ? "." : request.Folder);
    if (json) {
      WriteJsonNotChecked(version, "no-folder", reason, out);
      return KitNotChecked;
    }
    out += heading + "Cannot check: " + reason + "\n";
    return KitNotChecked;
  }
  KitFindings findings;
  findings.Facts.push_back("Kit folder: " + folder);
  CheckKit(folder, findings);
  const bool reportRead = request.Report.empty() || CheckReport(folder, request.Report, findings);
  const std::string notChecked = reportRead ? "" : "the report " + Quote(request.Report) + " can't be opened";
  int exitCode = findings.Problems.empty() ? KitClean : KitHasProblems;
  if (!notChecked.empty()) exitCode = KitNotChecked;
  if (json) {
    WriteJsonFindings(version, folder, findings, notChecked.empty() ? "" : "report-unopenable", notChecked, exitCode,
                      out);
  } else {
    out += heading;
    WriteLines(findings, notChecked, out);
  }
  return exitCode;
}
