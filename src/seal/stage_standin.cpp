#include "common/standin.h"
#include "seal/seal_standin.h"
#include "seal/stage.h"

bool MakeStage(StagedKit& stage) {
  RecordCall("MakeStage()");
  stage = StagedKit{};
  if (!SealFiles().StageMade) return false;
  static int folder;
  stage.Folder = SealFiles().StageFolder;
  stage.Native = &folder;
  return true;
}

// A copy's bytes come through the held handle (a std::string or one the
// test named in Held) or from KitFiles by the source's path.
StageCopy CopyIntoStage(StagedKit& stage, const std::string& name, const std::string& source, void* sourceHeld,
                        void*& held) {
  RecordCall("CopyIntoStage(" + name + " from " + (sourceHeld ? "its handle" : source) + ")");
  held = nullptr;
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
  SealFiles().Staged.push_back(bytes);
  held = &SealFiles().Staged.back();
  stage.Files.push_back({name, held});
  return StageCopy::Copied;
}

void CopyReportBack(const StagedKit& stage, const std::string& workDir) {
  RecordCall("CopyReportBack(" + stage.Folder + " to " + workDir + ")");
}

void RemoveStage(StagedKit& stage) {
  RecordCall("RemoveStage(" + stage.Folder + ", " + std::to_string(stage.Files.size()) + " files)");
  stage = StagedKit{};
}
