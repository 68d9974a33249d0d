#include "kitcheck/seal_check.h"

#include <string_view>
#include <vector>

#include "common/code_page.h"
#include "image/rom.h"
#include "kitcheck/kit_files.h"
#include "kitcheck/kit_listing.h"
#include "seal/manifest.h"
#include "seal/seal.h"

namespace {

// A file the updater would use, and the section whose image it is (empty
// for the flasher and the catalogue).
struct UsedFile {
  std::string Name;
  std::string Section;
};

// The files the updater would use that are in the kit folder, each once,
// in the order --seal lists them.
std::vector<UsedFile> UsedFiles(const KitFindings& findings) {
  std::vector<UsedFile> files;
  if (findings.FlasherFound) files.push_back({"nvflash.exe", {}});
  if (findings.Catalogue.Found) files.push_back({"setup.ini", {}});
  for (const KitSection& section : findings.Sections) {
    if (section.Image == ImageState::NotNamed || section.Image == ImageState::Missing) continue;
    // Two sections naming one file are a problem of their own; the file is
    // listed once all the same.
    bool listed = false;
    for (const UsedFile& file : files) listed = listed || SameFileName(file.Name, section.ImageFile);
    if (!listed) files.push_back({section.ImageFile, section.Name});
  }
  return files;
}

// The section whose image `name` is, for a problem about that file; empty
// when it is none's.
std::string SectionOf(const KitFindings& findings, std::string_view name) {
  for (const KitSection& section : findings.Sections) {
    if (!section.ImageFile.empty() && SameFileName(section.ImageFile, name)) return section.Name;
  }
  return {};
}

// What became of hashing a file of the kit folder.
enum class Hashed { Yes, Missing, Unreadable };

// Hashes the file `name` in `folder` through a handle that lets others do
// meanwhile what `sharing` says.
Hashed HashKitFile(const std::string& folder, const std::string& name, ImageSharing sharing, Digest& digest) {
  ImageFile file;
  switch (OpenKitFile(JoinPath(ActiveCodePage(), folder, name), sharing, file)) {
    case KitFileOpen::Missing: return Hashed::Missing;
    case KitFileOpen::Failed: return Hashed::Unreadable;
    case KitFileOpen::Open: break;
  }
  const bool hashed = HashOpenFile(file.Native, digest);
  CloseImageFile(file);
  return hashed ? Hashed::Yes : Hashed::Unreadable;
}

const char* LineFaultText(ManifestLineFault fault) {
  switch (fault) {
    case ManifestLineFault::NameTooLong: return "its file name is longer than 255 bytes";
    case ManifestLineFault::NameRefused: return "its name is no plain file name of the kit folder";
    case ManifestLineFault::NameTwice: return "it lists a file an earlier line lists";
    case ManifestLineFault::Malformed:
    case ManifestLineFault::None: break;
  }
  return "it is not 64 hexadecimal digits, a blank, a blank or \"*\", and a file name";
}

// Checks each line of the list, and each file a readable line lists.
void CheckListedFiles(const std::string& folder, const std::vector<ManifestLine>& lines, KitFindings& findings) {
  for (const ManifestLine& line : lines) {
    const std::string number = "line " + std::to_string(line.Number);
    if (line.Fault != ManifestLineFault::None) {
      AddProblem(findings, "seal-line-unreadable", {}, ManifestFileName,
                 std::string(ManifestFileName) + ": " + number + " can't be read: " + LineFaultText(line.Fault));
      continue;
    }
    ++findings.Seal->Files;
    Digest digest{};
    // A check disturbs nobody: others may go on writing the file.
    const Hashed hashed = HashKitFile(folder, line.Name, ImageSharing::ReadersAndWriters, digest);
    const std::string section = SectionOf(findings, line.Name);
    if (hashed == Hashed::Missing) {
      AddProblem(findings, "seal-file-missing", section, line.Name,
                 std::string(ManifestFileName) + " lists " + Quote(line.Name) + " (" + number + "), which is missing");
    } else if (hashed == Hashed::Unreadable) {
      AddProblem(findings, "seal-file-unreadable", section, line.Name,
                 std::string(ManifestFileName) + " lists " + Quote(line.Name) + " (" + number +
                     "), which can't be read to be hashed");
    } else if (digest != line.Hash) {
      AddProblem(findings, "seal-file-changed", section, line.Name,
                 Quote(line.Name) + " is not the file " + std::string(ManifestFileName) + " lists (" + number +
                     "): it was changed, or replaced, after the kit was sealed");
    }
  }
}

// Lists the kit folder for its seal. Returns the files a list holds besides
// those the updater uses, and the problems of each entry no list can hold,
// or of a folder that can't be listed.
KitListing ListForSeal(const std::string& folder, const KitFindings& findings) {
  std::vector<KitFolderEntry> entries;
  if (!ListKitFolder(folder, entries)) {
    KitListing failed;
    failed.Problems.push_back({"seal-folder-unreadable", {}, {},
                               "the kit folder's files can't be listed: which of them " +
                                   std::string(ManifestFileName) + " leaves out, or can't list, is not known"});
    return failed;
  }
  std::vector<std::string> used;
  for (const UsedFile& file : UsedFiles(findings)) used.push_back(file.Name);
  return SortKitListing(ActiveCodePage(), entries, used);
}

// Keeps what `listing` holds for the seal in `seal`. Returns its problems,
// for the caller to append where they belong.
std::vector<KitProblem> KeepListing(KitListing&& listing, KitSealState& seal) {
  seal.OtherFiles = std::move(listing.Others);
  seal.SignatureThere = listing.SignatureThere;
  return std::move(listing.Problems);
}

void AppendProblems(std::vector<KitProblem>&& problems, KitFindings& findings) {
  for (KitProblem& problem : problems) findings.Problems.push_back(std::move(problem));
}

// Names each file of the kit folder that the list leaves out: those the
// updater would use, then the others.
void ReportUnlistedFiles(const std::vector<ManifestLine>& lines, KitFindings& findings) {
  for (const UsedFile& file : UsedFiles(findings)) {
    if (FindListed(lines, file.Name) != nullptr) continue;
    AddProblem(findings, "seal-file-unlisted", file.Section, file.Name,
               std::string(ManifestFileName) + " does not list " + Quote(file.Name) +
                   ": the updater uses it, and refuses a kit whose seal leaves out a file it uses");
  }
  for (const std::string& name : findings.Seal->OtherFiles) {
    if (FindListed(lines, name) != nullptr) continue;
    // The updater stages listed files alone, so the flasher never sees this
    // one; but a sealed kit holding a file its maker did not list is likely
    // not the kit that was sealed.
    AddProblem(findings, "seal-file-unlisted", {}, name,
               std::string(ManifestFileName) + " does not list " + Quote(name) +
                   ": the updater never stages a file the list leaves out, and one in a sealed kit may have been put "
                   "there after it was sealed");
  }
}

// Checks kit.sha256.sig as `key`'s signature over `list`, the list's very
// bytes as read, and names what is wrong with it. Returns what became of it.
SignatureState CheckSignature(const std::string& folder, const PublicKeyValue& key, const std::string& list,
                              KitFindings& findings) {
  const auto bad = [&findings](const std::string& why) {
    AddProblem(findings, "seal-signature-bad", {}, SignatureFileName, std::string(SignatureFileName) + " " + why);
    return SignatureState::Bad;
  };
  switch (CheckListSignature(folder, key, list)) {
    case SignatureCheck::Good:
      return SignatureState::Good;
    case SignatureCheck::Missing:
      AddProblem(findings, "seal-signature-missing", {}, SignatureFileName,
                 std::string(SignatureFileName) + " is missing: nobody has signed " + ManifestFileName);
      return SignatureState::Missing;
    case SignatureCheck::Unreadable:
      return bad("can't be read");
    case SignatureCheck::NotDer:
      return bad("is no P-256 signature as openssl dgst -sha256 -sign writes it");
    case SignatureCheck::NotTheKeys:
      break;
  }
  return bad("is not the key's signature over " + std::string(ManifestFileName) +
             ": the list was changed after it was signed, or signed with another key");
}

// The fact that tells of a list read whole.
std::string SealFact(const KitSealState& seal) {
  std::string fact = "Seal: " + std::string(ManifestFileName) + " lists " + Count(seal.Files, "file", "files");
  if (seal.Signature == SignatureState::Good) return fact + ", signed with the key";
  if (seal.Signature == SignatureState::NotChecked) return fact + ", signature not checked (no --key)";
  return fact;
}

}  // namespace

void CheckSeal(const std::string& folder, const std::optional<PublicKeyValue>& key, KitFindings& findings) {
  KitSealState& seal = findings.Seal.emplace();
  std::string list;
  const SmallFileRead read = ReadSmallFile(JoinPath(ActiveCodePage(), folder, ManifestFileName), ManifestLimit, list);
  if (read == SmallFileRead::Missing) {
    findings.Facts.push_back("Seal: none (no " + std::string(ManifestFileName) + ")");
    // With the maker's key at hand a seal is expected: the sealed updater
    // refuses a kit without one.
    if (key) AddProblem(findings, "seal-missing", {}, ManifestFileName,
                        std::string(ManifestFileName) + " is missing: the kit is not sealed");
    return;
  }
  seal.Found = true;
  if (read != SmallFileRead::Read) {
    AddProblem(findings, "seal-list-unreadable", {}, ManifestFileName,
               std::string(ManifestFileName) +
                   (read == SmallFileRead::TooLarge
                        ? " is longer than " + std::to_string(ManifestLimit) + " bytes: it is not read"
                        : std::string(" can't be read")));
    return;
  }
  seal.Read = true;
  // The lines are judged, and the signature checked, on the bytes read once.
  const std::vector<ManifestLine> lines = ParseManifest(ActiveCodePage(), list);
  const std::size_t factAt = findings.Facts.size();
  if (key) seal.Signature = CheckSignature(folder, *key, list, findings);
  CheckListedFiles(folder, lines, findings);
  // The files left out are named before the entries no list can hold.
  std::vector<KitProblem> unlistable = KeepListing(ListForSeal(folder, findings), seal);
  ReportUnlistedFiles(lines, findings);
  AppendProblems(std::move(unlistable), findings);
  findings.Facts.insert(findings.Facts.begin() + static_cast<std::ptrdiff_t>(factAt), SealFact(*findings.Seal));
}

bool ComposeSeal(const std::string& folder, const KitFindings& findings, std::string& list, std::string& failed) {
  list.clear();
  std::vector<std::string> names;
  for (const UsedFile& file : UsedFiles(findings)) names.push_back(file.Name);
  if (findings.Seal) names.insert(names.end(), findings.Seal->OtherFiles.begin(), findings.Seal->OtherFiles.end());
  for (const std::string& name : names) {
    Digest digest{};
    // Readers only: a file another program is writing is not sealed half
    // written, and nobody starts writing one while it is hashed.
    if (HashKitFile(folder, name, ImageSharing::Readers, digest) != Hashed::Yes) {
      failed = name;
      return false;
    }
    list += ManifestLineFor(digest, name);
  }
  return true;
}

bool SealKit(const std::string& folder, KitFindings& findings, std::string& reason) {
  KitSealState& seal = findings.Seal ? *findings.Seal : findings.Seal.emplace();
  // A list that is there was listed against when it was read.
  if (!seal.Found) AppendProblems(KeepListing(ListForSeal(folder, findings), seal), findings);
  if (!findings.Problems.empty()) {
    seal.Writing = SealWriting::Refused;
    std::string fact = "Seal: " + std::string(ManifestFileName) + " not written: a kit with problems is not sealed";
    if (seal.Found) fact += ", and the list there is never replaced (remove it to seal the kit anew)";
    findings.Facts.push_back(fact);
    return true;
  }
  if (seal.Found) {
    // A list that holds already may be signed: rewriting it would split it
    // from its signature for nothing.
    seal.Writing = SealWriting::Kept;
    findings.Facts.push_back("Seal: " + std::string(ManifestFileName) + " already holds: left as it is");
    return true;
  }
  std::string list, failed;
  if (!ComposeSeal(folder, findings, list, failed)) {
    seal.Writing = SealWriting::Failed;
    reason = Quote(failed) + " can't be read to be hashed: " + ManifestFileName + " is not written";
    return false;
  }
  // A list the updater and the checker would not read is no seal.
  if (SmallFileSizeRead(list.size(), ManifestLimit) != SmallFileRead::Read) {
    seal.Writing = SealWriting::Failed;
    reason = std::string(ManifestFileName) + " would be longer than " + std::to_string(ManifestLimit) +
             " bytes, which is not read: it is not written (the kit folder holds too many files)";
    return false;
  }
  if (!WriteNewKitFile(folder, ManifestFileName, list)) {
    seal.Writing = SealWriting::Failed;
    reason = std::string(ManifestFileName) + " can't be written in the kit folder (or one appeared meanwhile): "
             "nothing is written";
    return false;
  }
  seal.Writing = SealWriting::Written;
  seal.Files = UsedFiles(findings).size() + seal.OtherFiles.size();
  // A signature left from an earlier list signs this one no more.
  findings.Facts.push_back("Seal: " + std::string(ManifestFileName) + " written, listing " +
                           Count(seal.Files, "file", "files") + ": sign it to make " + SignatureFileName +
                           (seal.SignatureThere ? " anew (the one there signs an earlier list)" : ""));
  return true;
}
