#include "common/absolute_folder.h"
#include "common/code_page.h"
#include "common/paths_win32.h"
#include "flasher/flasher.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace {

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What stood in one of the two places.
enum class Place { Empty, Held, Refused };

// Holds nvflash.exe in `folder` when it stands there: open for reading and
// shared with readers only. Starting a program only reads its file, so the
// platform still starts it; writing, replacing, renaming and deleting it
// fail until the pass ends.
Place HoldIn(const std::string& folder, FlasherFile& held) {
  std::string path = JoinPath(ActiveCodePage(), folder, FlasherFileName);
  if (!IsFile(path)) return Place::Empty;
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // One that someone has open for writing, or is replacing, is not
  // passed over for the next place: the platform's own search would start
  // this one.
  if (file == INVALID_HANDLE_VALUE) return Place::Refused;
  held.Path = std::move(path);
  held.Native = file;
  return Place::Held;
}

}  // namespace

bool HoldFlasher(FlasherFile& held) {
  held = FlasherFile{};
  // The flasher runs with our administrator rights, so it is taken only from
  // the first two places of the platform's own search order, the updater's
  // folder and then the working directory, never from the system folders or
  // PATH. A folder that is not absolute (Wine gives a program started from a
  // share "UNC\srv\share\...") would be resolved against the working
  // directory and name a third folder: it is passed over. One whose path has
  // no exact ANSI spelling is not: the platform would search it first, and
  // its look-alike names another folder.
  std::string folder;
  const PathRead own = ReadOwnFolder(folder);
  if (own == PathRead::NotAnsi) return false;
  if (own == PathRead::Exact && IsAbsoluteFolder(folder)) {
    if (const Place place = HoldIn(folder, held); place != Place::Empty) return place == Place::Held;
  }
  if (ReadCurrentDirectory(folder) != PathRead::Exact) return false;
  return HoldIn(folder, held) == Place::Held;
}

void ReleaseFlasher(FlasherFile& held) {
  if (held.Native != nullptr) CloseHandle(held.Native);
  held = FlasherFile{};
}

CommandOutcome RunCommand(const std::string& flasher, const std::string& commandLine,
                          const std::string& workingDirectory) {
  CommandOutcome outcome;
  if (flasher.empty()) return outcome;  // none located: nothing starts

  // CreateProcessA may write into the command line, so it gets a copy.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');

  // The held file itself, never a search again: the very file that was
  // found, which nobody can replace while it is held.
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const char* directory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
  if (!CreateProcessA(flasher.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory,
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
