#include "flasher/flasher.h"

#include "common/code_page.h"

void RunQuery(const std::string& flasher, bool bridgeFound) {
  // The query's outcome shows only in the report it leaves.
  RunCommand(flasher, ComposeCommandLine(FlasherCommand::Query, bridgeFound));
}

bool FlashImage(const std::string& flasher, std::string_view imageFileName, bool bridgeFound) {
  // All three lines are composed before the first one runs.
  const std::string preImage = ComposeCommandLine(FlasherCommand::PreImage, bridgeFound);
  const std::string image = ComposeCommandLine(FlasherCommand::Image, bridgeFound, imageFileName);
  const std::string postImage = ComposeCommandLine(FlasherCommand::PostImage, bridgeFound);

  RunCommand(flasher, preImage);
  const CommandOutcome written = RunCommand(flasher, image);
  // PostImage restores the card's protection, so it runs whatever became of
  // the image command.
  RunCommand(flasher, postImage);
  return written.Started && written.ExitCode == 0;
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
