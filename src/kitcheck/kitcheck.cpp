#include "kitcheck/kitcheck.h"

#include <algorithm>
#include <optional>

#include "kitcheck/findings.h"
#include "kitcheck/kit_json.h"
#include "kitcheck/kit_contents.h"
#include "kitcheck/kit_files.h"
#include "kitcheck/report_check.h"
#include "kitcheck/seal_check.h"
#include "seal/seal.h"

const char* const KitCheckUsage =
    "Usage: vbios-kit-check [<kit folder>] [--report <report file>]\n"
    "                       [--key <public key file>] [--json]\n"
    "       vbios-kit-check [<kit folder>] --seal [--json]\n"
    "Checks the kit folder (the working directory when none is given) the way\n"
    "vbios-update.exe will read it, without running the flasher. With --report\n"
    "it also tells which sign-on tail the updater would read from that flasher\n"
    "report and which image it would flash. A kit holding kit.sha256 is checked\n"
    "against it; with --key, the maker's public key (PEM), kit.sha256.sig must\n"
    "be that key's signature over kit.sha256, and a kit without them has problems.\n"
    "--seal writes kit.sha256 for a kit without problems and writes nothing\n"
    "else; sign it next, making kit.sha256.sig. It never replaces a kit.sha256,\n"
    "and exits with 2 when it can't write one.\n"
    "With --json it writes one JSON document (UTF-8) in place of the lines.\n"
    "Exit code: 0 no problem found, 1 problems found, 2 nothing could be checked.\n";

namespace {

// The options the checker knows.
bool IsOption(const std::string& argument) {
  return argument == "--help" || argument == "-h" || argument == "/?" || argument == "--json" ||
         argument == "--report" || argument == "--key" || argument == "--seal";
}

// Takes the file after the option at `i` (--report, --key) into `file`,
// and whether it has an exact ANSI spelling into `notAnsi`. Returns false,
// with `error` saying why, when it is missing or the option is given twice.
bool TakeFileArgument(const std::vector<std::string>& arguments, std::size_t& i, const char* what,
                      const std::set<std::size_t>& notAnsiArguments, std::string& file, bool& notAnsi,
                      std::string& error) {
  const std::string& option = arguments[i];
  // "--report --json" forgot the file: the option is not one.
  if (i + 1 == arguments.size() || arguments[i + 1].empty() || IsOption(arguments[i + 1])) {
    error = option + " needs the " + what + " after it";
    return false;
  }
  if (!file.empty()) {
    error = option + " is given twice";
    return false;
  }
  file = arguments[++i];
  notAnsi = notAnsiArguments.count(i) > 0;
  return true;
}

// Returns whether --seal, if given, goes with the rest of `request`; false,
// with `error` saying why, when not.
bool SealGoesWithTheRest(const CheckRequest& request, std::string& error) {
  if (!request.Seal) return true;
  // A list just written has no signature yet to check with a key.
  if (!request.Key.empty()) error = "--seal writes a list that is not signed yet: check it with --key once it is";
  // A report tells of one machine, not of the kit: a seal has no use for it.
  if (!request.Report.empty()) error = "--seal seals the kit alone: check a report without --seal";
  return error.empty();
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
    } else if (argument == "--seal") {
      request.Seal = true;
    } else if (argument == "--report") {
      if (!TakeFileArgument(arguments, i, "report file", notAnsi, request.Report, request.ReportNotAnsi, error)) {
        return false;
      }
    } else if (argument == "--key") {
      if (!TakeFileArgument(arguments, i, "public key file", notAnsi, request.Key, request.KeyNotAnsi, error)) {
        return false;
      }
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
  return SealGoesWithTheRest(request, error);
}

namespace {

// Why a key can't be taken, after "the key X ".
const char* KeyFaultText(KeyFault fault) {
  switch (fault) {
    case KeyFault::NotPem: return "holds no \"-----BEGIN PUBLIC KEY-----\" ... \"-----END PUBLIC KEY-----\"";
    case KeyFault::NotBase64: return "holds a character or padding between its markers that base64 has not";
    case KeyFault::NotKeyInfo: return "is no public key: its bytes are cut short, run on, or are something else";
    case KeyFault::NotEcKey: return "is no EC key (an RSA key, say)";
    case KeyFault::OtherCurve: return "is an EC key on another curve than P-256";
    case KeyFault::NotUncompressed: return "holds its point compressed or malformed";
    case KeyFault::None: break;
  }
  return "is a P-256 public key";
}

// Reads and takes apart the key file that `request` names into `key`.
// Returns false, with the not-checked `code` and `reason`, when it can't be.
bool ReadKey(const CheckRequest& request, PublicKeyValue& key, std::string& code, std::string& reason) {
  const std::string named = "the key " + Quote(request.Key);
  if (request.KeyNotAnsi) {
    code = "key-not-ansi";
    reason = named + " has a character in its path that the ANSI code page lacks: another file would be read in "
                     "its place, or none";
    return false;
  }
  std::string pem;
  const SmallFileRead read = ReadSmallFile(request.Key, KeyFileLimit, pem);
  if (read != SmallFileRead::Read) {
    code = "key-unreadable";
    reason = named + (read == SmallFileRead::Missing    ? " is not there"
                      : read == SmallFileRead::TooLarge ? " is longer than any public key file"
                                                        : " can't be read");
    return false;
  }
  const ParsedKey parsed = ParsePublicKeyPem(pem);
  if (parsed.Fault != KeyFault::None) {
    code = "key-not-p256";
    reason = named + " " + KeyFaultText(parsed.Fault) + ": it is no P-256 public key in PEM";
    return false;
  }
  key = parsed.Value;
  return true;
}

// Appends the findings to `out` as lines for a person, ending with the
// result, or with why the check or the seal could not be finished
// (`unfinished`, the whole line without its end).
void WriteLines(const KitFindings& findings, const std::string& unfinished, std::string& out) {
  for (const std::string& fact : findings.Facts) out += fact + "\n";
  for (const KitProblem& problem : findings.Problems) out += "Problem: " + problem.Message + "\n";
  if (!unfinished.empty()) {
    out += unfinished + "\n";
  } else if (findings.Problems.empty()) {
    out += "Result: no problems found\n";
  } else {
    out += "Result: " + Count(findings.Problems.size(), "problem", "problems") + " found\n";
  }
}

// Checks the kit in `folder` and the report `request` names, if any, and
// appends what was found to `out`. Returns the exit code.
int CheckFolder(const CheckRequest& request, const std::string& folder, const std::optional<PublicKeyValue>& key,
                const std::string& version, std::string& out) {
  KitFindings findings;
  findings.Facts.push_back("Kit folder: " + folder);
  CheckKit(folder, findings);
  CheckSeal(folder, key, findings);
  std::string code, notChecked, unfinished;
  if (request.ReportNotAnsi) {
    code = "report-not-ansi";
    notChecked = ReportNotAnsiReason(request.Report);
  } else if (!request.Report.empty() && !CheckReport(folder, request.Report, findings)) {
    code = "report-unopenable";
    notChecked = "the report " + Quote(request.Report) + " can't be opened";
  } else if (request.Seal && !SealKit(folder, findings, notChecked)) {
    code = "seal-unwritable";
    unfinished = "Cannot seal: " + notChecked;
  }
  int exitCode = findings.Problems.empty() ? KitClean : KitHasProblems;
  if (!notChecked.empty()) exitCode = KitNotChecked;
  if (unfinished.empty() && !notChecked.empty()) unfinished = "Cannot check: " + notChecked;
  if (request.Json) {
    WriteJsonFindings(version, folder, findings, code, notChecked, exitCode, out);
  } else {
    out += "vbios-kit-check " + version + "\n";
    WriteLines(findings, unfinished, out);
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
  // Without the key it was given, the check could call a kit sound that
  // the sealed updater refuses: nothing is checked.
  std::optional<PublicKeyValue> key;
  if (!request.Key.empty()) {
    std::string code, reason;
    if (!ReadKey(request, key.emplace(), code, reason)) return NotChecked(json, version, code, reason, out);
  }
  // A folder given with no exact spelling is not looked for: the ANSI form
  // at hand names another folder, or none.
  std::string folder;
  const KitFolderFound found =
      request.FolderNotAnsi ? KitFolderFound::NotAnsi : ResolveKitFolder(request.Folder, folder);
  switch (found) {
    case KitFolderFound::Yes:
      return CheckFolder(request, folder, key, version, out);
    case KitFolderFound::NotAnsi:
      return NotChecked(json, version, "folder-not-ansi", FolderNotAnsiReason(request.Folder), out);
    case KitFolderFound::No:
      break;
  }
  return NotChecked(json, version, "no-folder",
                    "there is no folder " + Quote(request.Folder.empty() ? "." : request.Folder), out);
}
