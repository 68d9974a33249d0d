#include "flasher/flasher.h"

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
