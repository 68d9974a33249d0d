#include "flasher/flasher.h"

void RunQuery(bool bridgeFound) {
  // The query's outcome shows only in the report it leaves.
  RunCommand(ComposeCommandLine(FlasherCommand::Query, bridgeFound));
}

bool FlashImage(std::string_view imageFileName, bool bridgeFound) {
  // All three lines are composed before the first one runs.
  const std::string preImage = ComposeCommandLine(FlasherCommand::PreImage, bridgeFound);
  const std::string image = ComposeCommandLine(FlasherCommand::Image, bridgeFound, imageFileName);
  const std::string postImage = ComposeCommandLine(FlasherCommand::PostImage, bridgeFound);

  RunCommand(preImage);
  const CommandOutcome written = RunCommand(image);
  // PostImage restores the card's protection, so it runs whatever became of
  // the image command.
  RunCommand(postImage);
  return written.Started && written.ExitCode == 0;
}
