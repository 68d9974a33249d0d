#include "common/standin.h"
#include "flasher/run_command_standin.h"

std::deque<CommandOutcome>& CommandOutcomes() {
  static std::deque<CommandOutcome> outcomes;
  return outcomes;
}

std::string& FlasherBytes() {
  static std::string bytes;
  return bytes;
}

std::string& LocatedFlasher() {
  static std::string path;
  return path;
}

std::vector<std::string>& RunningProcesses() {
  static std::vector<std::string> names;
  return names;
}

std::deque<std::optional<std::vector<std::string>>>& ProcessListsInTurn() {
  static std::deque<std::optional<std::vector<std::string>>> lists;
  return lists;
}

bool& ProcessListFails() {
  static bool fails = false;
  return fails;
}

std::vector<std::string>& FlashersRun() {
  static std::vector<std::string> flashers;
  return flashers;
}

// State added to this file must be reset here too, or it carries over from one test to the next.
[[maybe_unused]] static const bool registered = OnStandInReset([] {
  CommandOutcomes().clear();
  LocatedFlasher() = "C:\\kit\\nvflash.exe";
  FlasherBytes() = "MZ flasher";
  FlashersRun().clear();
  RunningProcesses().clear();
  ProcessListsInTurn().clear();
  ProcessListFails() = false;
});

bool ListProcessNames(std::vector<std::string>& names) {
  RecordCall("ListProcessNames()");
  // Queued lists take precedence, even over ProcessListFails; the flag and RunningProcesses count
  // only once the queue is empty.
  if (!ProcessListsInTurn().empty()) {
    const std::optional<std::vector<std::string>> list = ProcessListsInTurn().front();
    ProcessListsInTurn().pop_front();
    names = list.value_or(std::vector<std::string>{});
    return list.has_value();
  }
  names = ProcessListFails() ? std::vector<std::string>{} : RunningProcesses();
  return !ProcessListFails();
}

bool HoldFlasher(FlasherFile& held) {
  RecordCall("HoldFlasher()");
  held.Path = LocatedFlasher();
  // Points at the static string, which is not owned by `held`, so releasing it frees nothing.
  held.Native = held.Path.empty() ? nullptr : &FlasherBytes();
  return !held.Path.empty();
}

void ReleaseFlasher(FlasherFile& held) {
  RecordCall(held.Native ? "ReleaseFlasher(open)" : "ReleaseFlasher(none)");
  held = FlasherFile{};
}

// The call log keeps the command line alone; the flasher each call was
// given is kept apart, in FlashersRun().
CommandOutcome RunCommand(const std::string& flasher, const std::string& commandLine, const RunPlace& place) {
  RecordCall("RunCommand(" + commandLine + (place.Directory.empty() ? "" : " in " + place.Directory) +
             (place.Temp.empty() ? "" : ", TEMP " + place.Temp) + ")");
  FlashersRun().push_back(flasher);
  if (CommandOutcomes().empty()) return {true, 0};
  CommandOutcome outcome = CommandOutcomes().front();
  CommandOutcomes().pop_front();
  return outcome;
}
