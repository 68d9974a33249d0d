#pragma once

// The kit checker, vbios-kit-check.exe: reads a kit folder the way the
// updater will read it on the machine, through the same catalogue and report
// code and the same platform calls, and names each mistake that would keep
// a card from being updated. It never runs the flasher, and writes nothing
// but the seal's list that --seal asks for.
//
// The command line, after the program name: at most one kit folder (the
// working directory when none is given), at most one `--report <file>`,
// `--key <public key file>`, `--seal` and `--json`, in any order; `--help`,
// `-h` or `/?` asks for the usage alone. Any other argument that starts
// with "-" is an unknown option, one of the options right after --report or
// --key is a file forgotten, and a misused command line checks nothing.
// --seal goes with neither --report (a report tells of a machine, not of
// the kit) nor --key (the list it writes is signed only afterwards). The
// output is the program's name and version, the kit folder in full, the
// facts, each problem after "Problem: ", and the result, one line each.
// Where the command line is misused or the folder, the report or the key
// can't be read, a line after "Cannot check: " says why in place of the
// result (after a misuse, the usage follows); where --seal can't write its
// list, a line after "Cannot seal: ". With --json the output is one JSON
// document instead and nothing else (kit_json.h); the exit codes, below,
// are the same.
//
// The key is read before anything else: a key that is missing, can't be
// read or is no P-256 public key checks nothing, since a check without it
// would call a kit sound that the sealed updater refuses.
//
// The platform hands the command line over in UTF-16. An argument whose
// ANSI form would name another file or folder (a character the ANSI code
// page lacks, which the ANSI calls turn into a look-alike: "kitＡ" into
// "kitA") is never used: a kit folder, a report or a key so named is not
// checked, and the line after "Cannot check: " says why. So is a kit folder
// whose full path, the working directory's included, has such a character.
//
// What is checked stands in a file of its own each: what a kit must hold
// (kit_contents.h), the names of sections and their image files (names.h),
// what of the catalogue the updater reaches (catalogue_reach.h), the image
// files (image_problems.h), the seal and its writing (seal_check.h), and a
// flasher report (report_check.h); how the findings are written is
// findings.h's.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

/// The checker's exit codes.
inline constexpr int KitClean = 0;        ///< no problem found
inline constexpr int KitHasProblems = 1;  ///< a problem found, or the report leads to no image
/// Misused, the folder, report or key can't be read, or the seal can't be
/// written.
inline constexpr int KitNotChecked = 2;

/// What the command line asks for.
struct CheckRequest {
  std::string Folder;  ///< the kit folder as given; empty: the working directory
  std::string Report;  ///< the report given with --report; empty: none
  std::string Key;     ///< the maker's public key file given with --key; empty: none
  bool Help = false;   ///< --help: print how to call the checker, nothing more
  bool Json = false;   ///< --json: one JSON document in place of the lines
  bool Seal = false;   ///< --seal: write kit.sha256 for a kit without problems
  bool FolderNotAnsi = false;  ///< the kit folder given has no exact ANSI spelling
  bool ReportNotAnsi = false;  ///< the report given has no exact ANSI spelling
  bool KeyNotAnsi = false;     ///< the key file given has no exact ANSI spelling
};

/// How to call the checker; printed for --help and after a misuse.
extern const char* const KitCheckUsage;

/// Reads the command line after the program name into `request`; `notAnsi`
/// holds the indices of the arguments that have no exact ANSI spelling.
/// Returns false, with `error` saying why, when it can't be read.
bool ParseCheckRequest(const std::vector<std::string>& arguments, CheckRequest& request, std::string& error,
                       const std::set<std::size_t>& notAnsi = {});

/// Runs the whole check that the command line `arguments` (after the
/// program name; `notAnsi` as for ParseCheckRequest) asks for and appends
/// what it found to `out`: one line each, after the program's name and
/// `version`, or with --json one JSON document. Returns the exit code.
int RunKitCheck(const std::vector<std::string>& arguments, const std::string& version, std::string& out,
                const std::set<std::size_t>& notAnsi = {});
