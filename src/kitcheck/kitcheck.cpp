#include "kitcheck/kitcheck.h"

#include "kitcheck/findings.h"
#include "kitcheck/kit_contents.h"
#include "kitcheck/kit_files.h"
#include "kitcheck/report_check.h"

const char* const KitCheckUsage =
    "Usage: vbios-kit-check [<kit folder>] [--report <report file>]\n"
    "Checks the kit folder (the working directory when none is given) the way\n"
    "vbios-update.exe will read it, without running the flasher or writing\n"
    "anything. With --report it also tells which sign-on tail the updater\n"
    "would read from that flasher report and which image it would flash.\n"
    "Exit code: 0 no problem found, 1 problems found, 2 nothing could be checked.\n";

bool ParseCheckRequest(const std::vector<std::string>& arguments, CheckRequest& request,
                       std::string& error) {
  request = CheckRequest{};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      request.Help = true;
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

int RunKitCheck(const std::vector<std::string>& arguments, std::string& out) {
  CheckRequest request;
  std::string error;
  if (!ParseCheckRequest(arguments, request, error)) {
    out += "Cannot check: " + error + "\n" + KitCheckUsage;
    return KitNotChecked;
  }
  if (request.Help) {
    out += KitCheckUsage;
    return KitClean;
  }
  std::string folder;
  if (!ResolveKitFolder(request.Folder, folder)) {
    out += "Cannot check: there is no folder " + Quote(request.Folder.empty() ? "." : request.Folder) + "\n";
    return KitNotChecked;
  }
  KitFindings findings;
  findings.Facts.push_back("Kit folder: " + folder);
  CheckKit(folder, findings);
  const bool reportRead = request.Report.empty() || CheckReport(folder, request.Report, findings);
  for (const std::string& fact : findings.Facts) out += fact + "\n";
  for (const std::string& problem : findings.Problems) out += "Problem: " + problem + "\n";
  if (!reportRead) {
    out += "Cannot check: the report " + Quote(request.Report) + " can't be opened\n";
    return KitNotChecked;
  }
  out += findings.Problems.empty() ? std::string("Result: no problems found\n")
                                   : "Result: " + Count(findings.Problems.size(), "problem", "problems") + " found\n";
  return findings.Problems.empty() ? KitClean : KitHasProblems;
}
