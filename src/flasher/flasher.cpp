#include "flasher/flasher.h"

#include "common/code_page.h"

namespace {

// The look before each command: the guards keep out other updaters, not a
// flasher that a technician started at a console meanwhile, nor one whose
// updater was ended. A list that can't be had lets the command run, as a
// guard that can't be had lets the pass go on.
bool AnotherFlasherRuns() { return FindRunningFlasher() == FlasherActivity::Running; }

}  // namespace

FlasherSource ChooseFlasher(const FlasherLook& ownFolder, const std::optional<FlasherLook>& workingDirectory) {
  // The platform searches a folder it can't spell in ANSI first, through
  // its look-alike: whatever it would start lies in another folder.
  if (ownFolder.Folder == PathRead::NotAnsi) return FlasherSource::None;
  if (ownFolder.Folder == PathRead::Exact && ownFolder.Absolute) {
    // One that someone has open for writing, or is replacing, is not
    // passed over for the next place's: the platform's own search would
    // start this one.
    if (ownFolder.Flasher == FlasherPlace::Held) return FlasherSource::OwnFolder;
    if (ownFolder.Flasher == FlasherPlace::Refused) return FlasherSource::None;
  }
  if (!workingDirectory) return FlasherSource::LookFurther;
  const bool usable = workingDirectory->Folder == PathRead::Exact && workingDirectory->Absolute;
  return usable && workingDirectory->Flasher == FlasherPlace::Held ? FlasherSource::WorkingDirectory
                                                                    : FlasherSource::None;
}

bool RunQuery(const std::string& flasher, bool bridgeFound, const RunPlace& place) {
  if (AnotherFlasherRuns()) return false;
  // The query's outcome shows only in the report it leaves.
  RunCommand(flasher, ComposeCommandLine(FlasherCommand::Query, bridgeFound), place);
  return true;
}

FlashOutcome FlashImage(const std::string& flasher, std::string_view imageFileName, bool bridgeFound,
                        const RunPlace& place) {
  // All three lines are composed before the first one runs.
  const std::string preImage = ComposeCommandLine(FlasherCommand::PreImage, bridgeFound);
  const std::string image = ComposeCommandLine(FlasherCommand::Image, bridgeFound, imageFileName);
  const std::string postImage = ComposeCommandLine(FlasherCommand::PostImage, bridgeFound);

  if (AnotherFlasherRuns()) return FlashOutcome::FlasherRunning;
  RunCommand(flasher, preImage, place);
  // A flasher that started since is writing the card, or about to: the
  // image is not written beside it.
  const bool imageLeftOut = AnotherFlasherRuns();
  const CommandOutcome written = imageLeftOut ? CommandOutcome{} : RunCommand(flasher, image, place);
  // PostImage restores the card's protection, so it runs whatever became of
  // the image command, but not beside another flasher either.
  const bool postLeftOut = AnotherFlasherRuns();
  if (!postLeftOut) RunCommand(flasher, postImage, place);
  if (imageLeftOut) return FlashOutcome::FlasherRunning;
  if (!written.Started || written.ExitCode != 0) return FlashOutcome::Failed;
  return postLeftOut ? FlashOutcome::FlasherRunning : FlashOutcome::Written;
}

bool AnyIsFlasher(const std::vector<std::string>& processNames) {
  const CodePage& codePage = ActiveCodePage();
  for (const std::string& process : processNames) {
    // Platforms give the bare name; a full path names the same file.
    const std::size_t separator = FindLastChar(codePage, process, '\\');
    const std::string_view name =
        separator == std::string::npos ? std::string_view(process) : std::string_view(process).substr(separator + 1);
    if (SameFileName(name, FlasherFileName)) return true;
  }
  return false;
}

FlasherActivity FindRunningFlasher() {
  std::vector<std::string> names;
  if (!ListProcessNames(names)) return FlasherActivity::Unknown;
  return AnyIsFlasher(names) ? FlasherActivity::Running : FlasherActivity::None;
}
