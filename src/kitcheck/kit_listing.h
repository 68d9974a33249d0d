#pragma once

// Which files of the kit folder a seal lists. The sealed updater copies each
// file kit.sha256 lists into a folder of its own and runs the flasher there,
// so a file the list leaves out never reaches the flasher, and one it needs
// (a companion of nvflash.exe) must be listed. So the list holds every file
// of the kit folder but four that are never listed, whatever the kit:
// kit.sha256 and kit.sha256.sig (the seal itself), 1.log (the flasher's
// report, written anew on each machine) and vbios-update.exe (the updater:
// it holds the key the seal is checked with, and is put into the kit after
// the list is signed), names compared as
// Windows compares file names (SameFileName). --seal lists the files the
// updater uses first (nvflash.exe, setup.ini, the images in the catalogue's
// order), then each other file in the byte order of its ANSI name, as
// `LC_ALL=C sort` orders them: the platform lists a folder in an order of
// its own, which differs between file systems.
//
// An entry that no list can hold is a problem of its own, never left out in
// silence, since the updater would never stage it:
// - a sub-folder: a listed name is a plain file name of the kit folder and
//   never holds a backslash, so neither the folder nor what it holds can be
//   sealed, and the flasher, run in the staged folder, would not find it;
// - a name with no exact ANSI spelling: the list is ANSI text, and the
//   updater's ANSI calls would reach another file, or none, in its place;
// - a name the list's name rule refuses (seal/manifest.h): a character
//   Windows refuses, a "-" first, a blank or dot last, more than 255 bytes;
// - a name that, letter case aside, is an earlier file's (two files of a
//   folder that tells letter case apart): the list holds one of them only.

#include <string>
#include <vector>

#include "common/code_page.h"
#include "kitcheck/findings.h"
#include "kitcheck/kit_files.h"

/// What the listing of a kit folder holds for its seal.
struct KitListing {
  std::vector<std::string> Others;  ///< files a list holds besides the used ones, in byte order
  std::vector<KitProblem> Problems; ///< one for each entry no list can hold, in byte order
  bool SignatureThere = false;      ///< kit.sha256.sig stands in the folder
};

/// Where a walk of a folder's entries stopped.
enum class ListingStop {
  First,  ///< the first ask (FindFirstFile) gave no entry
  Next,   ///< an ask for the next entry (FindNextFile) gave none
};

/// The platform's error code for the end of a listing.
inline constexpr unsigned long ErrorNoMoreFiles = 18;  // ERROR_NO_MORE_FILES

/// Returns whether a listing that stopped at `stop` with the platform's
/// `error` has seen every entry of the folder: only after the last entry
/// (Next, ERROR_NO_MORE_FILES), or when there is none at all (First,
/// ERROR_FILE_NOT_FOUND: a drive's empty root has no "." and ".."). Any
/// other error cut the walk short: what was not seen may be the file a seal
/// leaves out.
bool ListedWhole(ListingStop stop, unsigned long error);

/// Returns whether the seal never lists the file `name`, whatever the kit.
bool NeverListed(std::string_view name);

/// Sorts `entries`, the kit folder's listing, names in `codePage`, for its
/// seal, `used` being the files of the folder that the updater uses (listed
/// first, and not among Others). Returns what a list may hold and what it
/// can't.
KitListing SortKitListing(const CodePage& codePage, const std::vector<KitFolderEntry>& entries,
                          const std::vector<std::string>& used);
