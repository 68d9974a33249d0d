#include "common/standin.h"
#include "seal/seal_standin.h"
#include "seal/stage.h"

#include <algorithm>
#include <deque>

namespace {

// The handle a stand-in gives for a kit file or folder it made: its name.
std::deque<std::string>& MadeInKit() {
  static std::deque<std::string> made;
  return made;
}

const std::string& NameOf(void* made) { return *static_cast<const std::string*>(made); }

[[maybe_unused]] const bool reset = OnStandInReset([] { MadeInKit().clear(); });

}  // namespace

bool MakeStage(StagedKit& stage, const std::string& workDir) {
  RecordCall("MakeStage(" + workDir + ")");
  stage = StagedKit{};
  if (!SealFiles().StageMade) return false;
  static int folder;
  static std::string kitFolder = "kit folder";
  stage.Folder = SealFiles().StageFolder;
  stage.Temp = stage.Folder + "\\" + StageTempName;
  stage.Native = &folder;
  if (SealFiles().KitFolderHeld) stage.KitFolder = &kitFolder;
  return true;
}

// A copy's bytes come through the held handle (a std::string or one the
// test named in Held) or from KitFiles by the source's path.
StageCopy CopyIntoStage(StagedKit& stage, const std::string& name, const std::string& source, void* sourceHeld,
                        void*& held, std::optional<FileIdentity>& identity) {
  RecordCall("CopyIntoStage(" + name + " from " + (sourceHeld ? "its handle" : source) + ")");
  held = nullptr;
  identity.reset();
  if (const auto known = SealFiles().Identities.find(name); known != SealFiles().Identities.end()) {
    identity = known->second;
  }
  if (const auto fault = SealFiles().CopyFaults.find(name); fault != SealFiles().CopyFaults.end()) {
    return fault->second;
  }
  std::string bytes;
  if (sourceHeld != nullptr) {
    const auto named = SealFiles().Held.find(sourceHeld);
    bytes = named != SealFiles().Held.end() ? named->second : *static_cast<const std::string*>(sourceHeld);
  } else {
    const auto file = SealFiles().KitFiles.find(source);
    if (file == SealFiles().KitFiles.end()) return StageCopy::SourceMissing;
    bytes = file->second;
  }
  // A copy written wrong: what the flasher would read is not its source.
  if (SealFiles().CopiesDiffer.count(name) != 0) bytes += " written wrong";
  SealFiles().Staged.push_back(bytes);
  held = &SealFiles().Staged.back();
  stage.Files.push_back({name, held, {}});
  return StageCopy::Copied;
}

std::optional<std::uint64_t> StageRoom(const StagedKit& stage) {
  RecordCall("StageRoom(" + stage.Folder + ")");
  if (SealFiles().Rooms.empty()) return std::uint64_t{1} << 30;
  const std::optional<std::uint64_t> room = SealFiles().Rooms.front();
  SealFiles().Rooms.pop_front();
  return room;
}

std::optional<std::uint64_t> StagedFileSize(const StagedKit&, const std::string& relative) {
  RecordCall("StagedFileSize(" + relative + ")");
  const auto file = SealFiles().StagedFiles.find(relative);
  if (file == SealFiles().StagedFiles.end()) return std::nullopt;
  return file->second.size();
}

std::vector<StagedEntry> ListStaged(const StagedKit&, const std::string& relative) {
  RecordCall("ListStaged(" + relative + ")");
  const auto listing = SealFiles().Listings.find(relative);
  return listing == SealFiles().Listings.end() ? std::vector<StagedEntry>{} : listing->second;
}

KitMade MakeInKit(void* parent, const std::string& name, bool folder, void*& made) {
  const std::string path = (NameOf(parent) == "kit folder" ? "" : NameOf(parent) + "\\") + name;
  RecordCall("MakeInKit(" + path + (folder ? ", folder" : "") + ")");
  made = nullptr;
  const auto answer = SealFiles().KitMakes.find(path);
  const KitMade outcome = answer == SealFiles().KitMakes.end() ? KitMade::Made : answer->second;
  if (outcome == KitMade::Made) {
    MadeInKit().push_back(path);
    made = &MadeInKit().back();
  }
  return outcome;
}

bool CopyStagedInto(const StagedKit&, const std::string& relative, void* file) {
  RecordCall("CopyStagedInto(" + relative + " to " + NameOf(file) + ")");
  return SealFiles().CopyFailures.count(relative) == 0;
}

void DiscardKitFile(void* file) { RecordCall("DiscardKitFile(" + NameOf(file) + ")"); }

void CloseKitFile(void* made) { RecordCall("CloseKitFile(" + NameOf(made) + ")"); }

KitTarget ReadyKitTarget(void*, const std::string& name) {
  RecordCall("ReadyKitTarget(" + name + ")");
  return SealFiles().Target;
}

void RestoreReadOnly(void*, const std::string& name) { RecordCall("RestoreReadOnly(" + name + ")"); }

bool ReplaceInKit(void* file, void*, const std::string& name) {
  RecordCall("ReplaceInKit(" + NameOf(file) + " over " + name + ")");
  return !SealFiles().ReplaceFails;
}

bool LetGoOfStage(StagedKit& stage) {
  RecordCall("LetGoOfStage(" + stage.Folder + ", " + std::to_string(stage.Files.size()) + " files)");
  return stage.Native != nullptr && SealFiles().StageStillNamed;
}

StagedChange ClearStagedReadOnly(const StagedKit&, const std::string& relative) {
  RecordCall("ClearStagedReadOnly(" + relative + ")");
  return SealFiles().ReachedElsewhere.count(relative) != 0 ? StagedChange::Elsewhere : StagedChange::Done;
}

// An entry removed is gone from its folder's listing; a folder goes only
// once its own listing is empty.
StagedChange RemoveStagedEntry(const StagedKit& stage, const std::string& relative, EntryKind kind) {
  const char* kinds[] = {"file", "folder", "link", "unnamed"};
  RecordCall("RemoveStagedEntry(" + (relative.empty() ? stage.Folder : relative) + ", " +
             kinds[static_cast<int>(kind)] + ")");
  if (SealFiles().ReachedElsewhere.count(relative) != 0) return StagedChange::Elsewhere;
  auto& listings = SealFiles().Listings;
  if (kind == EntryKind::Folder && listings.count(relative) != 0 && !listings[relative].empty()) {
    return StagedChange::Failed;
  }
  if (unsigned& failures = SealFiles().RemovalFailures[relative]; failures > 0) {
    --failures;
    return StagedChange::Failed;
  }
  listings.erase(relative);
  const std::size_t separator = relative.rfind('\\');
  const std::string parent = separator == std::string::npos ? std::string() : relative.substr(0, separator);
  const std::string name = separator == std::string::npos ? relative : relative.substr(separator + 1);
  if (auto listing = listings.find(parent); listing != listings.end() && !relative.empty()) {
    auto& entries = listing->second;
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const StagedEntry& entry) { return entry.Name == name; });
    if (found != entries.end()) entries.erase(found);
  }
  return StagedChange::Done;
}

void PauseStageRemoval(unsigned milliseconds) { RecordCall("PauseStageRemoval(" + std::to_string(milliseconds) + ")"); }
