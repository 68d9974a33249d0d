#include "common/absolute_folder.h"
#include "common/code_page.h"
#include "common/paths_win32.h"
#include "flasher/flasher.h"

#include <windows.h>

#include <cwchar>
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

// The system's own folder, or the Windows folder, from the platform's own
// call, never a variable: empty when it does not say.
std::wstring SystemFolder(UINT (WINAPI* ask)(LPWSTR, UINT)) {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = ask(folder, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(folder, length);
}

// This process's environment with PATH naming the system's folders alone
// and TEMP and TMP the folder `temp`. Empty when it can't be made.
std::wstring ConfinedBlock(const std::string& temp) {
  const std::wstring system = SystemFolder(GetSystemDirectoryW);
  const std::wstring windows = SystemFolder(GetWindowsDirectoryW);
  const std::wstring wideTemp = AnsiToWide(temp);
  if (system.empty() || windows.empty() || wideTemp.empty()) return {};
  wchar_t* current = GetEnvironmentStringsW();
  if (current == nullptr) return {};
  // Ended by two NULs, or by one where it is empty.
  std::size_t length = 0;
  while (current[length] != L'\0') length += std::wcslen(current + length) + 1;
  std::wstring block = ConfinedEnvironment(std::wstring_view(current, length + 1), system + L';' + windows,
                                                 wideTemp);
  FreeEnvironmentStringsW(current);
  return block;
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

CommandOutcome RunCommand(const std::string& flasher, const std::string& commandLine, const RunPlace& place) {
  CommandOutcome outcome;
  if (flasher.empty()) return outcome;  // none located: nothing starts

  // A staged flasher finds by bare name only what stands in its own folder
  // and the system's: the loader's search ends with PATH, and what the user
  // put on it (an elevated program's PATH ends with the user's own) would
  // run with our rights. Wine builds the child's environment from the block
  // as Windows does, but gives an elevated program no user's PATH of its
  // own; HKCU\Environment and WINEPATH stand in for it in the tests.
  std::wstring environment;
  DWORD flags = 0;
  if (!place.Temp.empty()) {
    environment = ConfinedBlock(place.Temp);
    if (environment.empty()) return outcome;
    flags = CREATE_UNICODE_ENVIRONMENT;
  }

  // CreateProcessA may write into the command line, so it gets a copy.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');

  // The held file itself, never a search again: the very file that was
  // found, which nobody can replace while it is held.
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const char* directory = place.Directory.empty() ? nullptr : place.Directory.c_str();
  if (!CreateProcessA(flasher.c_str(), line.data(), nullptr, nullptr, FALSE, flags,
                      environment.empty() ? nullptr : environment.data(), directory, &startup, &process)) {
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
