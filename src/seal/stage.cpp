#include "seal/stage.h"

#include <algorithm>
#include <string_view>

#include "common/code_page.h"
#include "common/wide_text.h"
#include "flasher/flasher.h"

namespace {

constexpr const char* CatalogFileName = "setup.ini";

// Returns whether `name` is an image's: images wait for the catalogue's
// choice, so that a pass copies one of them, not the whole kit.
bool IsImageName(std::string_view name) {
  constexpr std::string_view extension = ".rom";
  return name.size() > extension.size() && SameFileName(name.substr(name.size() - extension.size()), extension);
}

}  // namespace

std::vector<std::string> FilesStagedBeforeQuery(const std::vector<ManifestLine>& lines) {
  std::vector<std::string> names = {FlasherFileName, CatalogFileName};
  for (const ManifestLine& line : lines) {
    if (line.Fault != ManifestLineFault::None) continue;
    if (SameFileName(line.Name, FlasherFileName) || SameFileName(line.Name, CatalogFileName)) continue;
    // A listed report would stand where the query's goes, and be read as
    // its own.
    if (SameFileName(line.Name, ReportFileName) || IsImageName(line.Name)) continue;
    names.push_back(line.Name);
  }
  return names;
}

std::string StagedPath(const StagedKit& stage, const std::string& name) {
  return name.empty() ? stage.Folder : JoinPath(ActiveCodePage(), stage.Folder, name);
}

std::string StagedRelative(const std::string& relative, const std::string& name) {
  return relative.empty() ? name : JoinPath(ActiveCodePage(), relative, name);
}

SealVerdict StageListedFile(const KitSeal& seal, StagedKit& stage, const std::string& name,
                            const std::string& source, void* sourceHeld) {
  // Only what the list holds is copied: the staged folder has nothing else.
  if (FindListed(seal.Lines, name) == nullptr) return {SealFault::FileUnlisted, name};
  const std::size_t earlier = stage.Files.size();
  void* held = nullptr;
  std::optional<FileIdentity> identity;
  const StageCopy copied = CopyIntoStage(stage, name, source, sourceHeld, held, identity);
  // Two lines for one file, by its long name and its short name: a fault of
  // the list, which the kit's checker names too. Told before the copy's
  // own outcome, since the second copy may meet the first's short name.
  for (std::size_t at = 0; identity && at < earlier; ++at) {
    if (stage.Files[at].Source == identity) return {SealFault::FileListedTwice, name};
  }
  if (copied == StageCopy::Copied) stage.Files.back().Source = identity;
  switch (copied) {
    case StageCopy::Copied:
      break;
    case StageCopy::SourceMissing:
      return {SealFault::FileMissing, name};
    case StageCopy::SourceUnreadable:
      return {SealFault::FileUnreadable, name};
    case StageCopy::NotWritten:
      return {SealFault::NotStaged, name};
  }
  // The copy is what the flasher reads: it is the one hashed.
  return CheckHeldFile(seal, name, held);
}

StageName NextStageName(std::uint32_t error, unsigned attempt) {
  constexpr std::uint32_t alreadyExists = 183;  // ERROR_ALREADY_EXISTS
  if (error == 0) return StageName::Take;
  // Anyone may make folders in the program-data folder: a few names, never
  // an endless hunt.
  if (error == alreadyExists && attempt + 1 < StageNameAttempts) return StageName::TryNext;
  return StageName::GiveUp;
}

CopyStep NextCopyStep(bool readOk, std::uint32_t error, std::uint32_t read) {
  constexpr std::uint32_t handleEof = 38;  // ERROR_HANDLE_EOF: a read at or past the end
  if (readOk) return read == 0 ? CopyStep::Done : CopyStep::Continue;
  // A file cut short by a failing disk or a share gone away is no copy of
  // it: only the platform's own word for the end ends the copy.
  return error == handleEof && read == 0 ? CopyStep::Done : CopyStep::ReadFailed;
}

std::optional<std::wstring> StageParent(std::wstring_view known) {
  // A drive's folder, as the platform keeps it: no share (whose server a
  // user may choose), no relative path, no "." or "..".
  if (!IsDrivePath(known)) return std::nullopt;
  std::wstring parent(known);
  while (parent.size() > 3 && parent.back() == L'\\') parent.pop_back();
  if (parent.size() == 3) parent.pop_back();  // "C:\": the stage's name follows a backslash
  for (std::size_t at = 0; at < parent.size(); ++at) {
    if (parent[at] == L'/') return std::nullopt;
    if (parent[at] != L'\\') continue;
    const std::wstring_view part = std::wstring_view(parent).substr(at + 1, parent.find(L'\\', at + 1) - at - 1);
    if (part.empty() || part == L"." || part == L"..") return std::nullopt;
  }
  return parent;
}

bool NamesHeldFolder(std::wstring_view made, std::wstring_view final) {
  constexpr std::wstring_view local = L"\\\\?\\";
  if (final.substr(0, local.size()) != local) return false;
  final.remove_prefix(local.size());
  if (!IsDrivePath(final) || !IsDrivePath(made)) return false;
  return SameTextFolded(made, final);
}

bool RoomEnough(std::optional<std::uint64_t> room, bool afterQuery) {
  // A drive that does not say is not taken for a full one: the report is
  // still told empty or missing by what it holds.
  if (!room) return true;
  return *room >= (afterQuery ? RoomAfterQuery : RoomBeforeQuery);
}

std::string ReportBesideName(const StagedKit& stage, unsigned attempt) {
  // The staged folder's own name is this pass's alone: the process, the
  // moment, the attempt.
  const std::size_t separator = FindLastChar(ActiveCodePage(), stage.Folder, '\\');
  const std::string pass = separator == std::string::npos ? stage.Folder : stage.Folder.substr(separator + 1);
  return std::string(ReportFileName) + "." + pass + "." + std::to_string(attempt) + ".new";
}

ReportBack BringReportBack(const StagedKit& stage) {
  if (stage.Folder.empty()) return ReportBack::NoReport;
  const std::optional<std::uint64_t> size = StagedFileSize(stage, ReportFileName);
  if (!size || *size == 0) return ReportBack::NoReport;
  if (stage.KitFolder == nullptr) return ReportBack::NotWritable;
  // Anyone who can write the kit can plant a name or two; never all of them.
  constexpr unsigned attempts = 64;
  void* beside = nullptr;
  for (unsigned attempt = 0; beside == nullptr; ++attempt) {
    if (attempt == attempts) return ReportBack::NamesTaken;
    const KitMade made = MakeInKit(stage.KitFolder, ReportBesideName(stage, attempt), false, beside);
    if (made == KitMade::Refused) return ReportBack::NotWritable;
  }
  if (!CopyStagedInto(stage, ReportFileName, beside)) {
    DiscardKitFile(beside);
    return ReportBack::NotCopied;
  }
  const KitTarget target = ReadyKitTarget(stage.KitFolder, ReportFileName);
  if (target != KitTarget::Refused && ReplaceInKit(beside, stage.KitFolder, ReportFileName)) {
    CloseKitFile(beside);
    return ReportBack::Back;
  }
  if (target == KitTarget::MadeWritable) RestoreReadOnly(stage.KitFolder, ReportFileName);
  DiscardKitFile(beside);
  return ReportBack::NotReplaced;
}

KitMade KitMadeFrom(std::uint32_t status, bool link) {
  constexpr std::uint32_t success = 0;
  constexpr std::uint32_t nameCollision = 0xC0000035;  // a file or folder there: FILE_CREATE
  constexpr std::uint32_t notADirectory = 0xC0000103;  // a file where a folder was to be opened
  constexpr std::uint32_t fileIsADirectory = 0xC00000BA;
  if (status == success) return link ? KitMade::Taken : KitMade::Made;
  if (status == nameCollision || status == notADirectory || status == fileIsADirectory) return KitMade::Taken;
  return KitMade::Refused;
}

namespace {

// What becomes of one entry the flasher left in the staged folder.
enum class Leftover { Stays, ComesBack, Opened };

Leftover WhatBecomesOf(const StagedKit& stage, const StagedEntry& entry, bool topLevel) {
  // A link is the flasher's way to reach outside: never followed, never
  // recreated; a name the ANSI calls can't spell would be another's.
  if (entry.Kind == EntryKind::Link || entry.Kind == EntryKind::Unnamed) return Leftover::Stays;
  if (topLevel) {
    if (SameFileName(entry.Name, ReportFileName) || SameFileName(entry.Name, StageTempName)) return Leftover::Stays;
    const bool staged = std::any_of(stage.Files.begin(), stage.Files.end(),
                                    [&](const StagedFile& file) { return SameFileName(file.Name, entry.Name); });
    if (staged) return Leftover::Stays;
  }
  return entry.Kind == EntryKind::Folder ? Leftover::Opened : Leftover::ComesBack;
}

// A bound on what a flasher could leave behind, not on a real one's files.
constexpr int DeepestLeftover = 8;
constexpr std::size_t MostLeftovers = 4096;

// A folder of the stage whose entries are yet to come back, and the kit's
// folder that they come back into, made or opened by MakeInKit.
struct PendingFolder {
  std::string Relative;  ///< in the stage; empty: the stage itself
  void* KitFolder;
  int Depth;
};

}  // namespace

std::size_t BringLeftoversBack(const StagedKit& stage) {
  if (stage.Folder.empty() || stage.KitFolder == nullptr) return 0;
  std::size_t seen = 0;
  std::size_t back = 0;
  // Folder by folder, each one's files before what its folders hold.
  std::vector<PendingFolder> pending = {{{}, stage.KitFolder, 0}};
  for (std::size_t at = 0; at < pending.size(); ++at) {
    const PendingFolder folder = pending[at];  // a copy: the list grows below
    for (const StagedEntry& entry : ListStaged(stage, folder.Relative)) {
      if (++seen > MostLeftovers) break;
      const Leftover becomes = WhatBecomesOf(stage, entry, folder.Relative.empty());
      if (becomes == Leftover::Stays) continue;
      const bool isFolder = becomes == Leftover::Opened;
      if (isFolder && folder.Depth >= DeepestLeftover) continue;
      const std::string path = StagedRelative(folder.Relative, entry.Name);
      void* made = nullptr;
      // Never over what the kit holds: a name taken keeps the kit's file.
      if (MakeInKit(folder.KitFolder, entry.Name, isFolder, made) != KitMade::Made) continue;
      if (isFolder) {
        pending.push_back({path, made, folder.Depth + 1});
      } else if (CopyStagedInto(stage, path, made)) {
        CloseKitFile(made);
        ++back;
      } else {
        DiscardKitFile(made);  // a cut copy is no file of the flasher's
      }
    }
    if (folder.KitFolder != stage.KitFolder) CloseKitFile(folder.KitFolder);
  }
  return back;
}

bool HoldsAsListed(EntryKind kind, bool folder, bool link) {
  switch (kind) {
    case EntryKind::File:
      return !folder && !link;
    case EntryKind::Folder:
      return folder && !link;
    case EntryKind::Link:
      return link;  // to a folder or to a file: the link itself is what goes
    case EntryKind::Unnamed:
      break;
  }
  return false;
}

namespace {

// A folder of the stage to be emptied, then removed.
struct FolderToRemove {
  std::string Relative;  ///< in the stage; empty: the stage itself
  int Depth;
};

// What one try at the stage's removal met.
struct RemovalTry {
  bool Held = false;  // a file or a link that is there still: worth another try
  bool Left = false;  // what is never touched: no try removes it or the folders that hold it
};

// Removes the file or link `path`. A file is made writable first: a
// read-only file is never deleted (Windows' rule, and Wine's).
void RemoveLeftEntry(const StagedKit& stage, const std::string& path, EntryKind kind, RemovalTry& met) {
  if (kind == EntryKind::File) {
    const StagedChange cleared = ClearStagedReadOnly(stage, path);
    if (cleared == StagedChange::Elsewhere) {
      met.Left = true;
      return;
    }
  }
  const StagedChange removed = RemoveStagedEntry(stage, path, kind);
  if (removed == StagedChange::Elsewhere) met.Left = true;
  if (removed == StagedChange::Failed) met.Held = true;
}

// Lists `folder`: removes its files and links, and appends its folders to
// `folders`, as the leftovers' bounds allow.
void EmptyStagedFolder(const StagedKit& stage, const FolderToRemove& folder, std::vector<FolderToRemove>& folders,
                       std::size_t& seen, RemovalTry& met) {
  for (const StagedEntry& entry : ListStaged(stage, folder.Relative)) {
    // A name the ANSI calls can't spell has no path here that is surely its
    // own: a best-fit spelling may name another entry, a link above all.
    if (++seen > MostLeftovers || entry.Kind == EntryKind::Unnamed ||
        (entry.Kind == EntryKind::Folder && folder.Depth >= DeepestLeftover)) {
      met.Left = true;
      continue;
    }
    const std::string path = StagedRelative(folder.Relative, entry.Name);
    if (entry.Kind == EntryKind::Folder) {
      folders.push_back({path, folder.Depth + 1});
    } else {
      RemoveLeftEntry(stage, path, entry.Kind, met);
    }
  }
}

enum class StageRemoval { Gone, Held, Left };

// One try: folder by folder, each one's files and links first, then the
// folders from the deepest up (the list is in the order they were found, so
// each one stands after the folder that holds it), the stage last.
StageRemoval TryStageRemoval(const StagedKit& stage) {
  std::vector<FolderToRemove> folders = {{{}, 0}};
  std::size_t seen = 0;
  RemovalTry met;
  for (std::size_t at = 0; at < folders.size(); ++at) {
    const FolderToRemove folder = folders[at];  // a copy: the list grows below
    EmptyStagedFolder(stage, folder, folders, seen, met);
  }
  for (std::size_t at = folders.size() - 1; at > 0; --at) {
    if (RemoveStagedEntry(stage, folders[at].Relative, EntryKind::Folder) == StagedChange::Elsewhere) met.Left = true;
  }
  const StagedChange last = RemoveStagedEntry(stage, {}, EntryKind::Folder);
  if (last == StagedChange::Done) return StageRemoval::Gone;
  // A folder that stays is held, for a moment, only when nothing in it is
  // left for good.
  return met.Held || !met.Left ? StageRemoval::Held : StageRemoval::Left;
}

}  // namespace

bool RemoveStagedFolder(const StagedKit& stage) {
  if (stage.Folder.empty()) return false;
  for (unsigned attempt = 1;; ++attempt) {
    const StageRemoval removal = TryStageRemoval(stage);
    // What is left stays whatever the wait: the folder with it is left as it is.
    if (removal != StageRemoval::Held || attempt == StageRemovalAttempts) return removal == StageRemoval::Gone;
    PauseStageRemoval(StageRemovalPauseMs);
  }
}

void RemoveStage(StagedKit& stage) {
  // Every handle first: a staged file held open can't be deleted, nor the
  // folder held removed. Only the folder held is removed: should its path
  // name another by now, nothing is removed there.
  if (LetGoOfStage(stage)) RemoveStagedFolder(stage);
  stage = StagedKit{};
}
