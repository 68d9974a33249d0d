#pragma once

// The kit checker, vbios-kit-check.exe: reads a kit folder the way the
// updater will read it on the machine, through the same catalogue and report
// code and the same platform calls, and names each mistake that would keep
// a card from being updated. It never runs the flasher and writes nothing.
// Images are read as PCI expansion ROMs by the rules of image/rom.h, the
// ones the updater refuses a broken image by.
//
// An image's file name is its section's name followed by ".rom", formed in
// full, so these limits still apply to section names:
// - none of the characters Windows refuses in file names: < > : " / \ | ?
//   * and the control characters 1 to 31 (a path separator would also take
//   the image from outside the kit folder);
// - not a device name (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, in
//   any letter case, alone or before a dot): "NUL.rom" is a device, not a
//   file;
// - the file name, ".rom" included, at most 255 characters;
// - the image's full path, kit folder included, at most 259 characters
//   (MAX_PATH less its NUL), the most that a program not made for longer
//   paths can open. The kit folder on the machine may differ from the one
//   checked: its path is judged as it stands here.
// Names and paths are walked by characters of the process's ANSI code page,
// and lengths count characters as Windows does: a double-byte character
// (code pages 932, 936, 949, 950) is one, and its second byte, which may be
// 0x5C or 0x7C, is never taken for a backslash or a bar.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// The checker's exit codes.
inline constexpr int KitClean = 0;        ///< no problem found
inline constexpr int KitHasProblems = 1;  ///< a problem found, or the report leads to no image
inline constexpr int KitNotChecked = 2;   ///< misused, or the folder or report can't be read

/// What the command line asks for.
struct CheckRequest {
  std::string Folder;  ///< the kit folder as given; empty: the working directory
  std::string Report;  ///< the report given with --report; empty: none
  bool Help = false;   ///< --help: print how to call the checker, nothing more
};

/// How to call the checker; printed for --help and after a misuse.
extern const char* const KitCheckUsage;

/// Reads the command line after the program name into `request`. Returns
/// false, with `error` saying why, when it can't be read.
bool ParseCheckRequest(const std::vector<std::string>& arguments, CheckRequest& request,
                       std::string& error);

/// Runs the whole check that the command line `arguments` (after the
/// program name) asks for and appends what it found to `out`, one line each.
/// Returns the exit code.
int RunKitCheck(const std::vector<std::string>& arguments, std::string& out);

// ---- The parts of the check ------------------------------------------------

/// What a check found: the problems, and what it learned besides.
struct KitFindings {
  std::vector<std::string> Facts;
  std::vector<std::string> Problems;
};

/// Checks the kit in `folder`, a full path: the flasher, the catalogue, each
/// section's name, image and lines, names given twice, sections whose image
/// files are one file, tails listed in several sections, and what lies past
/// the lists the updater reads. Each image there is read as
/// a PCI expansion ROM (see rom.h). Appends to `findings`.
void CheckKit(const std::string& folder, KitFindings& findings);

/// Reads the report at `reportPath` as the updater reads 1.log and looks its
/// sign-on tail up in the catalogue of `folder`, appending the tail and the
/// image it leads to, or the problem, to `findings`. Returns false, adding
/// nothing, when the report can't be opened.
bool CheckReport(const std::string& folder, const std::string& reportPath, KitFindings& findings);

/// Returns why no image file can be named after section `sectionName` in
/// `folder` (see the limits above), or an empty text when one can.
std::string ImageNameProblem(std::string_view folder, std::string_view sectionName);

/// Returns `text` in double quotes for the console, with a backslash escape
/// for the backslash, the double quote, and each byte that is not a
/// printable ASCII character (\r, \n, \t, else \xNN).
std::string Quote(std::string_view text);

// ---- Platform operations (kit_files_win32.cpp; a stand-in on the host) ------

/// Makes `given` a full path in `folder`; an empty `given` is the working
/// directory. Returns false when that names no existing folder.
bool ResolveKitFolder(const std::string& given, std::string& folder);

/// Returns whether a file, not a folder, stands at `path`.
bool KitFileExists(const std::string& path);
