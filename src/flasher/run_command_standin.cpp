#include "common/standin.h"
#include "flasher/run_command_standin.h"

std::deque<CommandOutcome>& CommandOutcomes() {
  static std::deque<CommandOutcome> outcomes;
  return outcomes;
}

[[maybe_unused]] static const bool registered = OnStandInReset([] { CommandOutcomes().clear(); });

CommandOutcome RunCommand(const std::string& commandLine) {
  RecordCall("RunCommand(" + commandLine + ")");
  if (CommandOutcomes().empty()) return {true, 0};
  CommandOutcome outcome = CommandOutcomes().front();
  CommandOutcomes().pop_front();
  return outcome;
}
