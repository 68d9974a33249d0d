// The platform's share of a matching pass, for bench/wine_pass.py.
//
// A GUI-subsystem program, like vbios-update.exe, that makes only the calls a
// matching pass can't do without: it starts the flasher's four command lines
// one after another as the program does (CreateProcessA, creation flags 0,
// each awaited to its end) and then asks the restart question. It scans no
// devices and reads no report and no catalogue. Set beside a whole pass, it
// tells the program's own work apart from what the platform charges for
// starting console children from a GUI process and for showing the box.

#include <windows.h>

namespace {

void RunToItsEnd(const char* commandLine) {
  char line[128];
  lstrcpynA(line, commandLine, sizeof line);  // CreateProcessA may write into it
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* const lines[] = {"nvflash.exe -L1.log -v", "nvflash.exe -r",
                               "nvflash.exe CARD_A.rom -4 -5 -6 -A", "nvflash.exe -w"};
  for (const char* line : lines) RunToItsEnd(line);
  MessageBoxA(nullptr,
              "The BIOS will be available after reboot your computer, if you need to reboot?.",
              "Warning", MB_YESNO);
  return 0;
}
