#include "kitcheck/kit_listing.h"

#include <algorithm>

#include "seal/manifest.h"
#include "seal/seal.h"

namespace {

// Returns whether `name` is one of `names`, as Windows compares file names.
const std::string* FindName(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& other : names) {
    if (SameFileName(other, name)) return &other;
  }
  return nullptr;
}

// The problem of the entry `entry`, which no list can hold, told `why`.
KitProblem Unlistable(const char* code, const KitFolderEntry& entry, const std::string& why) {
  return {code, {}, entry.Name,
          (entry.Folder ? "the folder " : "the file ") + Quote(entry.Name) + " in the kit folder " + why};
}

// Why the list's name rule refuses the name of the file `entry`; empty when
// it takes it.
std::string WhyUnlistable(const CodePage& codePage, const KitFolderEntry& entry) {
  const std::string listed = "can't be listed in " + std::string(ManifestFileName) + ": its name ";
  switch (JudgeManifestName(codePage, entry.Name)) {
    case ManifestLineFault::NameTooLong: return listed + "is longer than 255 bytes";
    case ManifestLineFault::NameRefused:
      return listed + "has a character Windows refuses, a \"-\" first, or a blank or dot last";
    case ManifestLineFault::None:
    case ManifestLineFault::Malformed:
    case ManifestLineFault::NameTwice: break;
  }
  return {};
}

// Sorts the file `entry` into `listing`, `files` being the names taken so
// far, when no earlier check has refused it.
void SortFile(const CodePage& codePage, const KitFolderEntry& entry, const std::vector<std::string>& used,
              std::vector<std::string>& files, KitListing& listing) {
  if (const std::string why = WhyUnlistable(codePage, entry); !why.empty()) {
    listing.Problems.push_back(Unlistable("seal-name-unlistable", entry, why + ": the updater never stages it"));
  } else if (const std::string* earlier = FindName(files, entry.Name); earlier != nullptr) {
    listing.Problems.push_back(Unlistable("seal-name-unlistable", entry,
                                          "can't be listed in " + std::string(ManifestFileName) + ": its name is " +
                                              Quote(*earlier) + "'s, letter case aside, and the list holds one"));
  } else {
    files.push_back(entry.Name);
    if (FindName(used, entry.Name) == nullptr) listing.Others.push_back(entry.Name);
  }
}

}  // namespace

bool ListedWhole(ListingStop stop, unsigned long error) {
  return error == (stop == ListingStop::First ? ErrorFileNotFound : ErrorNoMoreFiles);
}

bool NeverListed(std::string_view name) {
  for (const char* never : {ManifestFileName, SignatureFileName, "1.log", "vbios-update.exe"}) {
    if (SameFileName(name, never)) return true;
  }
  return false;
}

KitListing SortKitListing(const CodePage& codePage, const std::vector<KitFolderEntry>& entries,
                          const std::vector<std::string>& used) {
  std::vector<KitFolderEntry> sorted = entries;
  // std::string compares its bytes unsigned: the byte order of the names.
  std::sort(sorted.begin(), sorted.end(),
            [](const KitFolderEntry& a, const KitFolderEntry& b) { return a.Name < b.Name; });
  KitListing listing;
  std::vector<std::string> files;
  for (const KitFolderEntry& entry : sorted) {
    if (entry.Folder) {
      listing.Problems.push_back(Unlistable(
          "seal-subfolder", entry,
          "can't be listed in " + std::string(ManifestFileName) +
              ", which lists files of the kit folder alone: neither it nor what it holds is sealed, and the updater "
              "never stages it (move its files into the kit folder, or it out of the kit)"));
    } else if (entry.NotAnsi) {
      listing.Problems.push_back(Unlistable(
          "seal-name-not-ansi", entry,
          "has a character in its name that the ANSI code page lacks: " + std::string(ManifestFileName) +
              " can't list it, so the updater never stages it, and its ANSI calls would reach another file, or "
              "none, in its place"));
    } else if (SameFileName(entry.Name, SignatureFileName)) {
      listing.SignatureThere = true;
    } else if (!NeverListed(entry.Name)) {
      SortFile(codePage, entry, used, files, listing);
    }
  }
  return listing;
}
