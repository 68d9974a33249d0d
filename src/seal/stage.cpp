#include "seal/stage.h"

#include <string_view>

#include "common/code_page.h"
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
  return JoinPath(ActiveCodePage(), stage.Folder, name);
}

SealVerdict StageListedFile(const KitSeal& seal, StagedKit& stage, const std::string& name,
                            const std::string& source, void* sourceHeld) {
  // Only what the list holds is copied: the staged folder has nothing else.
  if (FindListed(seal.Lines, name) == nullptr) return {SealFault::FileUnlisted, name};
  void* held = nullptr;
  switch (CopyIntoStage(stage, name, source, sourceHeld, held)) {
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
