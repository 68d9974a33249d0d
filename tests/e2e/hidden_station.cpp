// Runs a program on a window station that nobody can see, as a deployment
// tool running as SYSTEM in session 0 runs it, for the end-to-end tests: a
// station of its own other than WinSta0 has no WSF_VISIBLE, and a message
// box shown there never gets an answer.
//
//   hidden-station.exe <seconds> <program> [args...]
//       makes the window station "vbios-hidden-<its process id>" with a
//       desktop "Default", and starts <program> on that desktop with the
//       command line "<program>" followed by the rest of its own command
//       line as it was given. It waits up to <seconds> for the program:
//       when the program ends, it exits with the program's exit code; when
//       the time runs out, it ends the program and exits with 259
//       (STILL_ACTIVE), so that a program that waits for an answer fails
//       its test and never holds up the suite.
//
// Its own failures have exit codes that the updater never gives: 250 for a
// wrong command line, 251 when the station or its desktop can't be made,
// 252 when the program can't be started.
//
// Wine gives only the low 8 bits of an exit code to the Unix process that
// started it (259 arrives as 3, one of the updater's own codes), so when
// the environment variable HIDDEN_STATION_EXIT names a file, the whole exit
// code is written to it, in decimal, as this program ends. When
// HIDDEN_STATION_PID names a file, the program's process ID is written to
// it once the program has started.
//
// When HIDDEN_STATION_GO names a file, the program is started suspended:
// its process ID goes to HIDDEN_STATION_PID, then this program's
// GetTickCount64 (the clock the program reads too, so no later reading of
// the program's can be less) to HIDDEN_STATION_TICK, and the program runs
// once the file HIDDEN_STATION_GO names exists: a test then knows the
// names the program will make of its process and its moment before the
// program makes any. Without that file within <seconds>, the program is
// ended unstarted and this program exits with 259.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kUsage = 250;
constexpr int kNoStation = 251;
constexpr int kNoStart = 252;

// The rest of a command line after its first `count` arguments, from its
// first character that is no blank. The arguments skipped here are our own
// path, the seconds and the program's path: none holds a quote of its own
// (no file name can), so a quote only opens or closes a quoted stretch,
// within which blanks belong to the argument.
const wchar_t* AfterArguments(const wchar_t* line, int count) {
  for (int argument = 0; argument < count; ++argument) {
    while (*line == L' ' || *line == L'\t') ++line;
    bool quoted = false;
    for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
      if (*line == L'"') quoted = !quoted;
    }
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

int Fail(int code, const char* what) {
  std::fprintf(stderr, "hidden-station: %s failed (error %lu)\n", what, GetLastError());
  return code;
}

// The path the environment variable names; empty when it names none.
std::wstring PathIn(const wchar_t* variable) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(variable, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return path;
}

// Writes the number to the file that the environment variable names, if
// it names one. The line end comes last: a reader that sees it has it all.
void WriteNumber(const wchar_t* variable, unsigned long long number) {
  const std::wstring path = PathIn(variable);
  if (path.empty()) return;
  if (FILE* out = _wfopen(path.c_str(), L"wb")) {
    std::fprintf(out, "%llu\n", number);
    std::fclose(out);
  }
}

// Waits up to `seconds` for the file at `path`. Returns whether it came.
bool AwaitFile(const std::wstring& path, unsigned long seconds) {
  const ULONGLONG deadline = GetTickCount64() + seconds * 1000ULL;
  while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount64() > deadline) return false;
    Sleep(20);
  }
  return true;
}

// Ends the program: by its handle first, then, if it is still there after a
// few seconds, by its process ID through a handle opened for that alone.
void EndProgram(const PROCESS_INFORMATION& program) {
  TerminateProcess(program.hProcess, STILL_ACTIVE);
  if (WaitForSingleObject(program.hProcess, 5000) == WAIT_OBJECT_0) return;
  if (const HANDLE byId = OpenProcess(PROCESS_TERMINATE, FALSE, program.dwProcessId)) {
    TerminateProcess(byId, STILL_ACTIVE);
    CloseHandle(byId);
  }
  WaitForSingleObject(program.hProcess, 30000);
}

int Run() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return kUsage;
  wchar_t* end = nullptr;
  const unsigned long seconds = std::wcstoul(argv[1], &end, 10);
  if (end == argv[1] || *end != L'\0' || seconds > 86400) return kUsage;

  wchar_t name[64];
  std::swprintf(name, 64, L"vbios-hidden-%lu", GetCurrentProcessId());
  // No WSF_VISIBLE: only WinSta0 has that, whoever makes another station.
  const HWINSTA station = CreateWindowStationW(name, 0, WINSTA_ALL_ACCESS, nullptr);
  if (station == nullptr) return Fail(kNoStation, "CreateWindowStationW");
  if (!SetProcessWindowStation(station)) return Fail(kNoStation, "SetProcessWindowStation");
  // Made on the station this process now has; held until the end, so that
  // the desktop lasts as long as the program does.
  const HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (desktop == nullptr) return Fail(kNoStation, "CreateDesktopW");

  std::wstring desktopName = std::wstring(name) + L"\\Default";
  std::wstring commandLine = L"\"" + std::wstring(argv[2]) + L"\"";
  const wchar_t* rest = AfterArguments(GetCommandLineW(), 3);
  if (*rest != L'\0') commandLine += L" " + std::wstring(rest);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktopName.data();
  PROCESS_INFORMATION program{};
  const std::wstring go = PathIn(L"HIDDEN_STATION_GO");
  const DWORD flags = go.empty() ? 0 : CREATE_SUSPENDED;
  if (!CreateProcessW(argv[2], commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                      &program)) {
    return Fail(kNoStart, "CreateProcessW");
  }
  WriteNumber(L"HIDDEN_STATION_PID", program.dwProcessId);
  if (!go.empty()) {
    WriteNumber(L"HIDDEN_STATION_TICK", GetTickCount64());
    if (!AwaitFile(go, seconds)) {
      EndProgram(program);
      return STILL_ACTIVE;
    }
    ResumeThread(program.hThread);
  }
  CloseHandle(program.hThread);

  if (WaitForSingleObject(program.hProcess, seconds * 1000) != WAIT_OBJECT_0) {
    EndProgram(program);
    return STILL_ACTIVE;
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(program.hProcess, &code)) return Fail(kNoStart, "GetExitCodeProcess");
  return static_cast<int>(code);
}

}  // namespace

int main() {
  const int code = Run();
  WriteNumber(L"HIDDEN_STATION_EXIT", static_cast<DWORD>(code));
  return code;
}
