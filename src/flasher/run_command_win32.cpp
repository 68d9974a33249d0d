#include "common/absolute_folder.h"
#include "common/code_page.h"
#include "common/paths_win32.h"
#include "flasher/flasher.h"

#include <windows.h>

#include <vector>

namespace {

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string LocateFlasher() {
  // The flasher runs with our administrator rights, so it is taken only from
  // the first two places of the platform's own search order, the updater's
  // folder and then the working directory, never from the system folders or
  // PATH. A folder that is not absolute (Wine gives a program started from a
  // share "UNC\srv\share\...") would be resolved against the working
  // directory and name a third folder: it is passed over.
  std::string folder;
  if (ReadOwnFolder(folder) && IsAbsoluteFolder(folder)) {
    std::string candidate = JoinPath(ActiveCodePage(), folder, FlasherFileName);
    if (IsFile(candidate)) return candidate;
  }
  if (ReadCurrentDirectory(folder)) {
    std::string candidate = JoinPath(ActiveCodePage(), folder, FlasherFileName);
    if (IsFile(candidate)) return candidate;
  }
  return {};
}

CommandOutcome RunCommand(const std::string& flasher, const std::string& commandLine) {
  CommandOutcome outcome;
  if (flasher.empty()) return outcome;  // none located: nothing starts

  // CreateProcessA may write into the command line, so it gets a copy.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');

  // The located file itself, never a search again: a flasher that went away
  // since the query fails to start rather than be replaced by another copy.
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(flasher.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return outcome;
  }
  outcome.Started = true;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  // An exit code that can't be read counts as a failure.
  outcome.ExitCode = GetExitCodeProcess(process.hProcess, &exitCode) ? exitCode : ~0UL;
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return outcome;
}
