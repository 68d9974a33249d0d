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

// Holds nvflash.exe in `folder` when it stands there: open for reading and
// shared with readers only. Starting a program only reads its file, so the
// platform still starts it; writing, replacing, renaming and deleting it
// fail until the pass ends.
FlasherPlace HoldIn(const std::string& folder, FlasherFile& held) {
  std::string path = JoinPath(ActiveCodePage(), folder, FlasherFileName);
  if (!IsFile(path)) return FlasherPlace::Empty;
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FlasherPlace::Refused;
  held.Path = std::move(path);
  held.Native = file;
  return FlasherPlace::Held;
}

// Reads a folder's path with `read` and, when it is one the flasher may be
// taken from, holds the flasher in it in `held`.
FlasherLook LookIn(PathRead (*read)(std::string&), FlasherFile& held) {
  std::string folder;
  FlasherLook look;
  look.Folder = read(folder);
  if (look.Folder != PathRead::Exact) return look;
  look.Absolute = IsAbsoluteFolder(folder);
  if (look.Absolute) look.Flasher = HoldIn(folder, held);
  return look;
}

}  // namespace

bool HoldFlasher(FlasherFile& held) {
  held = FlasherFile{};
  // The working directory is looked in only when the updater's folder
  // leaves the choice open, so that a flasher is never opened for nothing.
  FlasherFile own;
  FlasherFile work;
  const FlasherLook ownLook = LookIn(ReadOwnFolder, own);
  FlasherSource source = ChooseFlasher(ownLook, std::nullopt);
  if (source == FlasherSource::LookFurther) source = ChooseFlasher(ownLook, LookIn(ReadCurrentDirectory, work));
  // Whatever was held and not chosen is let go.
  if (source == FlasherSource::OwnFolder) std::swap(held, own);
  if (source == FlasherSource::WorkingDirectory) std::swap(held, work);
  ReleaseFlasher(own);
  ReleaseFlasher(work);
  return held.Native != nullptr;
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
