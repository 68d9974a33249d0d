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

namespace {

// The options the checker knows.
bool IsOption(const std::string& argument) {
  return argument == "--help" || argument == "-h" || argument == "/?" || argument == "--json" ||
         argument == "--report";
}

// Why a folder or report whose path has no exact ANSI spelling is not
// checked: the ANSI calls would hand on a look-alike.
std::string FolderNotAnsiReason(const std::string& given) {
  return (given.empty() ? std::string("the working directory") : "the kit folder " + Quote(given)) +
         " has a character in its path that the ANSI code page lacks: the updater and the flasher would read "
         "another folder in its place, or none";
}

std::string ReportNotAnsiReason(const std::string& report) {
  return "the report " + Quote(report) +
         " has a character in its path that the ANSI code page lacks: another file would be read in its place, or "
         "none";
}

// Appends to `out` the answer of a check that checked nothing: the lines,
// or with `json` the document. Returns KitNotChecked.
int NotChecked(bool json, const std::string& version, const std::string& code, const std::string& reason,
               std::string& out) {
  if (json) {
    WriteJsonNotChecked(version, code, reason, out);
  } else {
    out += "vbios-kit-check " + version + "\nCannot check: " + reason + "\n";
  }
  return KitNotChecked;
}

}  // namespace

bool ParseCheckRequest(const std::vector<std::string>& arguments, CheckRequest& request, std::string& error,
                       const std::set<std::size_t>& notAnsi) {
  request = CheckRequest{};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      request.Help = true;
    } else if (argument == "--json") {
      request.Json = true;
    } else if (argument == "--report") {
      // "--report --json" forgot the file: the option is not one.
      if (i + 1 == arguments.size() || arguments[i + 1].empty() || IsOption(arguments[i + 1])) {
        error = "--report needs the report file after it";
        return false;
      }
      if (!request.Report.empty()) {
        error = "--report is given twice";
        return false;
      }
      request.Report = arguments[++i];
      request.ReportNotAnsi = notAnsi.count(i) > 0;
    } else if (argument.starts_with("-")) {
      error = "unknown option " + Quote(argument);
      return false;
    } else if (!request.Folder.empty()) {
      error = "only one kit folder can be checked at a time, not also " + Quote(argument);
      return false;
    } else {
      request.Folder = argument;
      request.FolderNotAnsi = notAnsi.count(i) > 0;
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

// Checks the kit in `folder` and the report `request` names, if any, and
// appends what was found to `out`. Returns the exit code.
int CheckFolder(const CheckRequest& request, const std::string& folder, const std::string& version,
                std::string& out) {
  KitFindings findings;
  findings.Facts.push_back("Kit folder: " + folder);
  CheckKit(folder, findings);
  std::string code, notChecked;
  if (request.ReportNotAnsi) {
    code = "report-not-ansi";
    notChecked = ReportNotAnsiReason(request.Report);
  } else if (!request.Report.empty() && !CheckReport(folder, request.Report, findings)) {
    code = "report-unopenable";
    notChecked = "the report " + Quote(request.Report) + " can't be opened";
  }
  int exitCode = findings.Problems.empty() ? KitClean : KitHasProblems;
  if (!notChecked.empty()) exitCode = KitNotChecked;
  if (request.Json) {
    WriteJsonFindings(version, folder, findings, code, notChecked, exitCode, out);
  } else {
    out += "vbios-kit-check " + version + "\n";
    WriteLines(findings, notChecked, out);
  }
  return exitCode;
}

}  // namespace

int RunKitCheck(const std::vector<std::string>& arguments, const std::string& version, std::string& out,
                const std::set<std::size_t>& notAnsi) {
  CheckRequest request;
  std::string error;
  const bool parsed = ParseCheckRequest(arguments, request, error, notAnsi);
  // A pipeline that asked for JSON gets a document even from a command line
  // that is misused otherwise.
  const bool json = parsed ? request.Json : std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
  if (!parsed) {
    NotChecked(json, version, "usage", error, out);
    if (!json) out += KitCheckUsage;
    return KitNotChecked;
  }
  if (request.Help) {
    out += "vbios-kit-check " + version + "\n" + KitCheckUsage;
    return KitClean;
  }
  // A folder given with no exact spelling is not looked for: the ANSI form
  // at hand names another folder, or none.
  std::string folder;
  const KitFolderFound found =
      request.FolderNotAnsi ? KitFolderFound::NotAnsi : ResolveKitFolder(request.Folder, folder);
  switch (found) {
    case KitFolderFound::Yes:
      return CheckFolder(request, folder, version, out);
    case KitFolderFound::NotAnsi:
      return NotChecked(json, version, "folder-not-ansi", FolderNotAnsiReason(request.Folder), out);
    case KitFolderFound::No:
      break;
  }
  return NotChecked(json, version, "no-folder",
                    "there is no folder " + Quote(request.Folder.empty() ? "." : request.Folder), out);
}
